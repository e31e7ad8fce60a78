#!/usr/bin/env bash
# The region tool's panel by hand, over the scripted OpenVR runtime, in a 64 x 64 x 32 volume of
# three bands along x: dark (0) below x 24, mid-grey (30000) up to x 40, saturated (65535) above:
# the right hand takes the Regions tool, draws a box across the three bands, locks it from the
# radial menu, steps to mask 3 (two "Next Mask") and paints a sphere in the grey band; the
# controller's display reads "Mask #3". Then, on the panel, the held "create_mesh" of the Meshes
# tab makes the region's surfaces, which the prompt keeps ("Save Surfaces"): describe-project
# lists them. The held supervoxels of the Segmentation tab replace the region's mask, which is
# stored: read back with export-masks, its labels lie in the band inside the render's threshold
# window (whose bounds themselves are outside it) and nowhere else.
# usage: roitoolmenu_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_nothing_seen

qv_volume_project half 64 64 32 "0 if x < 24 else 30000 if x < 40 else 65535"
pristine="$project"
# Each run edits its project: every run starts from a copy of the untouched one.
fresh() { rm -rf "$work/$1" && cp -r "$pristine" "$work/$1" && project="$work/$1"; }
fresh placed
qv_place_controllers

# shifted OUT START STEPS...: menuaim's steps from the run log $log, their times after START.
shifted() {
    local out="$1" start="$2"
    shift 2
    $py "$here/menuaim.py" "$log" "$work/aim.txt" "$@" || fail "aiming: $*"
    awk -v s="$start" '{ $1 = sprintf("%.4f", $1 + s); print }' "$work/aim.txt" >>"$out"
}
end() { tail -1 "$1" | cut -d' ' -f1; }
run() {  # NAME: the script NAME.txt on a fresh copy of the project
    fresh "$1"
    # A home of its own: the stored regions and meshes of the project's name stay with the run.
    QVISTOR_HOME="$work/home-$1" "$app" view "$project" --menu help --controllers "$work/$1.txt" >"$work/$1.log" 2>&1 || fail "$1 run: $(tail -5 "$work/$1.log")"
    grep -q "^Controller script: all .* steps replayed$" "$work/$1.log" || fail "$1: $(grep 'Controller script' "$work/$1.log")"
}

# The box, the lock, mask 3 and the brush, in tracking space: y up, the volume 1.2 m ahead at
# the height of the eyes (64 voxels span 1 m).
$py "$here/menuaim.py" "$work/placed.log" "$work/paint.txt" click,right,1,RoiTool wait,0.3 || fail "aiming"
$py - "$here" "$(end "$work/paint.txt")" >>"$work/paint.txt" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from roihand import RoiHand, pose
hand = RoiHand(float(sys.argv[2]))
hand.box()
# Right sections of the radial menu: "Save ROI", then "Next Mask" twice.
for _ in range(3):
    hand.radial_right()
hand.step(pose(-0.05, 0.07, -1.2)); hand.step("press trigger", 0.4); hand.step("release trigger", 0.3)
hand.step(pose(0.0, 0.0, -1.0), 0.3)
print(hand.script())
PY
run paint
box=$(grep '^Region box: ' "$work/paint.log") || fail "no region drawn"
grep -q ', locked, mask 3, mode 0, selected 1$' <<<"$box" || fail "not locked as region 1 with mask 3: $box"
grep -Eq '^Region display: Mask #3 \| [0-9]+\.[0-9] \| units3$' "$work/paint.log" ||
    fail "display: $(grep '^Region display' "$work/paint.log")"
grep -q '^Region panel: tab 0$' "$work/paint.log" || fail "no region panel: $(grep '^Region panel' "$work/paint.log")"
log="$work/paint.log"

# The Meshes tab, the launch held 1.5 s (1 s arms it), then time for the surfaces to be made.
cp "$work/paint.txt" "$work/mesh.txt"
shifted "$work/mesh.txt" "$(end "$work/paint.txt")" click,right,2,meshesTab wait,0.3 \
    aim,right,2,launch_countdown_button press,right,trigger wait,1.5 release,right,trigger wait,4
