#!/usr/bin/env bash
# The menu pointer through qvistor view PROJECT --menu list --controllers SCRIPT (the scripted
# OpenVR runtime, Vive controllers with a touch pad), over a library of 15 projects: the hand
# aimed at the project list draws its laser (the accent colour along the ray from the hand to
# the hit, where the eye's projection puts it; none when the hand points away); a sideways
# flick on the touched pad scrolls the list once per return of the thumb to the centre (amount
# x), the pad held down scrolls every frame (amount y x 0.2), and neither turns the user; a
# trigger click on a card opens that project.
# usage: menulaser_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
[ -n "${QVISTOR_HOME:-}" ] || fail "QVISTOR_HOME is not set"

qv_sample_project
names="Aster Birch Cedar Dahlia Elm Fern Ginkgo Hazel Iris Juniper Maple Oak Poppy Rowan"
for name in $names; do
    "$app" create-project "$work/series/sample_0000.tif" "$work/projects" "$name" >/dev/null 2>&1 || fail "create-project $name"
done
rm -rf "$QVISTOR_HOME"
mkdir -p "$QVISTOR_HOME/ProgramData/Qvistor"
$py - "$work/projects" $names >"$QVISTOR_HOME/ProgramData/Qvistor/QvistorProjectsLibrary.json" <<'PY' || fail "library"
import json, sys
folder = sys.argv[1]
print(json.dumps({"Folders": [], "Projects": {n: {"name": n, "path": "%s/%s/%s.qvg" % (folder, n, n), "displayPath": "",
                                                  "type": "Dense"} for n in sys.argv[2:]}}))
PY

view() {  # NAME: the script $work/NAME.txt, output $work/NAME.log, picture $work/NAME.png
    "$app" view "$project" --menu list --log-input --controllers "$work/$1.txt" --screenshot "$work/$1.png" \
        >"$work/$1.log" 2>&1 || fail "$1 run: $(tail -5 "$work/$1.log")"
    grep -q "^OpenVR: entered$" "$work/$1.log" || fail "$1: not in the headset state"
    grep -q "^Controller script: all .* steps replayed$" "$work/$1.log" || fail "$1: $(grep 'Controller script' "$work/$1.log")"
}
echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
qv_unseen view still
grep -q "^Control 0 Card:Dahlia " "$work/still.log" || fail "the project list's cards are not placed: $(grep '^Menu\|^Control 0' "$work/still.log")"
mv "$work/still.log" "$work/placed.log"

# Aimed at a card from low right of the head (so that the laser crosses the picture); the
# thumb touches the pad's centre, flicks left, comes back, flicks left again, then holds the
# pad down for 6 frames (0.1 s at the default step).
QV_TEST_DIR="$here" $py - "$work/placed.log" >"$work/flick.txt" <<'PY' || fail "aim"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from menuaim import Placement, apply, pose
placement = Placement(open(sys.argv[1]).read())
target = placement.band_point(0, *placement.control_point(0, "Card:Dahlia"))
hand = apply(placement.world, [0.25, 1.3, -0.25, 1])[:3]
p, d = placement.to_tracking(hand, [target[i] - hand[i] for i in range(3)])
print(pose(0.1, "right", p, d))
PY
cat >>"$work/flick.txt" <<'S'
0.8 right axis 0 0
0.8 right touch pad
0.9 right axis -0.8 0
1.2 right axis 0.1 0
1.3 right axis -0.8 0
1.5 right axis -0.3 0
1.6 right axis -0.8 0
1.7 right axis 0 -0.8
S
awk -v s="$(qv_script_step)" 'BEGIN { printf "%.6f right untouch pad\n", 1.7 + 6 * s }' >>"$work/flick.txt"
view flick
# The same hand pointing down at the floor, away from the menus.
$py "$here/menuaim.py" "$work/placed.log" "$work/away.txt" pose,right,0.2,1.2,-0.3,0,-1,0 || fail "menuaim"
view away
$py "$here/menuaim.py" "$work/placed.log" "$work/press.txt" click,right,0,Card:Dahlia wait,1 || fail "menuaim"
qv_unseen view press
grep -q "^Open project at the end: Dahlia$" "$work/press.log" || fail "the clicked card did not open: $(grep '^Open project' "$work/press.log")"

