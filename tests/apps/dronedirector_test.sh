#!/usr/bin/env bash
# The drone director by hand, in `qvistor view PROJECT --controllers SCRIPT`: the right hand takes
# the tool from the toolbar; on its panel it shows the teleprompter, picks the other script,
# makes the font a step bigger and drags the scroll speed from 1 to about 2. Then a trigger click
# places the studio camera 5 cm above the selfie stick's tip (the stick 1 unit long along the
# pointer, its tip 7 cm further on), and the camera views from there: its capture is the scene
# drawn again from that place; a second landing moves what it captures.
# usage: dronedirector_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
[ -n "${QVISTOR_HOME:-}" ] || fail "QVISTOR_HOME is not set"
rm -rf "$QVISTOR_HOME"
mkdir -p "$QVISTOR_HOME"

qv_sample_project
echo "Welcome, everyone." >"$work/opening.txt"
echo "Thank you all for coming." >"$work/closing.txt"
"$app" scripts teleprompter create Opening "$work/opening.txt" >/dev/null || fail "creating a script"
"$app" scripts teleprompter create Closing "$work/closing.txt" >/dev/null || fail "creating a script"
qv_place_controllers

# run NAME [ARGS...]: the script NAME.txt. No check reads the window's pictures: the studio
# camera's captures are of their own size, and so is their drawing again.
run() {
    qv_unseen "$app" view "$project" --menu help --controllers "$work/$1.txt" "${@:2}" >"$work/$1.log" 2>&1 ||
        fail "$1 run: $(tail -5 "$work/$1.log")"
    grep -q "^Controller script: all .* steps replayed$" "$work/$1.log" || fail "$1: $(grep 'Controller script' "$work/$1.log")"
}
$py "$here/menuaim.py" "$work/placed.log" "$work/take.txt" click,right,1,DroneDirectorTool wait,1.0 || fail "aiming"
run take
grep -q "^Tools: right DroneDirectorTool," "$work/take.log" || fail "the tool: $(grep '^Tools' "$work/take.log")"
# state LOG: the teleprompter at the end of that run, and the font size the panel keeps.
state() { echo "$(grep '^Teleprompter at the end: ' "$1") | $(grep '^Teleprompter font size at the end: ' "$1")"; }
before=$(state "$work/take.log")
other=$(grep -q 'script "Opening"' <<<"$before" && echo Closing || echo Opening)
grep -q "^Control 2 script:$other " "$work/take.log" || fail "no script $other on the panel: $(grep '^Control 2' "$work/take.log")"

cp "$work/take.txt" "$work/direct.txt"
$py "$here/menuaim.py" "$work/take.log" "$work/aim.txt" click,right,2,check_enable_teleprompter wait,0.3 \
    click,right,2,script:$other wait,0.3 click,right,2,font_bigger_button wait,0.3 \
    aim,right,2,scrollSpeedSlider,0.333,0.5 press,right,trigger wait,0.2 aim,right,2,scrollSpeedSlider,0.5,0.5 wait,0.2 \
    aim,right,2,scrollSpeedSlider,0.667,0.5 wait,0.2 release,right,trigger wait,0.3 \
    pose,right,0.2,1.0,-0.3,0,-1,0 wait,0.3 press,right,trigger wait,0.2 release,right,trigger wait,0.5 ||
    fail "aiming at the panel"
start=$(tail -1 "$work/take.txt" | cut -d' ' -f1)
awk -v s="$start" '{ $1 = sprintf("%.4f", $1 + s); print }' "$work/aim.txt" >>"$work/direct.txt"
run direct --screenshot "$work/direct.png"
after=$(state "$work/direct.log")
$py - "$before" "$after" "$other" <<'PY' || fail "the teleprompter was '$before', is '$after'"
import re, sys
def read(line):
    m = re.match(r'Teleprompter at the end: frame -?\d+, (\w+), script "(.*)", .*, length ([-\d.]+), auto \w+, speed ([-\d.]+), .* \| '
                 r'Teleprompter font size at the end: (-?\d+)$', line)
    assert m, line
    return m.group(1), m.group(2), float(m.group(4)), float(m.group(3)), int(m.group(5))
