#!/usr/bin/env bash
# The skeleton tracing tool by hand, over the scripted OpenVR runtime, in a dark 64^3 volume
# crossed by a bright tube along x (radius 3 voxels, its axis at y = z = 0 of the centred
# project frame). The right hand takes the tool from the toolbar and, with the intensity snap
# on (the panel's assisted tab), clicks three times 3 cm short of the tube's axis along its
# pointer: three vertices linked in a chain, each snapped onto the axis. Then it holds the
# trigger on the chain's end for 1.5 s and drags it 6 cm up, places a lone vertex and deletes
# it with the grip held, retypes the middle vertex (the manual tab's retyping box and type 3)
# and drags a Sholl spacing of 20 from the first vertex, then switches the linking on: the
# helper graph of 60 generated counting points is announced with the pairs counted here.
# "annotations export swc" gives the
# chain and its types; the snapped vertices lie within a voxel of the axis; the Sholl report
# is written; the project's picture shows the skeleton where a CPU caster of the exported
# capsules puts it.
# usage: swctool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
# The tube: radius 3 voxels about y = z = 32 (the centred frame's axis).
qv_volume_project tube 64 64 64 "30000 if (y + 0.5 - 32) ** 2 + (z + 0.5 - 32) ** 2 <= 9 else 0"
render() {  # PICTURE -> prints the projection; what the render said is kept beside the picture
    "$app" render-project "$project" "$1" --size 320x320 --frame 0 >"$1.log" 2>&1 || fail "render-project: $(cat "$1.log")"
    sed -n 's/^Project to clip: //p' "$1.log"
}
# Helper nodes for the linking: counting points scattered beside the tube; the helper graph
# (radius 15) links every pair closer than that, both ways.
$py - "$work/points.csv" <<'PY' || fail "points"
import random, sys
random.seed(4)
with open(sys.argv[1], "w") as f:
    f.write("color,x,y,z\n")
    for _ in range(60):
        f.write("Red,%.3f,%.3f,%.3f\n" % (random.uniform(-28, 28), random.uniform(8, 28), random.uniform(-28, -8)))
PY
out=$("$app" annotations "$project" import counts-csv "$work/points.csv") || fail "import points: $out"
expected=$($py - "$work/points.csv" <<'PY'
import sys
p = [[float(v) for v in l.split(",")[1:]] for l in open(sys.argv[1]).read().splitlines()[1:]]
pairs = sum(1 for i in range(len(p)) for j in range(i + 1, len(p)) if sum((a - b) ** 2 for a, b in zip(p[i], p[j])) <= 225)
print("Calculation complete. Found %d connections between %d nodes." % (2 * pairs, len(p)))
PY
)
render "$work/without.png" >/dev/null
qv_place_controllers
# Where the hand must be (tracking space, pointing along 0 0 -1) for its tip to stand at a
# project point P less D metres along the pointer: from the placement run's project matrix,
# hand frame and pointer (world and tip offset are rigid).
hand_at() {  # PX PY PZ D -> "x y z"
    $py - "$work/placed.log" "$@" <<'PY'
import re, sys
log = open(sys.argv[1]).read()
def nums(name):
    return [float(v) for v in re.search(name + r": (.*)", log).group(1).split()[:16]]
M = nums("Project model matrix at the end")
H = nums("Right hand frame at the end")
ptr = re.search(r"Right pointer at the end: (\S+) (\S+) (\S+) towards (\S+) (\S+) (\S+)", log)
tip, towards = [float(ptr.group(i)) for i in (1, 2, 3)], [float(ptr.group(i)) for i in (4, 5, 6)]
p, d = [float(v) for v in sys.argv[2:5]], float(sys.argv[5])
scene = [sum(M[c * 4 + r] * (p + [1.0])[c] for c in range(4)) for r in range(3)]
target = [scene[i] - d * towards[i] for i in range(3)]
hand_scene = [target[i] - (tip[i] - H[12 + i]) for i in range(3)]
# Tracking to scene: the rotation of the hand frame's columns (x stays, z goes to y, y to z)
# plus the offset; the placement hand stood at 0.2 1.2 -0.3.
w = re.search(r"World at the end: angle (\S+) offset (\S+) (\S+) (\S+)", log)
assert abs(float(w.group(1))) < 1e-6, "the world is turned"
off = [float(w.group(i)) for i in (2, 3, 4)]
# scene = (x, -z, y) + offset
x, y, z = hand_scene[0] - off[0], hand_scene[2] - off[2], -(hand_scene[1] - off[1])
print("%.5f %.5f %.5f" % (x, y, z))
PY
}
# The tracking-to-scene map assumed above, checked on the placement hand.
check=$(hand_at 0 0 0 0) || fail "placement: $(tail -5 "$work/placed.log")"