QV_TEST_DIR="$here" $py - "$work" <<'PY' || fail "flick and laser"
import math, os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
work = sys.argv[1]
def lines(name):
    return open("%s/%s.log" % (work, name)).read().splitlines()
def value(name, prefix):
    found = [l for l in lines(name) if l.startswith(prefix)]
    assert found, (name, prefix)
    return found[-1][len(prefix):].split()
scrolls = [(float(l.split()[2]), l.split()[3], l.split()[4]) for l in lines("flick") if l.startswith("input scroll ")]
flicks = [s for s in scrolls if abs(s[0] + 0.8) < 1e-5]
held = [s for s in scrolls if abs(s[0] + 0.16) < 1e-5]
# Two flicks: the second after the thumb came back within 0.2 of the centre; -0.3 re-arms none.
assert len(flicks) == 2, scrolls
assert 5 <= len(held) <= 7, ("6 frames held down", scrolls)
assert len(flicks) + len(held) == len(scrolls), scrolls
assert all(s[1:] == ("1", "0") for s in scrolls), ("from the right hand's cursor", scrolls)
assert float(value("flick", "Project list scroll at the end:")[0]) > 0.1, "the list did not move down"
assert abs(float(value("flick", "World at the end: angle")[0])) < 1e-6, "a scrolling touch turned the user"
assert not [l for l in lines("away") if l.startswith("input scroll ")]

# The laser: from 0.05 ahead of the hand to the hit, in the accent colour (90, 180, 120).
def pixel_path(name):
    frame = [float(v) for v in value(name, "Right hand frame at the end:")]
    m = [float(v) for v in value(name, "Eye 0 world to clip at the end:")]
    at = frame[12:15]
    towards = [-v for v in frame[8:11]]
    length = float(value("flick", "Right menu pointer at the end: distance")[0].rstrip(","))
    w, h, rows = decode("%s/%s.png" % (work, name))
    def project(p):
        c = [sum(m[4 * k + r] * q for k, q in enumerate(p + [1.0])) for r in range(4)]
        return ((c[0] / c[3] + 1) * w / 2, (0.5 - c[1] / c[3]) * h)
    points = [project([at[i] + t * towards[i] for i in range(3)]) for t in
              [0.05 + (length - 0.05) * f for f in [0.2 + 0.6 * k / 19 for k in range(20)]]]
    return points, length
def accent_near(name, points):
    w, h, rows = decode("%s/%s.png" % (work, name))
    hits = 0
    # Inside the picture, above the window's own bar along its bottom.
    points = [(x, y) for x, y in points if 3 <= x < w - 3 and 3 <= y < 0.8 * h]
    assert len(points) >= 8, ("too little of the laser in view", points)
    for x, y in points:
        near = [rows[yy][3 * xx:3 * xx + 3] for yy in range(int(y) - 2, int(y) + 3) for xx in range(int(x) - 2, int(x) + 3)
                if 0 <= xx < w and 0 <= yy < h]
        # The line is thinner than a pixel, so its pixels are the accent blended with whatever
        # lies behind: green leads red clearly and is at least blue, which no menu colour does.
        hits += any(p[1] - p[0] >= 20 and p[1] >= p[2] for p in near)
    return hits, len(points)
points, length = pixel_path("flick")
assert length > 0.3, length
assert float(value("away", "Right menu pointer at the end: distance")[0].rstrip(",")) == 0.0
on, shown = accent_near("flick", points)
off, _ = accent_near("away", points)
assert on >= 0.8 * shown, ("the laser is not where the hand points", on, shown, points[:3])
assert off <= 1, ("a laser without a menu hit", off)
print("scrolls", len(scrolls), "laser samples", on, off)
PY
echo "menu laser ok"