shown0, script0, speed0, length0, font0 = read(sys.argv[1])
shown, script, speed, length, font = read(sys.argv[2])
assert shown == "shown" and shown0 == "hidden", (shown0, shown)
assert script == sys.argv[3], script
assert 1.5 < speed < 2.5 and abs(speed0 - 1.0) < 1e-3, (speed0, speed)
assert font == max(min(max(font0, 0), 5) - 1, 0) and font != font0, (font0, font)
PY

# Then the camera lands once more, the stick held out to the right (clear of the panel).
cp "$work/direct.txt" "$work/moved.txt"
end=$(tail -1 "$work/direct.txt" | cut -d' ' -f1)
$py - "$end" >>"$work/moved.txt" <<'PY'
import sys
t = float(sys.argv[1])
for dt, line in ((0.2, "right pose 0.3 1.3 -0.2 1 0 0"), (0.5, "right press trigger"), (0.7, "right release trigger"),
                 (1.2, "right pose 0.3 1.3 -0.2 1 0 0")):
    print(f"{t + dt:.4f} {line}")
PY
run moved --screenshot "$work/moved.png"

# landed LOG: the studio camera 5 cm above the stick's tip, where the hand ended, and its capture
# the scene from there: drawn again through the ordinary off-screen render from that place
# towards its focus, the picture is the same.
landed() {
    $py - "$(grep '^Drone camera at the end: ' "$1")" "$(grep '^Right hand frame at the end: ' "$1" | cut -d: -f2)" \
        "$(grep '^Studio camera seen again: ' "$1")" "${1%.log}-studio.png" "$here" <<'PY' ||
import math, sys
sys.path.insert(0, sys.argv[5])
from picturepsnr import load, psnr
words = sys.argv[1].replace(",", "").split()
assert words[5] == "enabled", words
at, view = [float(v) for v in words[7:10]], [float(v) for v in words[12:15]]
m = [float(v) for v in sys.argv[2].split()]  # column by column
column = lambda c: m[4 * c:4 * c + 3]
# The stick runs along the pointer, which leaves the grip 30 degrees down from the hand's -z.
c, s = math.cos(math.radians(30)), math.sin(math.radians(30))
pointer = [-c * column(2)[i] - s * column(1)[i] for i in range(3)]
# The tip: 1 unit of stick and 7 cm more, then 5 cm up (z).
tip = [column(3)[i] + 1.07 * pointer[i] for i in range(3)]
expected = [tip[0], tip[1], tip[2] + 0.05]
assert math.dist(at, expected) < 1e-3, (at, expected)
assert math.dist(view, at) < 1e-3, (view, at)
seen = sys.argv[3].replace(",", "").split()
assert math.dist([float(v) for v in seen[9:12]], at) < 1e-3, (seen, at)
taken = load(sys.argv[4])
assert taken.std() > 5, "a blank capture"
assert psnr(taken, load(seen[4])) >= 35, psnr(taken, load(seen[4]))
PY
        fail "studio camera, $(basename "$1"): $(grep '^Drone camera\|^Studio' "$1")"
}
landed "$work/direct.log"
landed "$work/moved.log"
# The second landing moved what the camera captures: its picture is not the first place's view.
$py - "$here" "$work/moved-studio.png" "$work/direct-studio-seen.png" <<'PY' || fail "the studio camera's capture stayed at its first place"
import sys
sys.path.insert(0, sys.argv[1])
from picturepsnr import load, psnr
other = psnr(load(sys.argv[2]), load(sys.argv[3]))
print(f"studio camera: the moved capture against the first place's view {other:.1f} dB")
assert other < 30, other
PY
echo ok
