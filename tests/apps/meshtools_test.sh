#!/usr/bin/env bash
# The mesh review and mesh selector tools by hand, over the scripted OpenVR runtime, on a
# generated project with two imported meshes, the octahedron "Alpha" and the box "Beta" (Beta
# tagged "organ" and "cells", reaching out of the volume on x). Review: the right hand takes Mesh Review, starts
# the review from its panel, paints a stroke on the mesh under review (Beta, whose name sorts
# last), grades it Good from the radial menu, paints Alpha and grades it Bad;
# "annotations export mesh-review" holds both with grades, times and markers, and a second
# run that starts the review again loads them once. Selection: the laser picks Beta, whose
# label names it and its tags; "Create Mask" fills region 1's mask with Beta's inside clamped
# to the volume; dragging the "organ" slider stores "tagOpacities::organ" once, at the drag's
# end, and Beta is drawn with that opacity: the screenshot blends it over what lies behind by
# that opacity, against a reference blended from an opaque and a bare picture.
# usage: meshtools_test.sh QVISTOR ARCHIVE_FOLDER WORK MESHTAGS
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$1" "$2" "$3"
meshtags="$4"

"$app" generate-sample "$work/series" 40 40 40 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" tools "" 0.002,0.002,0.002 >/dev/null ||
    fail "create-project"
project="$work/projects/tools"
# The volume spans 0.08 on each axis; Beta's box reaches to 0.10 on x.
$py - "$work" <<'PY'
import sys
faces = [(1, 3, 4), (1, 4, 2), (5, 6, 8), (5, 8, 7), (1, 2, 6), (1, 6, 5), (3, 7, 8), (3, 8, 4), (1, 5, 7), (1, 7, 3), (2, 4, 8), (2, 8, 6)]
lo, hi = (0.05, 0.03, 0.03), (0.10, 0.05, 0.05)
v = [(x, y, z) for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])]
open(sys.argv[1] + "/Beta.obj", "w").write("\n".join(["v %g %g %g" % p for p in v] + ["f %d %d %d" % t for t in faces]) + "\n")
# Alpha: an octahedron of radius 0.01 about (0.02, 0.02, 0.02), a sixth of its box.
c, r = 0.02, 0.01
v = [(c + r, c, c), (c - r, c, c), (c, c + r, c), (c, c - r, c), (c, c, c + r), (c, c, c - r)]
f = [(1, 3, 5), (3, 2, 5), (2, 4, 5), (4, 1, 5), (3, 1, 6), (2, 3, 6), (4, 2, 6), (1, 4, 6)]
open(sys.argv[1] + "/Alpha.obj", "w").write("\n".join(["v %g %g %g" % p for p in v] + ["f %d %d %d" % t for t in f]) + "\n")
PY
for mesh in Alpha Beta; do
    out=$("$app" annotations "$project" import mesh "$work/$mesh.obj" 2>&1) || fail "import $mesh: $out"
done
"$meshtags" "$project" cells organ || fail "the project's tags"
"$meshtags" "$project" --mesh Beta organ cells || fail "Beta's tags"

qv_place_controllers
run() {  # NAME STEP...: a controller run of menuaim steps after the placement run
    local name="$1"; shift
    $py "$here/menuaim.py" "$work/placed.log" "$work/$name.txt" "$@" || fail "aiming $name"
    qv_unseen "$app" view "$project" --menu help --controllers "$work/$name.txt" "${extra[@]}" >"$work/$name.log" 2>&1 ||
        fail "$name run: $(tail -5 "$work/$name.log")"
    grep -q "^Controller script: all .* steps replayed$" "$work/$name.log" || fail "$name replay"
}
line() { grep "^$2" "$work/$1.log" | tail -1; }

