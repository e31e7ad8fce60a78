#!/usr/bin/env bash
# qvistor create-meshes on a generated label volume (balls of labels 3 and 7): one mesh per
# label by intensity, numbered components, the triangle counts against scikit-image's marching
# cubes when it is installed, the meshes exported as OBJ and imported again with the other
# formats, a painted mask's closed mesh, and bad requests refused.
# usage: createmeshes_test.sh QVISTOR WORK ARCHIVE_FOLDER SOURCE_FOLDER MAKESTEP
set -uo pipefail
app="$1"
work="$2"
src="$4"
makestep="$5"  # writes STEP fixtures with OpenCASCADE and prints its triangle count
cd "$3"  # the working folder holds the engine's data.kz
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

n=40
/usr/bin/python3 "$src/writeseries.py" labels "$work/series" "$n" || fail "write series"
"$app" create-project "$work/series/label_0000.tif" "$work/projects" labels >/dev/null || fail "create project"
project="$work/projects/labels"

out=$("$app" create-meshes "$project" --by-intensity 2>&1) || fail "create-meshes --by-intensity: $out"
echo "$out" > "$work/intensity.txt"
grep -q "^Created 2 meshes" <<<"$out" || fail "two meshes: $out"
grep -q "^  labels_.*_3\.obj [0-9]* vertices [0-9]* triangles$" <<<"$out" || fail "label 3: $out"
grep -q "^  labels_.*_7\.obj [0-9]* vertices [0-9]* triangles$" <<<"$out" || fail "label 7: $out"

# Triangle counts against scikit-image's marching cubes of each label's mask (within 2 %).
if /usr/bin/python3 -c "import skimage" 2>/dev/null; then
    /usr/bin/python3 - "$work/intensity.txt" "$n" <<'PY' || exit 1
import sys
import numpy as np
from skimage.measure import marching_cubes
text, n = open(sys.argv[1]).read(), int(sys.argv[2])
balls = [((0.3 * n, 0.35 * n, 0.4 * n), 3), ((0.7 * n, 0.6 * n, 0.55 * n), 7)]
z, y, x = np.mgrid[0:n, 0:n, 0:n] + 0.5
volume = np.zeros((n, n, n), np.uint16)
for (cx, cy, cz), label in balls:
    volume[(x - cx) ** 2 + (y - cy) ** 2 + (z - cz) ** 2 <= (0.2 * n) ** 2] = label
for line in text.splitlines():
    if not line.startswith("  labels_"):
        continue
    name, _, _, triangles, _ = line.split()
    label = int(name.rsplit("_", 1)[1].split(".")[0])
    mask = np.pad((volume == label).astype(np.float32), 1)
    _, faces, _, _ = marching_cubes(mask, 0.5)
    if abs(int(triangles) - len(faces)) > 0.02 * len(faces):
        sys.exit("label %d: %s triangles, scikit-image %d" % (label, triangles, len(faces)))
    print("label %d: %s triangles, scikit-image %d" % (label, triangles, len(faces)))
PY
fi

# Components: the two balls as meshes 0 and 1.
out=$("$app" create-meshes "$project" --by-intensity --components 2>&1) || fail "create-meshes --components: $out"
grep -q "^Created 2 meshes" <<<"$out" || fail "two components: $out"
grep -q "_0\.obj " <<<"$out" || fail "component 0: $out"
grep -q "_1\.obj " <<<"$out" || fail "component 1: $out"

# A region that holds part of the first ball and none of the second.
out=$("$app" create-meshes "$project" --by-intensity --roi 0,0,0,0.45,1,1 2>&1) || fail "create-meshes --roi: $out"
grep -q "^Created 1 meshes" <<<"$out" || fail "one mesh in the region: $out"
grep -q "_3\.obj " <<<"$out" || fail "the region's mesh is label 3: $out"