# The tool from the toolbar; on its panel the assisted tab (the right half of the header row)
# and there the snap's box.
$py "$here/menuaim.py" "$work/placed.log" "$work/script.txt" click,right,1,SWCTool wait,0.3 \
    click,right,2,UserContentRight,0.75,0.06 wait,0.2 click,right,2,UserContentRight,0.07,0.498 wait,0.2 || fail "aiming"
t=$(tail -1 "$work/script.txt" | cut -d' ' -f1)
step() { t=$($py -c "print('%.3f' % ($t + ${2:-0.1}))"); echo "$t right $1" >>"$work/script.txt"; }
for x in -16 0 16; do
    read -r hx hy hz <<<"$(hand_at "$x" 0 0 0.03)"
    step "pose $hx $hy $hz 0 0 -1"; step "pose $hx $hy $hz 0 0 -1"
    step "press trigger"; step "release trigger" 0.3
done
# On the chain's end: a press there links nothing (it is the current vertex); held 1.5 s it
# drags the vertex 6 cm up (the scene's z, the project's z).
read -r hx hy hz <<<"$(hand_at 16 0 0 0)"
step "pose $hx $hy $hz 0 0 -1"; step "pose $hx $hy $hz 0 0 -1"; step "press trigger"
for k in $(seq 1 15); do step "pose $hx $hy $hz 0 0 -1"; done
for k in 1 2 3 4 5 6; do step "pose $hx $($py -c "print($hy + 0.01 * $k)") $hz 0 0 -1"; done
step "release trigger" 0.3
# A lone vertex above the tube (in the dark the snap keeps the patch centre, 2.5 cm ahead of
# the tip), then the grip held and the trigger on it delete it.
read -r hx hy hz <<<"$(hand_at 0 0 20 0.025)"
step "pose $hx $hy $hz 0 0 -1"; step "pose $hx $hy $hz 0 0 -1"; step "press trigger"; step "release trigger" 0.3
read -r hx hy hz <<<"$(hand_at 0 0 20 0)"
step "pose $hx $hy $hz 0 0 -1"; step "press grip"; step "press trigger" 0.3; step "release trigger"; step "release grip" 0.3
# On the panel's manual tab: retyping on, a type from the lower half of the list; the trigger
# held on the middle vertex retypes it.
menu() {  # FX FY: a click on the hand's panel
    $py "$here/menuaim.py" "$work/placed.log" "$work/menu.txt" click,right,2,UserContentRight,$1,$2 || fail "aiming at $*"
    local base=$t line
    while read -r line; do
        [ -n "$line" ] || continue
        t=$($py -c "print('%.3f' % ($base + ${line%% *}))")
        echo "$t ${line#* }" >>"$work/script.txt"
    done <"$work/menu.txt"
    t=$($py -c "print('%.3f' % ($t + 0.2))")
}
menu 0.25 0.06; menu 0.07 0.2432; menu 0.1 0.83
read -r hx hy hz <<<"$(hand_at 0 0 0 0)"
step "pose $hx $hy $hz 0 0 -1"; step "pose $hx $hy $hz 0 0 -1"; step "press trigger" 0.3; step "release trigger" 0.3
# The Sholl box, the origin picked on the first vertex and the spacing dragged out to 20 units.
menu 0.07 0.3136
read -r hx hy hz <<<"$(hand_at -16 0 0 0)"
step "pose $hx $hy $hz 0 0 -1"; step "pose $hx $hy $hz 0 0 -1"; step "press trigger"
for x in -12 -8 -4 0 4; do read -r hx hy hz <<<"$(hand_at "$x" 0 0 0)"; step "pose $hx $hy $hz 0 0 -1"; done
step "release trigger" 0.5
# The assisted tab's linking box: the helper graph is calculated on the tool's thread.
menu 0.75 0.06; menu 0.07 0.1728
t=$($py -c "print('%.3f' % ($t + 1.0))")
read -r hx hy hz <<<"$(hand_at 0 20 0 0.1)"
step "pose $hx $hy $hz 0 0 -1" 0.5
qv_unseen "$app" view "$project" --menu help --controllers "$work/script.txt" >"$work/trace.log" 2>&1 ||
    fail "tracing run: $(tail -5 "$work/trace.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/trace.log" || fail "replay: $(grep 'Controller script' "$work/trace.log")"