# ---- review ---------------------------------------------------------------------------------
# The stroke: the trigger held while the hand, pointing back away from the menus, moves 9 cm
# in steps of 3 (markers are 2.5 cm apart in the scene).
stroke="pose,right,0.10,1.0,-0.35,0,0,1 wait,0.2 press,right,trigger pose,right,0.13,1.0,-0.35,0,0,1 pose,right,0.16,1.0,-0.35,0,0,1 pose,right,0.19,1.0,-0.35,0,0,1 release,right,trigger"
begin="click,right,1,MeshReviewTool wait,0.5 click,right,2,UserContentRight,0.5,0.1 wait,0.5"
extra=()
# shellcheck disable=SC2086
run review $begin $stroke wait,0.3 radial,right,0.1,0,0 wait,0.3 $stroke wait,0.3 radial,right,-0.1,0,0 wait,0.5
grep -q "^Tools: right MeshReviewTool," "$work/review.log" || fail "tool: $(line review Tools)"
[ "$(line review 'Mesh review:')" = "Mesh review: on, under review Alpha" ] || fail "review state: $(line review 'Mesh review:')"
beta=$(line review 'Mesh Beta:'); alpha=$(line review 'Mesh Alpha:')
[[ "$beta" =~ ^"Mesh Beta: grade 1, "([0-9]+)" markers" ]] && [ "${BASH_REMATCH[1]}" -ge 2 ] || fail "Beta: $beta"
betaMarkers=${BASH_REMATCH[1]}
[[ "$alpha" =~ ^"Mesh Alpha: grade 2, "([0-9]+)" markers" ]] && [ "${BASH_REMATCH[1]}" -ge 2 ] || fail "Alpha: $alpha"
alphaMarkers=${BASH_REMATCH[1]}

exported() {  # the review document's summary: label grade markers colours reviewTime>0
    rm -f "$work/review.json"
    "$app" annotations "$project" export mesh-review "$work/review.json" >/dev/null 2>&1 || { echo none; return; }
    $py - "$work/review.json" <<'PY'
import json, sys
for e in sorted(json.load(open(sys.argv[1]))["meshReview"], key=lambda e: e["label"]):
    marks = e.get("pointMarkers") or []
    colours = sorted(set(m["color"] for m in marks))
    assert all("direction_x" not in m for m in marks), "a marker at the tip has no direction"
    print(e["label"], e["grade"], len(marks), colours, "timed" if e["reviewTime"] > 0 else "untimed")
PY
}
want="Alpha Bad $alphaMarkers [0] timed
Beta Good $betaMarkers [0] timed"
[ "$(exported)" = "$want" ] || fail "exported review: $(exported) (wanted $want)"
# Reopened, the review starts again from the stored record: nothing doubles.
run again $begin wait,0.5
[[ "$(line again 'Mesh Beta:')" == "Mesh Beta: grade 1, $betaMarkers markers"* ]] || fail "reloaded: $(line again 'Mesh Beta:')"
[[ "$(line again 'Mesh Alpha:')" == "Mesh Alpha: grade 2, $alphaMarkers markers"* ]] || fail "reloaded: $(line again 'Mesh Alpha:')"
[ "$(exported)" = "$want" ] || fail "exported after reopening: $(exported)"

# ---- selection ------------------------------------------------------------------------------
# A first run takes the tool: its log tells where the meshes and the panel's sliders stand.
extra=()
run selector click,right,1,MeshSelectorTool wait,1.0
grep -q "^Tools: right MeshSelectorTool," "$work/selector.log" || fail "tool: $(line selector Tools)"
grep -q "^Control 2 slider:cells " "$work/selector.log" || fail "no slider of \"cells\": $(grep '^Control 2' "$work/selector.log")"
# The same start, then Alpha and Beta selected and made masks (regions 1 and 2); the "cells"
# slider dragged from its left end to 40 % of its length in three moves.
$py "$here/menuaim.py" "$work/selector.log" "$work/select.txt" click,right,1,MeshSelectorTool wait,1.0 || fail "aiming"
$py - "$here" "$work/selector.log" "$work/select.txt" <<'PY' || fail "select script"
import sys
sys.path.insert(0, sys.argv[1])
from menuaim import Placement, pose
log = open(sys.argv[2]).read()
place = Placement(log)
lines = open(sys.argv[3]).read().splitlines()
t = float(lines[-1].split()[0]) + 0.3
def aim_at(origin, direction):
    global t
    p, d = place.to_tracking(origin, direction)
    lines.append(pose(t, "right", p, d))
    t += 0.2
