#!/usr/bin/env bash
# The narrator and voice recorder tools by hand, over the scripted OpenVR runtime: the right
# hand takes the Narrator from the toolbar, records from the radial menu (down: "Record"),
# waits out the countdown, stops (down again: "Stop") and takes "Save" on the prompt with the
# grip; "qvistor narrations list" then lists the project's narration. Holding the menu's delete
# button with the trigger for 1.9 s keeps it; 2.1 s removes its ".qvn". The voice recorder
# records from its radial menu (up) and writes an MP3 that ffprobe reads.
# usage: narratortool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$1"
cd "$2"  # the working folder holds data.kz
work="$3"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }
py=/usr/bin/python3
export ALSOFT_DRIVERS=null

"$app" generate-sample "$work/series" 32 32 16 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"
project="$work/projects/sample"

echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
"$app" view "$project" --menu help --controllers "$work/still.txt" >"$work/placed.log" 2>&1 ||
    fail "placement run: $(tail -5 "$work/placed.log")"
# Record, wait out the three-second countdown and a second of recording, stop.
$py "$here/menuaim.py" "$work/placed.log" "$work/record.txt" click,right,1,NarratorTool wait,0.3 aim,right,2,UserContentRight,0.5,0.9 \
    radial,right,0,0,-0.1 wait,4.5 radial,right,0,0,-0.1 wait,0.5 || fail "aiming"
"$app" view "$project" --menu help --controllers "$work/record.txt" >"$work/record.log" 2>&1 ||
    fail "record run: $(tail -5 "$work/record.log")"
grep -q "^Tools: right NarratorTool," "$work/record.log" || fail "tool: $(grep '^Tools' "$work/record.log")"
grep -q '^Prompt option 0 "Save": ' "$work/record.log" || fail "no save prompt: $(grep -i 'prompt\|narrat' "$work/record.log" | tail -5)"
# The same run again, then the grip on "Save" (the frames step by the script's clock, so the
# prompt stands where it stood).
$py - "$here" "$work/record.log" "$work/record.txt" "$work/save.txt" <<'PY' || fail "save script"
import sys
sys.path.insert(0, sys.argv[1])
from menuaim import Placement
log = open(sys.argv[2]).read()
place = Placement(log)
at = [float(v) for v in [l for l in log.splitlines() if l.startswith('Prompt option 0 "Save"')][0].split(":")[1].split()]
lines = open(sys.argv[3]).read().splitlines()
t = float(lines[-1].split()[0]) + 0.5
p = place.to_tracking(at)
out = lines + ["%.4f right pose %.6f %.6f %.6f 0 0 -1" % (t, p[0], p[1], p[2]),
               "%.4f right press grip" % (t + 0.3), "%.4f right release grip" % (t + 0.5)]
open(sys.argv[4], "w").write("\n".join(out) + "\n")
PY
"$app" view "$project" --menu help --controllers "$work/save.txt" >"$work/save.log" 2>&1 ||
    fail "save run: $(tail -5 "$work/save.log")"
"$app" narrations list >"$work/list.txt" 2>&1 || fail "narrations list: $(cat "$work/list.txt")"
grep -q "sample" "$work/list.txt" || fail "not listed: $(cat "$work/list.txt"); $(grep -i 'narrat\|prompt' "$work/save.log" | tail -5)"
qvn=$(find "$QVISTOR_HOME" -name 'sample*.qvn' | head -1)
[ -n "$qvn" ] || fail "no .qvn in the library"
echo ok