grep -q "^Tools: right SWCTool," "$work/trace.log" || fail "tool: $(grep '^Tools' "$work/trace.log")"
grep -q "Tool SWCTool (right hand) menu event: assisted_tracing" "$work/trace.log" ||
    fail "the snap was not switched on: $(grep 'menu event' "$work/trace.log")"
grep '^Skeleton tool: ' "$work/trace.log" || fail "no skeleton tool state"
state=$(grep '^Skeleton tool: ' "$work/trace.log")
type=$(sed -n 's/^Skeleton tool: mode 8, type \([1-4]\), .*, Sholl spacing 20$/\1/p' <<<"$state")
[ -n "$type" ] || fail "not in the linking mode with a type chosen and the Sholl spacing 20: $state"
grep -q "^I: $expected\$" "$work/trace.log" ||
    fail "expected \"$expected\": $(grep 'Calculation complete' "$work/trace.log")"
[ -n "$(find "$QVISTOR_HOME" -name 'sholl_*.csv')" ] || fail "no Sholl report: $(find "$QVISTOR_HOME" -name 'sholl_*')"

mkdir -p "$work/out"
out=$("$app" annotations "$project" export swc "$work/out/traced.swc" 2>&1) || fail "export: $out"
[ "$out" = "Exported 3 skeleton nodes to $work/out/traced00000.swc" ] || fail "export text: $out"
cat "$work/out/traced00000.swc"
# A chain of three of type 0 (the first of "swcTypes"), each within a voxel of the tube's axis
# and about 16 voxels from the next.
$py - "$work/out/traced00000.swc" "$type" <<'PY' || fail "traced skeleton"
import sys
rows = [[float(v) for v in line.split()] for line in open(sys.argv[1]) if line.strip() and not line.startswith("#")]
assert len(rows) == 3, rows
assert sorted(int(r[6]) for r in rows) == [-1, 1, 2], rows
# The middle vertex retyped to the chosen type, the ends of type 0 (the first of "swcTypes").
chosen = int(sys.argv[2])
assert sorted(int(r[1]) for r in rows) == sorted([0, 0, chosen]), rows
assert int(min(rows, key=lambda r: abs(r[2]))[1]) == chosen, rows
rows.sort(key=lambda r: r[2])
assert abs(rows[1][2] - rows[0][2] - 16) < 1.5, rows
for r in rows[:2]:
    off = ((r[3] + 0.5) ** 2 + (r[4] + 0.5) ** 2) ** 0.5, (r[3] ** 2 + r[4] ** 2) ** 0.5
    assert min(off) <= 1.0, ("off the axis", r)
# The dragged end: 6 cm (3.84 voxels) above where the snap put it, within half a voxel.
end = rows[2]
assert abs(end[2] - 16) < 1.0 and abs(end[4] - (rows[1][4] + 3.84)) < 0.5, ("not dragged up", end)
PY
# The traced skeleton in the project's picture where the CPU casts its capsules (the exported
# vertices and radii): the picture with it against the one before the tracing.
projection=$(render "$work/with.png")
[ -n "$projection" ] || fail "no projection printed"
QV_TEST_DIR="$here" $py - "$work/with.png" "$work/without.png" "$work/out/traced00000.swc" $projection <<'PY' ||
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from capsules import compare
rows = [[float(v) for v in line.split()] for line in open(sys.argv[3]) if line.strip() and not line.startswith("#")]
nodes = {int(r[0]): ((r[2], r[3], r[4]), r[5]) for r in rows}
edges = [(int(r[0]), int(r[6])) for r in rows if int(r[6]) != -1]
import numpy as np
def in_tube(o, d):
    # Whether the ray passes through the bright tube (radius 3 about the x axis, with half a
    # voxel to spare), which hides the skeleton's part inside it.
    o2, d2 = np.array([o[1], o[2]]), np.array([d[1], d[2]])
    a, b, c = d2 @ d2, 2 * o2 @ d2, o2 @ o2 - 3.5 ** 2
    return a > 1e-12 and b * b - 4 * a * c >= 0 or c <= 0
covered, stray, predicted, changed = compare(sys.argv[1], sys.argv[2], sys.argv[4:20], nodes, edges, hidden=in_tube)
print("predicted %d px, changed %d px: %.1f %% of the prediction covered, %.1f %% of the changes outside it"
      % (predicted, changed, 100 * covered, 100 * stray))
assert predicted > 25, "the skeleton should cover a visible area outside the tube"
assert covered >= 0.9 and stray <= 0.1, "the drawn skeleton differs from the CPU's capsules"
PY
    fail "pictures; the renders said: $(cat "$work/without.png.log" "$work/with.png.log")"
echo ok