# Alpha, then Beta: each selected by a trigger click and made a mask ("Create Mask", down),
# with time for the conversion. From above, pointing down: a ray ahead would meet the open menu
# first. The pointer leans 30 degrees ahead of the hand's axis and its tip stands 8 cm along
# that axis: from 22 cm behind the centre the laser meets it.
for name in ("Alpha", "Beta"):
    mesh = [l for l in log.splitlines() if l.startswith("Mesh %s:" % name)][-1]
    centre = [float(v) for v in mesh.split("centre")[1].split()]
    at = [centre[0], centre[1] - 0.22, centre[2] + 0.3]
    aim_at(at, [0.0, 0.0, -1.0])
    lines.append("%.4f right press trigger" % t); lines.append("%.4f right release trigger" % (t + 0.1)); t += 0.4
    lines.append("%.4f right press pad" % t)
    p, d = place.to_tracking([at[0], at[1], at[2] - 0.1], [0.0, 0.0, -1.0])
    lines.append(pose(t + 0.2, "right", p, d)); lines.append("%.4f right release pad" % (t + 0.4)); t += 3.0
for i, fx in enumerate((0.02, 0.15, 0.3, 0.4)):
    gx, gy = place.control_point(2, "slider:cells", fx, 0.5)
    aim_at(*place.aim(2, gx, gy))
    if i == 0:
        lines.append("%.4f right press trigger" % t); t += 0.2
lines.append("%.4f right release trigger" % t); t += 0.5
lines.append("%.4f right pose 0.3 1.0 -0.2 0 0 -1" % t)
open(sys.argv[3], "w").write("\n".join(lines) + "\n")
PY
qv_unseen "$app" view "$project" --menu help --controllers "$work/select.txt" >"$work/select.log" 2>&1 ||
    fail "select run: $(tail -5 "$work/select.log")"
[ "$(line select 'Selected mesh:')" = "Selected mesh: Beta" ] || fail "selection: $(line select 'Selected mesh:')"
label=$(line select 'Selection label:')
[[ "$label" =~ ^"Selection label: "([0-9]+)" x "([0-9]+)" <b>Beta</b><n>organ<n>cells"$ ]] &&
    [ "${BASH_REMATCH[1]}" -gt 50 ] && [ "${BASH_REMATCH[2]}" -gt 50 ] || fail "label: $label"
[ "$(grep -c '^I: Create Mask: mask of Alpha requested' "$work/select.log")" = 1 ] &&
    [ "$(line select 'Create Mask:')" = "Create Mask: mask of Beta requested" ] || fail "mask: $(grep 'Create Mask' "$work/select.log")"
# Each region is its mesh's box within the volume (Beta's 25 x 10 x 10 voxels cut to the 15 x 10
# x 10 inside it), and its mask the mesh's inside: all of Beta's region, a sixth of Alpha's (the
# counted volume is the region's share).
regions=$("$app" describe-project "$project" 2>&1 | grep -A2 '^Regions: 2$')
grep -q "1: (-0.03, -0.03, -0.03) - (-0.01, -0.01, -0.01)" <<<"$regions" &&
    grep -q "2: (0.01, -0.01, -0.01) - (0.04, 0.01, 0.01)" <<<"$regions" || fail "regions: $regions"
volume() {
    "$app" render-project "$project" "$work/region$1.png" --size 320x240 --roi-id "$1" --plot 2 2>&1 |
        sed -n 's/^Mask 1 volume: //p'
}
alphaVolume=$(volume 1); betaVolume=$(volume 2)
$py -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); assert b > 0 and abs(a / b - 1 / 6) < 0.06, (a, b)" \
    "$alphaVolume" "$betaVolume" || fail "mask volumes: Alpha $alphaVolume, Beta $betaVolume"
# The drag: several in-progress events, one stored opacity, which Beta is drawn with.
drags=$(grep -c "menu event: mesh_tag_opacity cells" "$work/select.log")
[ "$(grep -c 'Tag opacity stored: cells' "$work/select.log")" = 1 ] && [ "$drags" -gt 2 ] ||
    fail "drag events $drags, stored: $(grep 'Tag opacity stored' "$work/select.log")"
