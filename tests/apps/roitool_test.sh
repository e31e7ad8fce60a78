#!/usr/bin/env bash
# The region tool by hand, over the scripted OpenVR runtime, in a uniformly bright 128 x 128 x 64
# volume: the right hand takes the Regions tool from the toolbar, draws a box with the trigger,
# grabs its far corner and drags it 10 cm along x, locks it from the radial menu (section right),
# then holds the trigger still inside it: one brush sphere of 2 cm. describe-project lists the
# stored region with the dragged extent; the mask statistics count exactly the voxels whose
# centres lie inside the sphere the tool reported, computed here, and the exported mask holds
# exactly those voxels.
# usage: roitool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_volume_project flat 128 128 64 30000

qv_place_controllers
$py "$here/menuaim.py" "$work/placed.log" "$work/script.txt" click,right,1,RoiTool wait,0.3 || fail "aiming"
start=$(tail -1 "$work/script.txt" | cut -d' ' -f1)
# Tracking space: y up, the volume 1.2 m ahead at the height of the eyes, which then look at it.
$py - "$here" "$start" >>"$work/script.txt" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from roihand import RoiHand, pose
hand = RoiHand(float(sys.argv[2]))
hand.box()
# The far corner under the tip is highlighted; held, it goes 10 cm further along x.
hand.step(pose(0.2, 0.15, -1.4)); hand.step(pose(0.2, 0.15, -1.4)); hand.step("press trigger")
hand.step(pose(0.25, 0.15, -1.4)); hand.step(pose(0.3, 0.15, -1.4)); hand.step("release trigger", 0.4)
# "Save ROI" on the radial menu's right section locks the box.
hand.radial_right()
# A brush held still: every frame paints the same sphere.
hand.step(pose(0.0, 0.1, -1.2)); hand.step("press trigger", 0.4); hand.step("release trigger", 0.3)
hand.step(pose(0.0, 0.0, -1.0))
print(hand.script())
PY
qv_unseen "$app" view "$project" --menu help --controllers "$work/script.txt" >"$work/roi.log" 2>&1 ||
    fail "region run: $(tail -5 "$work/roi.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/roi.log" || fail "replay: $(grep 'Controller script' "$work/roi.log")"
grep -q "^Tools: right RoiTool," "$work/roi.log" || fail "tool: $(grep '^Tools' "$work/roi.log")"
box=$(grep '^Region box: ' "$work/roi.log") || fail "no region drawn"
strokes=$(grep '^Region strokes: ' "$work/roi.log") || fail "no strokes"
grep -q ', locked, mask 1, mode 0, selected 1$' <<<"$box" || fail "not locked as region 1: $box"
# The controller's display reads the painted mask, in the cubic unit of a project without one.
display=$(grep '^Region display: ' "$work/roi.log") || fail "no region display"
grep -Eq '^Region display: Mask #1 \| [0-9]+\.[0-9] \| units3$' <<<"$display" || fail "display: $display"

out=$("$app" describe-project "$project" 2>&1) || fail "describe-project: $out"
region=$(grep -A1 '^Regions: 1$' <<<"$out" | tail -1) || fail "no stored region: $out"
# 128 voxels span 1 m: the box is 40 cm + the 10 cm drag = 64 voxels wide along x.
$py - "$region" "$box" <<'PY' || fail "region: $region / $box"
import re, sys
nums = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?(?:e-?\d+)?", sys.argv[1].split(":", 1)[1])]
lo, hi = nums[0:3], nums[3:6]
assert abs((hi[0] - lo[0]) - 64.0) < 0.5, (lo, hi)
assert all(hi[i] > lo[i] for i in range(3)), (lo, hi)
PY

out=$("$app" render-project "$project" "$work/masks.png" --size 320x240 --plot 2 2>&1) || fail "render-project --plot 2: $out"
grep -qx "Plot 2: 1 points" <<<"$out" || fail "the painted mask is no point of the mask statistics: $out"
volume=$(grep '^Mask 1 volume: ' <<<"$out" | cut -d' ' -f4) || fail "no volume of mask 1: $out"
# The voxels whose centres lie inside the reported sphere, counted here: the mask holds exactly these.
$py - "$strokes" "$volume" <<'PY' || fail "painted $volume voxels for $strokes"
import re, sys
m = re.search(r"the last at (\S+) (\S+) (\S+) radius (\S+)", sys.argv[1])
c = [float(m.group(i)) for i in (1, 2, 3)]
r = float(m.group(4))
assert r > 2.0, r
inside = 0
lo = [int(c[a] - r) - 2 for a in range(3)]
for i in range(lo[0], lo[0] + int(2 * r) + 5):
    for j in range(lo[1], lo[1] + int(2 * r) + 5):
        for k in range(lo[2], lo[2] + int(2 * r) + 5):
            p = (i + 0.5, j + 0.5, k + 0.5)
            inside += sum((p[a] - c[a]) ** 2 for a in range(3)) <= r * r
print("sphere of radius %g holds %d voxel centres; painted %s" % (r, inside, sys.argv[2]))
assert inside > 20 and abs(float(sys.argv[2]) - inside) < 0.5
PY
# Voxel for voxel: the stored mask holds exactly the voxels whose centres the sphere holds.
out=$("$app" export-masks "$project" "$work/masks" 2>&1) || fail "export-masks: $out"
$py - "$here" "$work/masks" "$strokes" <<'PY' || fail "the painted voxels are not the sphere's: $strokes"
import re, sys
sys.path.insert(0, sys.argv[1])
import numpy
from maskstack import read_masks
masks = read_masks(sys.argv[2])
m = re.search(r"the last at (\S+) (\S+) (\S+) radius (\S+)", sys.argv[3])
c, r = [float(m.group(i)) for i in (1, 2, 3)], float(m.group(4))
depth, height, width = masks.shape
# Voxel centres in the project's space, which is centred on the volume.
z, y, x = numpy.meshgrid(*(numpy.arange(n) + 0.5 - n / 2 for n in (depth, height, width)), indexing="ij")
sphere = (x - c[0]) ** 2 + (y - c[1]) ** 2 + (z - c[2]) ** 2 <= r * r
assert set(numpy.unique(masks)) == {0, 1}, numpy.unique(masks)
assert numpy.array_equal(masks == 1, sphere), (int((masks == 1).sum()), int(sphere.sum()))
PY
# What export-masks refuses: exit code and reason; nothing is written.
while IFS='|' read -r code reason args; do
    read -ra words <<<"$args"
    out=$("$app" export-masks "${words[@]}" 2>&1)
    status=$?
    [ "$status" -eq "$code" ] && grep -qF -- "$reason" <<<"$out" || fail "export-masks $args: exit $status, $out"
    [ -e "$work/refused" ] && fail "export-masks $args wrote $(ls -R "$work/refused")"
done <<CASES
2|usage|$project
2|--roi-id takes|$project $work/refused --roi-id 0
2|--roi-id takes|$project $work/refused --roi-id one
2|--roi-id takes|$project $work/refused --roi 1
1|$work/missing|$work/missing $work/refused
1|region 9 has no stored mask|$project $work/refused --roi-id 9
CASES
echo ok
