#!/usr/bin/env bash
# The time each pair of tools is held goes into the usage metrics: `qvistor view PROJECT
# --controllers SCRIPT` starts both hands with the transformation tool, a 0.2 s grip click at
# 0.5 s gives the right hand the cut plane tool. The metrics are saved once 30 s of frames have
# run (31 s of the script's clock in frames of its step; a small window keeps those frames
# cheap); the saved session's "logtimes" hold
# "transformToolR_transformToolL" up to the click and "CutplaneToolR_transformToolL" after it,
# by the script's frame clock.
# usage: tooltimes_test.sh QVISTOR ARCHIVE_FOLDER WORK UNSCRAMBLE
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
unscramble="$4"

qv_sample_project
cat >"$work/grip.txt" <<'SCRIPT'
0 right pose 0.2 1.2 -0.3 0 0 -1
0 left pose -0.2 1.2 -0.3 0 0 -1
0.5 right press grip
0.7 right release grip
SCRIPT
metrics="$QVISTOR_HOME/ProgramData/Qvistor/metrics.json"
rm -f "$metrics"
frames=$(awk -v s="$(qv_script_step)" 'BEGIN { printf "%d", 31 / s + 0.5 }')
QVISTOR_WINDOW_SIZE=160x120 "$app" view "$project" --controllers "$work/grip.txt" --frames "$frames" >"$work/grip.log" 2>&1 ||
    fail "run: $(tail -5 "$work/grip.log")"
grep -q "^Tools: right CutplaneTool, left transformTool$" "$work/grip.log" || fail "tools: $(grep '^Tools' "$work/grip.log")"
[ -f "$metrics" ] || fail "no metrics file: $(find "$QVISTOR_HOME" -name 'metrics*')"
"$unscramble" "$metrics" >"$work/metrics.txt" || fail "unscrambling the metrics"
$py - "$work/metrics.txt" <<'PY' || fail "tool times: $(cat "$work/metrics.txt")"
import json, sys
sessions = json.load(open(sys.argv[1]))["sessions"]
assert len(sessions) == 1, sessions
session = sessions[0]
times = session["logtimes"]
# The swap lands when the grip is let go (0.7 s of the script's clock); the cut plane tool is
# held from then to the save. Frames before the headset took over count for no tool. Every
# frame's time goes to one pair: together they make the run time, less the frame whose
# update saved.
before, after = times.get("transformToolR_transformToolL", 0), times.get("CutplaneToolR_transformToolL", 0)
# How long the start takes before the headset takes over depends on the machine's load: the
# cut plane tool's share is what is left of the run after it, which the sum below checks.
assert abs(before - 0.7) < 0.02, times
assert after > 5.0, times
assert set(times) <= {"transformToolR_transformToolL", "CutplaneToolR_transformToolL", "NoToolR_NoToolL"}, times
assert abs(sum(times.values()) - session["runtime"]) < 0.05, (times, session["runtime"])
PY
echo ok
