#!/usr/bin/env bash
# Locomotion through qvistor view PROJECT --controllers SCRIPT (the scripted OpenVR runtime,
# whose Vive controllers have a touch pad): a sideways swipe on the pad turns the user 45
# degrees about the centre (the centre stays where it was), two vertical swipes with the hand
# pointing at the floor, held longer than 100 ms apart, teleport the centre to the floor point
# below the hand, and the tutorial that the VR selector's "vr_tutorial" starts advances on the
# teleport's press and release; the trigger held while the hand travels drags the world along.
# After the turn, the teleport and the drag the picture shows the data where the eye's
# projection from the expected head pose puts the project box.
# usage: locomotion_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project
# The scale bar stands beside the box and moves with it: the pictures compare the data alone.
qv_bool_setting scaleBar False

# The head stands 1.2 m left of the data at its height, so that the data sits at the right
# edge of the view and straight ahead after a right turn; the hand is behind the head, so that
# the teleport's floor hit (ahead of the hand, along its tilted ray) keeps the data in view.
# A right swipe (0.6 across the pad in 0.2 s), then the hand points straight down.
cat >"$work/turn.txt" <<'S'
0 head -1.2 0.25 0
0 right pose -1.2 0.05 0.5 0 0 -1
0.5 right axis -0.3 0
0.5 right touch pad
0.6 right axis 0.3 0
0.7 right untouch pad
1.0 right pose -1.2 0.05 0.5 0 -1 0
S
# The same, then two vertical swipes 0.5 s apart: aim, then teleport.
{ cat "$work/turn.txt"; cat <<'S'
1.2 right axis 0 -0.3
1.2 right touch pad
1.3 right axis 0 0.3
1.35 right untouch pad
1.7 right axis 0 -0.3
1.7 right touch pad
1.8 right axis 0 0.3
1.85 right untouch pad
S
} >"$work/teleport.txt"
# The teleport again with the tutorial started first (its start closes the menus, and the
# project with them).
{ head -2 "$work/teleport.txt"; echo "0.2 menu vr_tutorial"; tail -n +3 "$work/teleport.txt"; } >"$work/tutorial.txt"
# Grab-to-move: the trigger held while the hand travels 0.3 along -x (tracking space), away from
# the menus (pointing down), drags the world the other way.
cat >"$work/drag.txt" <<'S'
0 head -1.2 0.25 0
0 right pose -1.0 0.05 -0.3 0 -1 0
0.5 right press trigger
0.6 right pose -1.3 0.05 -0.3 0 -1 0
0.8 right release trigger
1.0 right pose -1.6 0.05 -0.3 0 -1 0
S
# Nothing moves: where the eye stands before any locomotion.
cat >"$work/still.txt" <<'S'
0 head -1.2 0.25 0
0 right pose -1.0 0.05 -0.3 0 -1 0
S
for run in still turn teleport drag tutorial; do
    "$app" view "$project" --controllers "$work/$run.txt" --screenshot "$work/$run.png" --print-projection \
        >"$work/$run.log" 2>&1 || fail "$run run: $(tail -5 "$work/$run.log")"
    grep -q "^OpenVR: entered$" "$work/$run.log" || fail "$run: not in the headset state"
    grep -q "^Controller script: all .* steps replayed$" "$work/$run.log" || fail "$run: $(grep 'Controller script' "$work/$run.log")"
done
grep -q "^Tutorial: stopped, step 0$" "$work/teleport.log" || fail "teleport: tutorial $(grep '^Tutorial' "$work/teleport.log")"
grep -q "^Tutorial: running, step 2$" "$work/tutorial.log" || fail "the tutorial did not advance on the teleport: $(grep '^Tutorial' "$work/tutorial.log")"

$py - "$work/turn.log" "$work/teleport.log" "$work/drag.log" <<'PY' || fail "where the user ended up"
import math, sys
def read(path):
    text = open(path).read().splitlines()
    world = [l for l in text if l.startswith("World at the end:")][0].split()
    angle = float(world[5]); offset = [float(v) for v in world[7:10]]; centre = [float(v) for v in world[11:14]]
    m = [float(v) for v in [l for l in text if l.startswith("Tracking to world:")][0].split(":")[1].split()]
    return angle, offset, centre, [m[4 * c:4 * c + 4] for c in range(4)]
angle, offset, centre, placed = read(sys.argv[1])
# Before any turn the centre (the head, mapped by the placement's tracking-to-world matrix).
head = [-1.2, 0.25, 0.0, 1.0]
start = [sum(placed[c][r] * head[c] for c in range(4)) for r in range(3)]
assert abs(angle + math.pi / 4) < 1e-4, ("a right turn is -45 degrees", angle)
assert all(abs(a - b) < 1e-3 for a, b in zip(centre[:2], start[:2])), ("the turn keeps the centre", centre, start)
# Where the pointer's ray (after the turn, before the teleport) meets the floor z = 0.
pointer = [l for l in open(sys.argv[1]).read().splitlines() if l.startswith("Right pointer at the end:")][0].split(":")[1].split()
tip = [float(v) for v in pointer[0:3]]; towards = [float(v) for v in pointer[4:7]]
assert towards[2] < 0, ("the hand points down", towards)
t = -tip[2] / towards[2]
hit = (tip[0] + t * towards[0], tip[1] + t * towards[1])
_, _, moved, _ = read(sys.argv[2])
assert math.hypot(moved[0] - hit[0], moved[1] - hit[1]) < 1e-3, ("teleported to the arc's floor hit", moved, hit)
assert abs(moved[2] - centre[2]) < 1e-4, ("no height change off the Oculus back end", moved, centre)
# The drag: the hand's 0.3 along tracking -x moved the world by 0.3 along scene x (no turn).
dragAngle, dragged, _, placedDrag = read(sys.argv[3])
assert abs(dragAngle) < 1e-6, dragAngle
assert abs(dragged[0] - (placedDrag[3][0] + 0.3)) < 1e-3 and abs(dragged[1] - placedDrag[3][1]) < 1e-3, (
    "the world follows the hand's travel only while the trigger is held", dragged, placedDrag[3])
