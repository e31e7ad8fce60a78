#!/usr/bin/env bash
# The region tool in a loopback room (`serve-room`; two engines joined with their own copies of
# a uniformly bright 64 x 64 x 32 volume): the scripted right hand takes the Regions tool, draws
# a box, locks it and paints a stroke along x with the trigger held. The other engine, never
# touched, takes one mask stroke from the room for every frame the hand painted, and both end
# with the same mask, voxel for voxel, as `export-masks` reads them back.
# usage: roitoolroom_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_room_begin
# No check reads a picture of this room's engines: their windows are small (a paced script keeps
# the room's wall clock).
qv_nothing_seen

# The room's peer opens its copy of the series named "sample"; this engine opens the same.
qv_series "$work/series" sample 64 64 32 30000
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"
project="$work/projects/sample"
qv_room_with_peer "^Room mask strokes: 0 painted$"
peerpid="${pids[-1]}"

echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
"$app" view "$project" --menu help --join "127.0.0.1:$udp" --controllers "$work/still.txt" >"$work/placed.log" 2>&1 ||
    fail "placement run: $(tail -5 "$work/placed.log")"
$py "$here/menuaim.py" "$work/placed.log" "$work/paint.txt" click,right,1,RoiTool wait,0.3 || fail "aiming"
# In the room the user's tracking space is turned: the hand's places follow it.
$py - "$here" "$(tail -1 "$work/paint.txt" | cut -d' ' -f1)" "$work/placed.log" >>"$work/paint.txt" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from menuaim import Placement
from roihand import RoiHand, pose
hand = RoiHand(float(sys.argv[2]), Placement(open(sys.argv[3]).read()).world)
hand.box()
hand.radial_right()  # "Save ROI" locks the box
# The brush held and drawn 15 cm along x in 1.5 cm steps: the frames paint different spheres.
hand.step(pose(-0.1, 0.07, -1.2)); hand.step("press trigger", 0.2)
for i in range(1, 11):
    hand.step(pose(-0.1 + 0.015 * i, 0.07, -1.2), 0.2)
hand.step("release trigger", 0.3)
hand.step(pose(0.0, 0.0, -1.0), 1.0)
print(hand.script())
PY
"$app" view "$project" --menu help --join "127.0.0.1:$udp" --controllers "$work/paint.txt" >"$work/paint.log" 2>&1 ||
    fail "paint run: $(tail -5 "$work/paint.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/paint.log" || fail "replay: $(grep 'Controller script' "$work/paint.log")"
grep -q ', locked, mask 1, ' "$work/paint.log" || fail "not locked: $(grep '^Region box' "$work/paint.log")"
strokes=$(sed -En 's/^Region strokes: ([0-9]+),.*/\1/p' "$work/paint.log")
[ "${strokes:-0}" -gt 3 ] || fail "painted frames: $(grep '^Region strokes' "$work/paint.log")"

# Every painted frame's stroke reaches the other engine and is painted there.
for _ in $(seq 600); do
    grep -q "^Room mask strokes: $strokes painted$" "$peer" && break
    sleep 0.1
done
grep -q "^Room mask strokes: $strokes painted$" "$peer" ||
    fail "the other engine took $(grep '^Room mask strokes' "$peer" | tail -1) for $strokes painted frames"
# Asked to stop, it closes its project and so keeps its masks.
kill -TERM "$peerpid"
for _ in $(seq 600); do kill -0 "$peerpid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$peerpid" 2>/dev/null && fail "the other engine did not stop"

out=$("$app" export-masks "$project" "$work/painter-masks" 2>&1) || fail "export-masks (painter): $out"
out=$(QVISTOR_HOME="$work/peer-home" "$app" export-masks "$work/peer-projects/sample" "$work/peer-masks" 2>&1) ||
    fail "export-masks (other engine): $out"
$py - "$here" "$work/painter-masks" "$work/peer-masks" <<'PY' || fail "the masks differ"
import sys
sys.path.insert(0, sys.argv[1])
import numpy
from maskstack import read_masks
painter, peer = read_masks(sys.argv[2]), read_masks(sys.argv[3])
print("painter: %d voxels of mask 1, other engine: %d" % ((painter == 1).sum(), (peer == 1).sum()))
assert set(numpy.unique(painter)) == {0, 1}, numpy.unique(painter)
# A trail of spheres of about 1.3 voxels along some 10 voxels.
assert (painter == 1).sum() > 40, (painter == 1).sum()
assert numpy.array_equal(painter, peer), numpy.argwhere(painter != peer)[:10]
PY
echo ok
