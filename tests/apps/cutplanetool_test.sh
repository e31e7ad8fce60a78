#!/usr/bin/env bash
# The cut-plane tool by hand, over the scripted OpenVR runtime: a grip click swaps the right
# hand to the cut plane (its tool one step back), the hand points ahead at table height and
# holds the trigger; the plane follows it (the controller's downward axis as normal) and stays
# in the project when the trigger lets go. The radial menu's up (Next Cutplane) moves on to the
# second slot, where a tilted hand cuts a second plane. Opened again, the project has the same
# two planes.
# usage: cutplanetool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project

cat >"$work/one.txt" <<'SCRIPT'
0 right pose 0.2 1.2 -0.3 0 0 -1
0.3 right press grip
0.5 right release grip
0.8 right pose 0.0 1.0 -0.4 0 0 -1
1.0 right press trigger
1.3 right pose 0.0 1.05 -0.4 0 0 -1
1.6 right release trigger
1.8 right pose 0.0 1.4 -0.4 0 0 -1
SCRIPT
# The radial menu opens where the hand is and up is 10 cm above it.
{ sed '$d' "$work/one.txt"; cat <<'SCRIPT'
2.0 right press pad
2.2 right pose 0.0 1.15 -0.4 0 0 -1
2.4 right release pad
2.7 right pose 0.0 1.0 -0.4 0 -0.6 -1
2.9 right press trigger
3.2 right release trigger
3.4 right pose 0.0 1.4 -0.4 0 0 -1
SCRIPT
} >"$work/cut.txt"
qv_unseen "$app" view "$project" --controllers "$work/cut.txt" >"$work/cut.log" 2>&1 || fail "cut run: $(tail -5 "$work/cut.log")"
grep -q "^Tools: right CutplaneTool," "$work/cut.log" || fail "tool: $(grep '^Tools' "$work/cut.log")"
[ "$(grep -c '^Cut plane: ' "$work/cut.log")" -eq 2 ] || fail "planes: $(grep '^Cut plane' "$work/cut.log")"
grep -q '^Current cut plane: 1$' "$work/cut.log" || fail "the radial menu's next plane: $(grep '^Current cut plane' "$work/cut.log")"
planes=$(grep '^Cut plane: ' "$work/cut.log")
# A horizontal hand cuts with a plane whose normal is the volume's vertical axis, up to sign;
# the tilted hand's plane is another one.
/usr/bin/python3 - "$planes" <<'PY' || fail "planes: $planes"
import sys
first, second = ([float(v) for v in line.split()[2:]] for line in sys.argv[1].splitlines())
for a, b, c, d in (first, second):
    assert abs((a * a + b * b + c * c) ** 0.5 - 1) < 1e-3, (a, b, c)
assert max(abs(v) for v in first[:3]) > 0.99, first
assert abs(sum(x * y for x, y in zip(first[:3], second[:3]))) < 0.97, (first, second)
PY
# The hand moved after the release: the planes stayed where the trigger let go.
echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
qv_unseen "$app" view "$project" --controllers "$work/still.txt" >"$work/again.log" 2>&1 || fail "reopen run"
[ "$(grep '^Cut plane: ' "$work/again.log")" = "$planes" ] || fail "reopened: $(grep '^Cut plane' "$work/again.log") not $planes"
plane=$(echo "$planes" | head -1)

# The tool's panel, the tool taken from the toolbar: its cuts tab lists the project's two planes
# (a row each, none for the empty slots). After a radial pick (the next plane) the panel still
# takes the trigger: a click on the first row selects plane 0, and the second row's delete
# button held with the trigger drops plane 1, for good.
qv_place_controllers
tab() { echo "click,right,1,CutplaneTool wait,0.3 click,right,2,UserContentRight,0.75,0.06 wait,0.3"; }
$py "$here/menuaim.py" "$work/placed.log" "$work/list.txt" $(tab) || fail "aiming at the tab"
qv_unseen "$app" view "$project" --menu help --controllers "$work/list.txt" >"$work/list.log" 2>&1 || fail "list run: $(tail -5 "$work/list.log")"
grep -q "menu event: cutsTab" "$work/list.log" || fail "the cuts tab was not clicked"
[ "$(grep -c '^Control 2 item_root_' "$work/list.log")" -eq 2 ] || fail "rows: $(grep '^Control 2 item_' "$work/list.log")"
grep -q '^Control 2 item_root_1 ' "$work/list.log" || fail "no row for plane 1"
# The rows stand where that run left them: aim at them from its placement.
cat "$work/placed.log" <(grep '^Control 2 \(item_root\|delete_item\)_' "$work/list.log") >"$work/rows.log"
$py "$here/menuaim.py" "$work/rows.log" "$work/pick.txt" $(tab) radial,right,0,0,0.1 wait,0.3 click,right,2,item_root_0 wait,0.3 \
    aim,right,2,delete_item_1 press,right,trigger wait,0.8 release,right,trigger wait,0.3 || fail "aiming at the row"