PY
# After each, the picture is drawn from the expected head pose: the eye's world-to-clip of the
# still run, moved by the expected change of the tracking space's place in the world (the turn
# about the centre, then the teleport's shift to the floor hit, or the drag's 0.3 along x),
# puts the project box's corners within 2 pixels of where the picture's projection does, and
# the data's pixels in the picture (apart from the text panel) lie inside that box's outline.
$py - "$work" <<'PY' || fail "the pictures after the locomotion"
import math, subprocess, sys
import numpy as np
from scipy.spatial import ConvexHull
work = sys.argv[1]
def lines(run):
    return open(f"{work}/{run}.log").read().splitlines()
def matrix(run, what):
    found = [l for l in lines(run) if l.startswith(what + ":")]
    assert found, (run, what)
    return np.array([float(v) for v in found[-1].split(":")[1].split()]).reshape(4, 4).T
def world(run):
    w = [l for l in lines(run) if l.startswith("World at the end:")][0].split()
    return float(w[5]), np.array([float(v) for v in w[11:14]])
def translate(v):
    m = np.eye(4)
    m[:3, 3] = v
    return m
def turn(angle):
    c, s = math.cos(angle), math.sin(angle)
    m = np.eye(4)
    m[:2, :2] = [[c, -s], [s, c]]
    return m
placed = matrix("still", "Tracking to world at the end")
_, centre = world("still")
turned = translate(centre) @ turn(-math.pi / 4) @ translate(-centre) @ placed
# The teleport moves the centre to the floor hit below the pointer (its height kept).
pointer = [l for l in lines("turn") if l.startswith("Right pointer at the end:")][0].split(":")[1].split()
tip = np.array([float(v) for v in pointer[0:3]]); towards = np.array([float(v) for v in pointer[4:7]])
hit = tip - tip[2] / towards[2] * towards
expected = {"turn": turned, "teleport": translate([hit[0] - centre[0], hit[1] - centre[1], 0.0]) @ turned,
            "drag": translate([0.3, 0.0, 0.0]) @ placed}
eye = matrix("still", "World to clip") @ placed
for run, tracking in expected.items():
    w, h = (int(v) for v in subprocess.check_output(["identify", "-format", "%w %h", f"{work}/{run}.png"]).split())
    raw = subprocess.check_output(["convert", f"{work}/{run}.png", "-depth", "8", "rgb:-"])
    img = np.frombuffer(raw, np.uint8).reshape(h, w, 3).astype(int)
    box = [float(v) for v in [l for l in lines(run) if l.startswith("Project box:")][0].split(":")[1].split()]
    corners = np.array([[x, y, z, 1.0] for x in (box[0], box[3]) for y in (box[1], box[4]) for z in (box[2], box[5])])
    def pixels(m):
        c = corners @ m.T
        assert (c[:, 3] > 0).all(), (run, "a corner behind the eye")
        # The window mirrors eye 0 across its width and the eye's middle half across its height.
        return np.stack([(c[:, 0] / c[:, 3] + 1) * w / 2, (0.5 - c[:, 1] / c[:, 3]) * h], axis=1)
    want = pixels(eye @ np.linalg.inv(tracking) @ matrix(run, "Project model matrix at the end"))
    drawn = pixels(matrix(run, "Project to clip"))
    assert np.abs(drawn - want).max() <= 2.0, (run, np.abs(drawn - want).max())
    # The data: grey levels darker than the room's backdrop, above the window's bar and away from
    # the black text panel.
    r, g = img[..., 0], img[..., 1]
    data = (r <= 146) & (r >= 60) & (np.abs(r - g) < 6)
    data[int(0.8 * h):] = False
    panel = np.argwhere(img[: int(0.8 * h)].sum(axis=2) == 0)
    if len(panel):
        (y0, x0), (y1, x1) = panel.min(axis=0), panel.max(axis=0)
        data[max(y0 - 3, 0):y1 + 4, max(x0 - 3, 0):x1 + 4] = False
    ys, xs = np.nonzero(data)
    assert len(xs) > 500, (run, "the data is not in view", len(xs))
    # Inside the outline grown by 2 pixels: within 2 of the inner side of every edge (the
    # hull's corners run counter-clockwise).
    hull = want[ConvexHull(want).vertices]
    points = np.stack([xs + 0.5, ys + 0.5], axis=1)
    inside = np.ones(len(points), bool)
    for a, b in zip(hull, np.roll(hull, -1, axis=0)):
        edge = b - a
        inside &= (edge[0] * (points[:, 1] - a[1]) - edge[1] * (points[:, 0] - a[0])) / np.hypot(*edge) >= -2.0
    assert inside.all(), (run, "data outside the expected box", int((~inside).sum()), np.stack([xs, ys], 1)[~inside][:5])
    print(run, "corner error", round(float(np.abs(drawn - want).max()), 3), "data pixels", len(xs))
PY
echo "locomotion ok"
