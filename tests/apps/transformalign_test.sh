#!/usr/bin/env bash
# Point-pair alignment by hand, over the scripted OpenVR runtime: the stored mesh "shape" stands
# displaced from where it belongs (a known turn and shift T of its coordinates). The right
# hand's transformation panel switches to "surfaces onto the volume"; five pairs are picked
# with the trigger (a vertex of the shown mesh, then where T puts it in the volume); "Align"
# moves the surfaces and "Save surface alignment" bakes the move into the stored mesh. The
# exported mesh holds T of the original vertices, also after the project is opened again, and
# the reopened surfaces stand where the alignment put them with an identity set transform.
# usage: transformalign_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_nothing_seen

qv_sample_project
# Five vertices that fix a similarity (no three on a line, not in one plane), in voxels.
printf 'v 8 8 4\nv 20 9 5\nv 10 22 6\nv 12 12 12\nv 22 20 10\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 5 4\nf 3 4 5\nf 2 3 5\n' \
    >"$work/shape.obj"
out=$("$app" annotations "$project" import mesh "$work/shape.obj" 2>&1) || fail "mesh import: $out"

qv_place_controllers
# The right hand's panel, shown once its tool is taken from the toolbar: where its controls are.
$py "$here/menuaim.py" "$work/placed.log" "$work/menu.txt" click,right,1,transformTool wait,0.3 || fail "aiming"
"$app" view "$project" --menu help --controllers "$work/menu.txt" >"$work/menu.log" 2>&1 ||
    fail "menu run: $(tail -5 "$work/menu.log")"
grep -q "^Control 2 confirm_point_set_button " "$work/menu.log" || fail "no panel: $(grep '^Control 2' "$work/menu.log")"

# The picks: each tip at a point of the room, the hand pointing down (away from the menus).
$py - "$here" "$work" <<'PY' || fail "the script"
import math, subprocess, sys
sys.path.insert(0, sys.argv[1])
import numpy as np
from handaim import Hands
from menuaim import Placement
here, work = sys.argv[1], sys.argv[2]
log = open(work + "/menu.log").read()
placed = Placement(log)
hands = Hands(placed.world)
def matrix(what):
    for line in log.splitlines():
        if line.startswith(what + ":"):
            return np.array([float(v) for v in line.split(":")[1].split()]).reshape(4, 4).T
    raise SystemExit("no " + what)
to_world = matrix("Mesh set to world")
a = math.radians(25)
T = np.array([[math.cos(a), -math.sin(a), 0, 3], [math.sin(a), math.cos(a), 0, 2], [0, 0, 1, 1.5], [0, 0, 0, 1]])
np.save(work + "/T.npy", T)
vertices = [np.array([float(x) for x in l.split()[1:4]] + [1.0]) for l in open(work + "/shape.obj") if l.startswith("v ")]
steps = ["click,right,2,point_checkbox_1", "wait,0.3"]
for v in vertices:
    for point in (to_world @ v, to_world @ T @ v):
        words = hands.pose(point[:3].tolist(), [0.0, -1.0, 0.0]).split()[1:]
        steps += ["pose,right," + ",".join(words), "wait,0.2", "press,right,trigger", "wait,0.1", "release,right,trigger",
                  "wait,0.2"]
steps += ["click,right,2,confirm_point_set_button", "wait,0.3", "click,right,2,save_surface_alignment_button", "wait,0.5"]
subprocess.check_call([sys.executable, here + "/menuaim.py", work + "/menu.log", work + "/picks.txt"] + steps)
PY
# The toolbar click first (the panel shows), then the picks.
cat "$work/menu.txt" >"$work/align.txt"
awk -v s="$(tail -1 "$work/menu.txt" | cut -d' ' -f1)" '{ $1 = sprintf("%.4f", $1 + s + 0.3); print }' "$work/picks.txt" >>"$work/align.txt"
"$app" view "$project" --menu help --controllers "$work/align.txt" >"$work/align.log" 2>&1 ||
    fail "align run: $(tail -5 "$work/align.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/align.log" || fail "align: $(grep 'Controller script' "$work/align.log")"
grep -q "menu event: confirm_point_set" "$work/align.log" || fail "Align was not clicked: $(grep 'menu event' "$work/align.log")"
grep -q "Surface alignment saved into 1 meshes$" "$work/align.log" ||
    fail "not saved: $(grep -i 'alignment\|Transformation tool' "$work/align.log")"
# Aligned, the mode ends (the pairs stay until they are cleared).
grep -q "^Transformation tool right: point-set mode 0, 5 complete pairs, pointer off$" "$work/align.log" ||
    fail "the mode did not end: $(grep '^Transformation tool' "$work/align.log")"

# exported NAME: the stored mesh as `annotations export mesh` writes it, into $work/NAME.
exported() {
    rm -rf "$work/$1" && mkdir -p "$work/$1"
    out=$("$app" annotations "$project" export mesh "$work/$1" 2>&1) || fail "export $1: $out"
}
check() {  # NAME LOG: the export holds T of the vertices; the log's set transform is the identity
    $py - "$work" "$1" "$2" <<'PY' || fail "$1: the stored mesh is not the aligned one"
import glob, sys
import numpy as np
work, name, log = sys.argv[1:4]
T = np.load(work + "/T.npy")
def vertices(path):
    return np.array([[float(x) for x in l.split()[1:4]] for l in open(path) if l.startswith("v ")])
original = vertices(work + "/shape.obj")
files = glob.glob(f"{work}/{name}/shape*")
assert len(files) == 1, files
got = vertices(files[0])
want = (T[:3, :3] @ original.T).T + T[:3, 3]
err = np.abs(got - want).max()
# The tips stand within a tenth of a millimetre; a voxel is 3 cm in the room.
assert err < 0.01, (err, got, want)
for line in open(f"{work}/{log}.log"):
    if line.startswith("Mesh set transform at the end:"):
        assert np.allclose([float(v) for v in line.split(":")[1].split()], np.eye(4).T.ravel(), atol=1e-6), line
print(name, "largest vertex error", err)
PY
}
exported aligned
check aligned align

# Opened again: the surfaces stand where the alignment put them (its room box), with no set
# transform, and the stored mesh is unchanged.
echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/reopen.txt"
"$app" view "$project" --controllers "$work/reopen.txt" >"$work/reopen.log" 2>&1 || fail "reopen run: $(tail -5 "$work/reopen.log")"
exported reopened
check reopened reopen
$py - "$work" <<'PY' || fail "the reopened surfaces stand elsewhere"
import sys
import numpy as np
work = sys.argv[1]
T = np.load(work + "/T.npy")
def line(log, start):
    for l in open(f"{work}/{log}.log"):
        if l.startswith(start):
            return l
    raise SystemExit(f"{log}: no {start}")
to_world = np.array([float(v) for v in line("reopen", "Mesh set to world:").split(":")[1].split()]).reshape(4, 4).T
box = np.array([float(v) for v in line("reopen", "Mesh shape:").split("room box")[1].split()])
original = np.array([[float(x) for x in l.split()[1:4]] + [1.0] for l in open(work + "/shape.obj") if l.startswith("v ")])
moved = (to_world @ T @ original.T).T[:, :3]
assert np.abs(box - np.concatenate([moved.min(axis=0), moved.max(axis=0)])).max() < 1e-3, (box, moved)
PY
echo ok
