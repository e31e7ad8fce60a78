#!/usr/bin/env bash
# The narrator and voice recorder tools by hand, over the scripted OpenVR runtime: the right
# hand takes the Narrator from the toolbar, records from the radial menu (down: "Record"),
# waits out the countdown, stops (down again: "Stop") and takes "Save" on the prompt with the
# grip; "qvistor narrations list" then lists the project's narration; up ("Play") plays it to
# its end, its time printed as it runs. Holding the menu's delete
# button with the trigger for 1.9 s keeps it (and the panel's rows list it); 2.1 s removes its
# ".qvn". The voice recorder records from its radial menu (up) and writes an MP3 that ffprobe
# reads and its panel lists.
# usage: narratortool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_nothing_seen
export ALSOFT_DRIVERS=null
# Narrations and recordings of an earlier run would take the names this one expects.
rm -rf "$QVISTOR_HOME/ProgramData/Qvistor/narration" "$QVISTOR_HOME/ProgramData/Qvistor/narrationLibrary.json"
find "$QVISTOR_HOME" -name '*.mp3' -delete 2>/dev/null

qv_sample_project

qv_place_controllers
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
qvn="$QVISTOR_HOME/ProgramData/Qvistor/narration/sample.qvn"
[ -f "$qvn" ] || fail "no $qvn: $(find "$QVISTOR_HOME" -name '*.qvn')"

# Played back: the tool selects the library's last narration; up ("Play") on its radial menu
# plays it, its time runs on and the player is idle again once it has ended.
$py "$here/menuaim.py" "$work/placed.log" "$work/play.txt" click,right,1,NarratorTool wait,0.5 \
    aim,right,2,UserContentRight,0.5,0.9 radial,right,0,0,0.1 || fail "aiming the play"
# The hand stays where it is four seconds more: a run lasts as long as its script.
$py - "$work/play.txt" <<'PY' || fail "play script"
import sys
lines = open(sys.argv[1]).read().splitlines()
pose = [l for l in lines if " right pose " in l][-1].split(" ", 1)[1]
lines.append("%.4f %s" % (float(lines[-1].split()[0]) + 4.0, pose))
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
"$app" view "$project" --menu help --controllers "$work/play.txt" >"$work/play.log" 2>&1 ||
    fail "play run: $(tail -5 "$work/play.log")"
$py - "$work/play.log" <<'PY' || fail "the narration did not play through: $(grep '^Narration player' "$work/play.log" | tail -8)"
import sys
lines = [l for l in open(sys.argv[1]).read().splitlines() if l.startswith("Narration player: ")]
states = [(int(l.split()[3].rstrip(",")), l.split("'")[1], float(l.rsplit(",", 1)[1].split()[0])) for l in lines]
playing = [s for s in states if s[0] == 2]
assert playing and all(name == "sample" for _, name, _ in playing), states
# The clock runs while it plays, half a second at a time, past a second of the recording.
times = [t for _, _, t in playing]
assert times == sorted(times) and times[-1] >= 1.0, times
# It ends: idle after playing.
last_playing = max(i for i, s in enumerate(states) if s[0] == 2)
assert any(s[0] == 0 for s in states[last_playing + 1:]), states
print("played %s to %.2f s, then idle" % (playing[0][1], times[-1]))
PY

# The held delete: the trigger on the menu's delete button (the menu fills the right hand's
# user area) for SECONDS; the selection is the library's last narration.
hold() {
    $py "$here/menuaim.py" "$work/placed.log" "$work/hold$1.txt" click,right,1,NarratorTool wait,0.5 \
        aim,right,2,UserContentRight,0.26,0.505 || fail "aiming the delete"
    t=$(tail -1 "$work/hold$1.txt" | cut -d' ' -f1)
    $py -c "import sys; t = float(sys.argv[1]) + 0.3; print('%.4f right press trigger' % t); print('%.4f right release trigger' % (t + float(sys.argv[2])))" \
        "$t" "$1" >>"$work/hold$1.txt"
    "$app" view "$project" --menu help --controllers "$work/hold$1.txt" >"$work/hold$1.log" 2>&1 ||
        fail "hold run: $(tail -5 "$work/hold$1.log")"
}
hold 1.9
[ -f "$qvn" ] || fail "a hold of 1.9 s deleted the narration"
# The panel lists the narration among its rows.
grep -q "^Panel rows:.* sample\( |\|$\)" "$work/hold1.9.log" || fail "the panel's rows: $(grep '^Panel rows' "$work/hold1.9.log")"
hold 2.1
[ ! -e "$qvn" ] || fail "a hold of 2.1 s kept the narration: $(grep -i 'narrat' "$work/hold2.1.log" | tail -5)"
"$app" narrations list >"$work/after.txt" 2>&1 || fail "narrations list after: $(cat "$work/after.txt")"
! grep -q "sample" "$work/after.txt" || fail "still listed: $(cat "$work/after.txt")"

# The voice recorder: up ("Record") on its radial menu, a second, up again ("Stop").
$py "$here/menuaim.py" "$work/placed.log" "$work/voice.txt" click,right,1,VoiceRecorderTool wait,0.3 \
    aim,right,2,UserContentRight,0.5,0.9 radial,right,0,0,0.1 wait,1.0 radial,right,0,0,0.1 wait,0.3 || fail "aiming"
"$app" view "$project" --menu help --controllers "$work/voice.txt" >"$work/voice.log" 2>&1 ||
    fail "voice run: $(tail -5 "$work/voice.log")"
mp3=$(find "$QVISTOR_HOME" -name '*.mp3' | head -1)
[ -n "$mp3" ] || fail "no MP3: $(grep -i 'record\|audio' "$work/voice.log" | tail -5)"
codec=$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$mp3") || fail "ffprobe cannot read $mp3"
[ "$codec" = "mp3" ] || fail "codec $codec"
# Its panel lists the recording by its name.
grep -q "^Panel rows:.* $(basename "$mp3" .mp3)\(\.mp3\)\?\( |\|$\)" "$work/voice.log" ||
    fail "the voice panel's rows: $(grep '^Panel rows' "$work/voice.log"), the file $mp3"
echo ok