stored=$(grep 'Tag opacity stored: cells' "$work/select.log" | awk '{print $NF}')
$py -c "import sys; v = float(sys.argv[1]); assert 0.2 < v < 0.6, v" "$stored" || fail "dragged to $stored"
[[ "$(line select 'Mesh Beta:')" == *", opacity $stored, visible,"* ]] || fail "Beta drawn: $(line select 'Mesh Beta:')"
[[ "$(line select 'Mesh Alpha:')" == *"opacity 1.000,"* ]] || fail "Alpha has no tag: $(line select 'Mesh Alpha:')"
# Reopened, the stored tag opacity comes back.
run reopened wait,0.5
[ "$(line reopened 'Tag opacity: cells')" = "Tag opacity: cells $stored" ] || fail "reopened: $(line reopened 'Tag opacity:')"

# ---- the dragged opacity on the screen ----------------------------------------------------
# Pictures of the same view with Beta at the dragged opacity, opaque ("cells" at 1) and gone
# ("cells" at 0). With back faces off each pixel holds one layer of the mesh. Over Beta's end
# face at x = 0.10, outside the volume (nothing of it lies in front), the blended picture must
# be the opaque one laid over the bare one with the stored opacity, blended in linear light as
# the sRGB frame buffer does: within 4 levels per channel, 1.5 on average, and the opacity that
# best explains the picture within 0.03 of the stored one.
sed -i 's/name="renderMeshBackFaces" value="True"/name="renderMeshBackFaces" value="False"/' \
    "$QVISTOR_HOME/LocalAppData/Qvistor/config.xml" || fail "back faces off"
shot() {
    "$app" view "$project" --screenshot "$work/$1.png" --print-projection 2>&1 | sed -n 's/^Project to clip: //p'
}
projection=$(shot blended)
"$meshtags" "$project" --opacity cells 1 && [ "$(shot opaque)" = "$projection" ] || fail "opaque picture"
"$meshtags" "$project" --opacity cells 0 && [ "$(shot bare)" = "$projection" ] || fail "bare picture"
[ -n "$projection" ] || fail "no projection printed"
$py - "$work" "$stored" $projection <<'PY' || fail "Beta's blending"
import os, sys
import numpy as np
from scipy.spatial import ConvexHull
from skimage.draw import polygon
from skimage.io import imread
from skimage.morphology import binary_erosion, disk

def picture(name):
    return imread(os.path.join(sys.argv[1], name + ".png"))[..., :3].astype(float)

blended, opaque, bare = (picture(n) for n in ("blended", "opaque", "bare"))
v = float(sys.argv[2])
m = np.array([float(x) for x in sys.argv[3:19]]).reshape(4, 4).T
h, w = bare.shape[:2]
# The project is centred on the volume, whose corner is the meshes' origin (the regions above).
corners = []
for y in (0.03, 0.05):
    for z in (0.03, 0.05):
        c = m @ np.array([0.10 - 0.04, y - 0.04, z - 0.04, 1.0])
        corners.append(((c[0] / c[3] + 1) * w / 2, (1 - c[1] / c[3]) * h / 2))
corners = np.array(corners)
hull = corners[ConvexHull(corners).vertices]
face = np.zeros((h, w), bool)
face[polygon(hull[:, 1], hull[:, 0], (h, w))] = True
face = binary_erosion(face, disk(3))  # off the edges, where neighbours bleed in
def linear(c):
    c = c / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
def srgb(l):
    return 255.0 * np.where(l <= 0.0031308, l * 12.92, 1.055 * np.power(l, 1 / 2.4) - 0.055)
reference = srgb(v * linear(opaque) + (1 - v) * linear(bare))
error = np.abs(blended - reference)[face]
contrast = np.abs(opaque - bare)[face].mean()
d = (linear(opaque) - linear(bare))[face].ravel()
fitted = float((d * (linear(blended) - linear(bare))[face].ravel()).sum() / (d * d).sum())
print("face pixels %d, contrast %.1f, error mean %.2f max %.2f, opacity %.3f fitted %.3f"
      % (face.sum(), contrast, error.mean(), error.max(), v, fitted))
assert face.sum() > 200 and contrast > 15, "Beta's end face is not on the picture"
assert error.mean() < 1.5 and error.max() < 4 and abs(fitted - v) < 0.03, "not blended with the stored opacity"
PY
echo ok
