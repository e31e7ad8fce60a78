#!/usr/bin/env bash
# qvistor view PROJECT --controllers SCRIPT with the camera tool: the right hand takes the tool
# from the toolbar, then a trigger click aims and releases; the running view renders the
# camera's 2560 x 1440 snapshot and the tool takes it (and offers the prompt).
# usage: cameratool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project

qv_place_controllers
$py "$here/menuaim.py" "$work/placed.log" "$work/camera.txt" click,right,1,CameraTool wait,0.3 || fail "aiming"
# A trigger aimed at a menu control is the menu's: the picture is taken pointing at the floor.
start=$(tail -1 "$work/camera.txt" | cut -d' ' -f1)
$py - "$start" >>"$work/camera.txt" <<'PY'
import sys
t = float(sys.argv[1]) + 0.2
print(f"{t:.3f} right pose 0.2 1.0 -0.3 0 -1 0")
print(f"{t + 0.1:.3f} right press trigger")
print(f"{t + 0.2:.3f} right release trigger")
print(f"{t + 1.2:.3f} right pose 0.2 1.0 -0.3 0 -1 0")
PY
"$app" view "$project" --menu help --controllers "$work/camera.txt" >"$work/camera.log" 2>&1 ||
    fail "camera run: $(tail -5 "$work/camera.log")"
grep -q "Camera: picture taken, 2560 x 1440" "$work/camera.log" ||
    fail "no picture: $(grep -i 'camera\|tool' "$work/camera.log" | tail -5)"
[ "$(grep -c 'Camera: picture taken' "$work/camera.log")" -eq 1 ] || fail "more than one picture for one release"
echo "camera tool: one 2560 x 1440 picture"