# Export every stored mesh as OBJ into a folder; each file has v and f lines only.
mkdir -p "$work/export"
out=$("$app" annotations "$project" export mesh "$work/export" 2>&1) || fail "export mesh: $out"
grep -q "^Exported 5 meshes" <<<"$out" || fail "export text: $out"
[ "$(ls "$work/export" | wc -l)" = 5 ] || fail "five OBJ files: $(ls "$work/export")"
for f in "$work/export"/*.obj; do
    grep -qv "^[vf] " "$f" && fail "$f holds other lines"
done

# Import the generated files of every format; the counts are those the files hold.
/usr/bin/python3 "$src/meshfiles.py" "$work/files" 4 || fail "mesh files"
# Meshes are named after the file's stem: one stem per format.
for ext in obj glb ng fbx; do cp "$work/files/grid.$ext" "$work/files/grid_$ext.$ext"; done
out=$("$app" annotations "$project" import mesh "$work/files/grid_obj.obj" "$work/files/grid_glb.glb" \
      "$work/files/grid_ng.ng" "$work/files/grid_fbx.fbx" 2>&1) || fail "import mesh: $out"
grep -q "^Imported 9 meshes" <<<"$out" || fail "import text: $out"
mkdir -p "$work/again"
"$app" annotations "$project" export mesh "$work/again" >/dev/null 2>&1 || fail "export the imports"
while read -r file vertices triangles; do
    stem="grid_${file#grid.}"
    [ "$(grep -c '^v ' "$work/again/$stem")" = "$vertices" ] || fail "$file: vertices of $stem"
    [ "$(grep -c '^f ' "$work/again/$stem")" = "$triangles" ] || fail "$file: triangles of $stem"
    # assimp's own count, where it reads the format.
    if command -v assimp >/dev/null && [ "$file" != grid.ng ]; then
        reported=$(assimp info "$work/files/$file" 2>/dev/null | awk '/^Vertices:/ {v=$2} /^Faces:/ {f=$2} END {print v, f}')
        [ "$reported" = "$vertices $triangles" ] || fail "$file: assimp says $reported, we store $vertices $triangles"
    fi
done < "$work/files/grid.expected"

# A STEP box placed away from the origin: OpenCASCADE's triangles, each with its own corners.
triangles=$("$makestep" box "$work/files/box.step") || fail "write the STEP box"
out=$("$app" annotations "$project" import mesh "$work/files/box.step" 2>&1) || fail "import STEP: $out"
grep -q "^Imported 10 meshes" <<< "$out" || fail "STEP import text: $out"
mkdir -p "$work/step"
"$app" annotations "$project" export mesh "$work/step" >/dev/null 2>&1 || fail "export the STEP box"
[ "$(grep -c '^f ' "$work/step/box")" = "$triangles" ] || fail "box: not $triangles triangles"
[ "$(grep -c '^v ' "$work/step/box")" = "$((3 * triangles))" ] || fail "box: not $((3 * triangles)) vertices"
awk '/^v / && ($2 < 100 || $2 > 110 || $3 < -50 || $3 > -30 || $4 < 7 || $4 > 37) {bad = 1} END {exit bad}' \
    "$work/step/box" || fail "box: a corner outside the placed box"

# --roi counts in the volume, not in the blocks padded past it: a volume of depth 38 (blocks
# of 40) cut at half its depth ends at z = 19.
mkdir -p "$work/deep"
QV_TEST_DIR="$src" /usr/bin/python3 - "$work/deep" <<'PY' || fail "deep series"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from writeseries import write_plane
for z in range(38):
    write_plane(os.path.join(sys.argv[1], "deep_%04d.tif" % z), 40, 40, [5] * (40 * 40))
PY
"$app" create-project "$work/deep/deep_0000.tif" "$work/projects" deep >/dev/null || fail "deep project"
out=$("$app" create-meshes "$work/projects/deep" --by-intensity --roi 0,0,0,1,1,0.5 2>&1) || fail "create-meshes --roi: $out"
mkdir -p "$work/half"
"$app" annotations "$work/projects/deep" export mesh "$work/half" >/dev/null 2>&1 || fail "export the half"
top=$(awk '/^v / && (top == "" || $4 > top) {top = $4} END {print top}' "$work/half"/*)
awk -v t="$top" 'BEGIN {exit !(t >= 18.5 && t <= 19.5)}' || fail "the half of a depth of 38 ends at z = $top"

# The command's default mode: meshes of the masks painted in the view. A ball painted inside a
# uniform volume becomes one closed mesh; a region beside it finds none and says so plainly
# (the reason is taken before the project closes).
mkdir -p "$work/flat"
QV_TEST_DIR="$src" /usr/bin/python3 - "$work/flat" <<'PY' || fail "flat series"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from writeseries import write_plane
for z in range(32):
    write_plane(os.path.join(sys.argv[1], "flat_%04d.tif" % z), 32, 32, [30000] * (32 * 32))
PY
"$app" create-project "$work/flat/flat_0000.tif" "$work/projects" flat "" 1,1,1 >/dev/null || fail "flat project"
flat="$work/projects/flat"
out=$("$app" view "$flat" --paint 0,0,0,6 --screenshot "$work/painted.png" 2>&1) || fail "view --paint: $out"
out=$("$app" create-meshes "$flat" 2>&1) || fail "create-meshes of the painted mask: $out"
grep -q "^Created 1 meshes" <<<"$out" || fail "one mesh of the painted ball: $out"
mkdir -p "$work/painted"
"$app" annotations "$flat" export mesh "$work/painted" >/dev/null 2>&1 || fail "export the painted ball"
closed=$(/usr/bin/python3 "$src/objclosed.py" "$work/painted"/*) || fail "the painted ball's mesh: $closed"
"$app" create-meshes "$flat" --roi 0,0,0,0.2,0.2,0.2 >/dev/null 2>"$work/err.txt"
[ $? -eq 1 ] || fail "a region without paint made a mesh"
[ "$(cat "$work/err.txt")" = "qvistor: No mesh was found." ] || fail "the reason: $(od -c "$work/err.txt" | head -5)"

# Bad requests change nothing.
expect_failure() {
    local what="$1"; shift
    "$app" "$@" >/dev/null 2>&1 && fail "$what was accepted"
    return 0
}
expect_failure "a region outside 0..1" create-meshes "$project" --roi 0,0,0,2,1,1
expect_failure "an empty region" create-meshes "$project" --roi 0.5,0,0,0.5,1,1
expect_failure "an unknown option" create-meshes "$project" --fast
expect_failure "a missing project" create-meshes "$work/none"
for passes in -1 101 x ""; do
    expect_failure "--smooth '$passes'" create-meshes "$project" --smooth "$passes"
done
echo "garbage" > "$work/bad.glb"
expect_failure "a damaged GLB" annotations "$project" import mesh "$work/bad.glb"
echo "ISO-10303-21;" > "$work/bad.step"
expect_failure "a damaged STEP file" annotations "$project" import mesh "$work/bad.step"
# Simplified meshes of the same labels: fewer triangles than as marched; smoothing passes keep
# the surface's counts.
triangles() { grep "_$2\.obj " <<<"$1" | awk '{ print $4 }'; }
marched="$(cat "$work/intensity.txt")"
out=$("$app" create-meshes "$project" --by-intensity --simplify 2>&1) || fail "create-meshes --simplify: $out"
for label in 3 7; do
    [ "$(triangles "$out" $label)" -lt "$(triangles "$marched" $label)" ] ||
        fail "label $label not simplified: $(triangles "$out" $label) of $(triangles "$marched" $label) triangles"
done
out=$("$app" create-meshes "$project" --by-intensity --smooth 3 2>&1) || fail "create-meshes --smooth: $out"
for label in 3 7; do
    [ "$(triangles "$out" $label)" = "$(triangles "$marched" $label)" ] || fail "smoothing changed label $label's triangles"
done
echo OK
