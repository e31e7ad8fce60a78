#!/usr/bin/env bash
# Locomotion through qvistor view PROJECT --controllers SCRIPT (the scripted OpenVR runtime,
# whose Vive controllers have a touch pad): a sideways swipe on the pad turns the user 45
# degrees about the centre (the centre stays where it was), two vertical swipes with the hand
# pointing at the floor, held longer than 100 ms apart, teleport the centre to the floor point
# below the hand, and the tutorial that the VR selector's "vr_tutorial" starts advances on the
# teleport's press and release; the trigger held while the hand travels drags the world along.
# usage: locomotion_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project

# A right swipe (0.6 across the pad in 0.2 s), then the hand points straight down.
cat >"$work/turn.txt" <<'S'
0 right pose 0.2 1.2 -0.3 0 0 -1
0.2 menu vr_tutorial
0.5 right axis -0.3 0
0.5 right touch pad
0.6 right axis 0.3 0
0.7 right untouch pad
1.0 right pose 0.2 1.2 -0.3 0 -1 0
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
# Grab-to-move: the trigger held while the hand travels 0.3 along x (tracking space), away from
# the menus (pointing down), drags the world the other way.
cat >"$work/drag.txt" <<'S'
0 right pose 0.2 1.2 -0.3 0 -1 0
0.5 right press trigger
0.6 right pose 0.5 1.2 -0.3 0 -1 0
0.8 right release trigger
1.0 right pose 0.9 1.2 -0.3 0 -1 0
S
for run in turn teleport drag; do
    "$app" view "$project" --controllers "$work/$run.txt" >"$work/$run.log" 2>&1 || fail "$run run: $(tail -5 "$work/$run.log")"
    grep -q "^OpenVR: entered$" "$work/$run.log" || fail "$run: not in the headset state"
    grep -q "^Controller script: all .* steps replayed$" "$work/$run.log" || fail "$run: $(grep 'Controller script' "$work/$run.log")"
done
grep -q "^Tutorial: running, step 0$" "$work/turn.log" || fail "turn: tutorial $(grep '^Tutorial' "$work/turn.log")"
grep -q "^Tutorial: running, step 2$" "$work/teleport.log" || fail "the tutorial did not advance on the teleport: $(grep '^Tutorial' "$work/teleport.log")"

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
head = [0.0, 1.6, 0.0, 1.0]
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
# The drag: the hand's 0.3 along tracking x moved the world by -0.3 along scene x (no turn).
dragAngle, dragged, _, placedDrag = read(sys.argv[3])
assert abs(dragAngle) < 1e-6, dragAngle
assert abs(dragged[0] - (placedDrag[3][0] - 0.3)) < 1e-3 and abs(dragged[1] - placedDrag[3][1]) < 1e-3, (
    "the world follows the hand's travel only while the trigger is held", dragged, placedDrag[3])
PY
echo "locomotion ok"