qv_unseen "$app" view "$project" --menu help --controllers "$work/pick.txt" >"$work/pick.log" 2>&1 || fail "pick run: $(tail -5 "$work/pick.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/pick.log" || fail "replay: $(grep 'Controller script' "$work/pick.log")"
grep -q "menu event: select_cut 0" "$work/pick.log" || fail "the row was not clicked after the radial pick"
grep -q "button: delete_item 1" "$work/pick.log" || fail "the delete button was not pressed"
[ "$(grep '^Cut plane: ' "$work/pick.log")" = "$plane" ] || fail "the held delete left: $(grep '^Cut plane' "$work/pick.log")"
qv_unseen "$app" view "$project" --controllers "$work/still.txt" >"$work/deleted.log" 2>&1 || fail "reopen after the delete"
[ "$(grep '^Cut plane: ' "$work/deleted.log")" = "$plane" ] || fail "after the delete, reopened: $(grep '^Cut plane' "$work/deleted.log")"
# The picture of a cut: a bright block (voxels 4..27 in x and y, 2..13 in z of a 32 x 32 x 16
# volume) cut with the hand held level 10 cm above the floor of the tracked space. Where only
# the part the plane takes away projects (through the printed projection), the picture
# changes; where only the kept part does, it stays. Tolerance: the picture's grain (5 pixel
# mean, 12 grey levels), a 4 pixel seam on both sides of each outline, and 90 % of each class
# of pixels.
mkdir -p "$work/block"
QV_TEST_DIR="$here" $py - "$work/block" <<'PY' || fail "block series"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from writeseries import write_plane
for z in range(16):
    plane = [30000 if 2 <= z < 14 and 4 <= x < 28 and 4 <= y < 28 else 0 for y in range(32) for x in range(32)]
    write_plane(os.path.join(sys.argv[1], "block_%04d.tif" % z), 32, 32, plane)
PY
"$app" create-project "$work/block/block_0000.tif" "$work/projects" block >/dev/null || fail "create-project block"
block="$work/projects/block"
shot() {  # NAME: the block's picture as it opens
    "$app" view "$block" --screenshot "$work/$1.png" --print-projection >"$work/$1.log" 2>&1 || fail "$1 run: $(tail -5 "$work/$1.log")"
}
shot uncut
sed 's/^0.8 right pose .*/0.8 right pose 0.0 0.1 -0.4 0 0 -1/; s/^1.3 right pose .*/1.3 right pose 0.0 0.1 -0.4 0 0 -1/' \
    "$work/one.txt" >"$work/level.txt"
qv_unseen "$app" view "$block" --controllers "$work/level.txt" >"$work/level.log" 2>&1 || fail "level cut run: $(tail -5 "$work/level.log")"
[ "$(grep -c '^Cut plane: ' "$work/level.log")" -eq 1 ] || fail "level planes: $(grep '^Cut plane' "$work/level.log")"
shot cut
$py - "$here" "$work/cut.log" "$work/uncut.png" "$work/cut.png" "$(grep '^Cut plane: ' "$work/level.log")" <<'PY' ||
import sys
import numpy as np
from scipy import ndimage
sys.path.insert(0, sys.argv[1])
from pngstats import decode
log = open(sys.argv[2]).read().splitlines()
m = np.array([float(v) for v in [l for l in log if l.startswith("Project to clip:")][-1].split(":")[1].split()]).reshape(4, 4).T
plane = np.array([float(v) for v in sys.argv[5].split()[2:6]])
def grey(path):
    w, h, rows = decode(path)
    return np.array([list(r) for r in rows], dtype=float).reshape(h, w, 3)
before, after = grey(sys.argv[3]), grey(sys.argv[4])
h, w = before.shape[:2]
# The block's voxels, sampled a quarter voxel apart, in the project's model coordinates
# (voxel units about the volume's centre); the plane keeps what it does not face away from.
g = np.mgrid[4:28:0.25, 4:28:0.25, 2:14:0.25].reshape(3, -1).T + 0.125
points = np.c_[g[:, 0] - 16, g[:, 1] - 16, g[:, 2] - 8, np.ones(len(g))]
kept = points @ plane >= 0
def cover(sel):
    c = points[sel] @ m.T
    px = ((c[:, 0] / c[:, 3] + 1) / 2 * w).astype(int)
    py = ((1 - c[:, 1] / c[:, 3]) / 2 * h).astype(int)
    mask = np.zeros((h, w), bool)
    ok = (px >= 0) & (px < w) & (py >= 0) & (py < h)
    mask[py[ok], px[ok]] = True
    return ndimage.binary_closing(mask, iterations=2)
keep, away = cover(kept), cover(~kept)
# The info panels' and hands' texts are near black: left out with their seams.
dark = ndimage.binary_dilation((before.max(2) < 40) | (after.max(2) < 40), iterations=4)
seam = lambda a: ndimage.binary_dilation(a, iterations=4)
lost = ndimage.binary_erosion(away, iterations=4) & ~seam(keep) & ~dark
stay = ndimage.binary_erosion(keep, iterations=4) & ~seam(away) & ~dark
diff = np.abs(ndimage.uniform_filter(after.mean(2), 5) - ndimage.uniform_filter(before.mean(2), 5))
changed, unchanged = (diff[lost] > 12).mean(), (diff[stay] <= 12).mean()
print("cut picture: %d pixels lost, %.3f changed; %d kept, %.3f unchanged" % (lost.sum(), changed, stay.sum(), unchanged))
assert lost.sum() > 1000 and stay.sum() > 1000, (lost.sum(), stay.sum())
assert changed >= 0.9 and unchanged >= 0.9, (changed, unchanged)
PY
    fail "the cut picture is not the predicted one"
echo ok
