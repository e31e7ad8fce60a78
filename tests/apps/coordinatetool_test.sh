#!/usr/bin/env bash
# The coordinate tool by hand, over the scripted OpenVR runtime. The project's crosshair is
# shown at one point; the right hand takes the Coordinate Tool from the toolbar, closes the
# menu, puts its tip at another point of the volume and lets the trigger go there, then moves
# away. The crosshair stands at the tip's point (printed, and drawn where the CPU projection
# of the printed project-to-clip matrix puts it, nothing left at its first place); the
# controller's display reads "World / m" and the tip's last place, and its picture is the
# text engine's drawing of exactly those texts (`qvistor draw-text`), not of other values.
# usage: coordinatetool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_sample_project
qv_place_controllers

# P: where the trigger lets go (project coordinates 5, -4, 3); Q: where the tip ends, away
# from P and from every rounding edge of the two-decimal readout.
first="-9,-6,2"
$py "$here/menuaim.py" "$work/placed.log" "$work/coord.txt" click,right,1,CoordinateTool wait,0.3 \
    press,right,menu wait,0.2 release,right,menu wait,0.3 head,0,0.1,0 wait,0.3 || fail "aiming"
QV_TEST_DIR="$here" $py - "$work/placed.log" "$work/coord.txt" "$work/expected.txt" >>"$work/coord.txt" <<'PY' || fail "poses"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from handaim import Hands
from menuaim import Placement, apply, project_model
log = open(sys.argv[1]).read()
hands = Hands(Placement(log).world)
model = project_model(log)
t = float(open(sys.argv[2]).read().splitlines()[-1].split()[0]) + 0.3
p = apply(model, [5.0, -4.0, 3.0, 1.0])[:3]
q = [p[0] + 0.313, p[1] - 0.187, p[2] + 0.104]
for v in q:
    assert abs(v * 100 - round(v * 100)) < 0.4, q  # clear of a rounding edge
print(f"{t:.3f} right {hands.pose(p, [0, 0, -1])}")
print(f"{t + 0.2:.3f} right press trigger")
print(f"{t + 0.4:.3f} right release trigger")
print(f"{t + 0.6:.3f} right {hands.pose(q, [0, 0, -1])}")
with open(sys.argv[3], "w") as out:
    out.write("%.2f %.2f %.2f\n%.2f %.2f %.2f\n" % (*q, *p))
PY
"$app" view "$project" --menu help --controllers "$work/coord.txt" --crosshair "$first" --screenshot "$work/coord.png" \
    --print-projection >"$work/coord.log" 2>&1 || fail "run: $(tail -5 "$work/coord.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/coord.log" || fail "replay: $(grep 'Controller script' "$work/coord.log")"
grep -q "^Tools: right CoordinateTool," "$work/coord.log" || fail "tool: $(grep '^Tools' "$work/coord.log")"

crosshair=$(sed -n 's/^Crosshair: //p' "$work/coord.log")
projection=$(sed -n 's/^Project to clip: //p' "$work/coord.log")
[ -n "$projection" ] || fail "no projection printed"
QV_TEST_DIR="$here" $py - "$work/coord.png" "$crosshair" "$first" $projection <<'PY' || fail "crosshair: $crosshair"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, rows = decode(sys.argv[1])
words = sys.argv[2].split()
assert words[0] == "shown", words  # the trigger moves the marker and leaves it shown
at = [float(v) for v in words[1:4]]
assert max(abs(a - b) for a, b in zip(at, (5, -4, 3))) < 1e-3, at
m = [float(v) for v in sys.argv[4:20]]  # column by column

def project(p):
    c = [m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] for r in range(4)]
    return ((c[0] / c[3] + 1) * w / 2, (1 - c[1] / c[3]) * h / 2)

def red_near(p, radius):
    cx, cy = project(p)
    found = []
    for y in range(max(0, int(cy) - radius), min(h, int(cy) + radius + 1)):
        for x in range(max(0, int(cx) - radius), min(w, int(cx) + radius + 1)):
            r, g, b = rows[y][3 * x:3 * x + 3]
            if r > g + 30 and r > b + 30:
                found.append((x, y))
    return found

here = red_near(at, 14)
gone = red_near([float(v) for v in sys.argv[3].split(",")], 14)
print("crosshair at", [round(v, 1) for v in project(at)], "red pixels:", len(here), "at its first place:", len(gone))
assert len(here) >= 12, here
# Its middle within 2 pixels of the projection: the red pixels' mean.
cx, cy = project(at)
mx, my = sum(x for x, _ in here) / len(here), sum(y for _, y in here) / len(here)
assert abs(mx - cx) < 2.5 and abs(my - cy) < 2.5, (mx, my, cx, cy)
assert len(gone) == 0, gone
PY

# The display: the tip's last place in the scene, as the text engine draws those values.
read -r qx qy qz < <(sed -n 1p "$work/expected.txt")
read -r px py_ pz < <(sed -n 2p "$work/expected.txt")
header='CoordSys: <c#a0a010ff>World / m</c>'
values() { echo "<c#a0a010ff>$1</c><n><c#a0a010ff>$2</c><n><c#a0a010ff>$3</c>"; }
shown=$(sed -n 's/^Controller display: //p' "$work/coord.log")
[ "$shown" = "$header | $(values "$qx" "$qy" "$qz")" ] || fail "display text: $shown (want $qx $qy $qz)"
draw() {  # OUT X Y Z
    "$app" draw-text "$1" 150x75 --font Small --at 10,20 "$header" --convert --at 10,40 "$(values "$2" "$3" "$4")" \
        >/dev/null 2>"$work/draw.err" || fail "draw-text: $(cat "$work/draw.err")"
}
draw "$work/drawn.png" "$qx" "$qy" "$qz"
draw "$work/other.png" "$px" "$py_" "$pz"
QV_TEST_DIR="$here" $py - "$work/coord-display.png" "$work/drawn.png" "$work/other.png" <<'PY' || fail "display picture"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
pictures = [decode(path) for path in sys.argv[1:4]]
assert all(p[:2] == (150, 75) for p in pictures), [p[:2] for p in pictures]

def difference(a, b):
    return [abs(x - y) for ra, rb in zip(a[2], b[2]) for x, y in zip(ra, rb)]

lit = sum(1 for row in pictures[0][2] for v in row if v > 100)
same, other = difference(pictures[0], pictures[1]), difference(pictures[0], pictures[2])
print("lit samples", lit, "largest difference", max(same), "against other values", sum(v > 60 for v in other))
assert lit > 300, lit
assert max(same) <= 8, max(same)
assert sum(v > 60 for v in other) > 30
PY
echo ok