run mesh
grep -q "menu event: meshesTab" "$work/mesh.log" || fail "the Meshes tab was not clicked"
grep -q "button: create_mesh" "$work/mesh.log" || fail "the launch was not pressed"
save=$(grep '^Prompt option [0-9] "Save Surfaces": ' "$work/mesh.log") || fail "no surfaces prompt: $(grep -i 'prompt\|mesh' "$work/mesh.log" | tail -8)"

# The prompt's "Save Surfaces" grabbed; then the Segmentation tab's launch held 2.5 s (2 s arms it).
cp "$work/mesh.txt" "$work/keep.txt"
$py - "$here" "$work/mesh.log" "$(end "$work/mesh.txt")" "$save" >>"$work/keep.txt" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from handaim import Hands
from menuaim import Placement
hands = Hands(Placement(open(sys.argv[2]).read()).world)
t = float(sys.argv[3]) + 0.1
at = [float(x) for x in sys.argv[4].split(":")[1].split()]  # in the world
print(f"{t:.3f} right {hands.pose(at, [0, 0, -1])}")
print(f"{t + 0.1:.3f} right press grip")
print(f"{t + 0.45:.3f} right release grip")
print(f"{t + 2.5:.3f} right pose 0.0 0.0 -1.0 0 0 -1")
PY
log="$work/mesh.log"
shifted "$work/keep.txt" "$(end "$work/keep.txt")" click,right,2,segmentationTab wait,0.3 \
    aim,right,2,launch_supervoxel_button press,right,trigger wait,2.5 release,right,trigger wait,4
run keep
grep -q "button: create_supervoxels" "$work/keep.log" || fail "the supervoxel launch was not pressed"
grep -q "Supervoxels applied" "$work/keep.log" || fail "no supervoxels: $(grep -i 'supervoxel' "$work/keep.log" | tail -5)"
# The labels are the region's mask now: read back and stored as a painted mask is.
grep -q "could not be read back" "$work/keep.log" && fail "the supervoxel mask was not stored: $(grep 'read back' "$work/keep.log")"
described=$(QVISTOR_HOME="$work/home-keep" "$app" describe-project "$project" 2>&1) || fail "describe-project: $described"
grep -Eq '^  [^ ]+: [0-9]+ vertices' <<<"$described" || fail "no stored meshes: $described"

# The stored supervoxel mask against the bands and the window the launch said it used.
window=$(sed -En 's/.*Supervoxels started: threshold window (\S+) to (\S+)$/\1 \2/p' "$work/keep.log" | tail -1)
[ -n "$window" ] || fail "no threshold window: $(grep -i 'supervoxel' "$work/keep.log" | tail -3)"
region=$(grep -A1 '^Regions: 1$' <<<"$described" | tail -1) || fail "no stored region: $described"
out=$(QVISTOR_HOME="$work/home-keep" "$app" export-masks "$project" "$work/labels" --roi-id 1 2>&1) ||
    fail "export-masks --roi-id 1: $out"
$py - "$here" "$work/labels" "$region" $window <<'PY' || fail "supervoxels against the window $window: $region"
import re, sys
sys.path.insert(0, sys.argv[1])
import numpy
from maskstack import read_masks
labels = read_masks(sys.argv[2])
nums = [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?(?:e-?\d+)?", sys.argv[3].split(":", 1)[1])]
low, high = float(sys.argv[4]), float(sys.argv[5])
# The region's box in voxels from the volume's low corner (the project's space is centred).
x0, x1 = nums[0] + 32, nums[3] + 32
depth, height, width = labels.shape
step = (x1 - x0) / width  # voxels of the volume per voxel of the resampled region
inside = 0
for i in range(width):
    x = x0 + (i + 0.5) * step
    # Resampling blends the bands within a voxel of their borders: only clear columns count.
    if min(abs(x - 24), abs(x - 40)) < step + 1:
        continue
    value = 0 if x < 24 else 30000 if x < 40 else 65535
    column = labels[:, :, i]
    if low < value < high:
        inside += 1
        assert (column > 0).all(), (i, x, numpy.unique(column))
    else:
        assert (column == 0).all(), (i, x, value, numpy.unique(column))
assert inside >= 3, (x0, x1, width)
segments = len(numpy.unique(labels[labels > 0]))
print("%d segments; window %g to %g; columns %d, inside %d" % (segments, low, high, width, inside))
assert segments > 1, segments
PY
echo ok
