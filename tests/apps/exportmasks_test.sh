#!/usr/bin/env bash
# export-masks on a project made from a TIFF stack of an odd size (37 x 23 x 6, so its blocks
# are padded to 40 x 24 x 8) with a different value in every voxel: two balls of mask 1 painted
# with the view's brush around known source voxels, one reaching past the source's far corner,
# come back at exactly those voxels, in slices of the source's size and orientation; the image
# slices equal the source planes.
# usage: exportmasks_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

$py - "$work/source.tif" <<'PY' || fail "the source stack"
import sys
import numpy, tifffile
z, y, x = numpy.mgrid[0:6, 0:23, 0:37]
tifffile.imwrite(sys.argv[1], (1 + x + 40 * y + 1000 * z).astype(numpy.uint16))
PY
out=$("$app" create-project "$work/source.tif" "$work/projects" odd 2>&1) || fail "create-project: $out"
project="$work/projects/odd"
described=$("$app" describe-project "$project" 2>&1) || fail "describe-project: $described"
grep -qx "Extent: 37 x 23 x 6 voxels" <<<"$described" || fail "extent: $described"
read -r bx by bz <<<"$(sed -En 's/^Block size: ([0-9]+) x ([0-9]+) x ([0-9]+) voxels$/\1 \2 \3/p' <<<"$described")"
height=$(sed -En 's/^Pyramid height: ([0-9]+) .*/\1/p' <<<"$described")
[ -n "${bz:-}" ] && [ -n "$height" ] || fail "no block geometry: $described"

# Brush centres on voxel centres: the project's space is centred on the padded block volume.
balls="5 3 1 1.5;35 21 4 2.2"
strokes=$($py - "$balls" "$bx" "$by" "$bz" "$height" <<'PY'
import sys
padded = [int(v) * 2 ** int(sys.argv[5]) for v in sys.argv[2:5]]
assert padded != [37, 23, 6], padded
for ball in sys.argv[1].split(";"):
    x, y, z, r = (float(v) for v in ball.split())
    print("--paint %g,%g,%g,%g" % tuple([c + 0.5 - p / 2 for c, p in zip((x, y, z), padded)] + [r]))
PY
) || fail "brush strokes"
# shellcheck disable=SC2086
out=$("$app" view "$project" $strokes --frames 2 2>&1) || fail "view $strokes: $out"

out=$("$app" export-masks "$project" "$work/masks" 2>&1) || fail "export-masks: $out"
grep -qx "Masks: 37 x 23 x 6" <<<"$out" || fail "export-masks: $out"
$py - "$here" "$work/masks" "$work/source.tif" "$balls" <<'PY' || fail "the exported slices are not the source's"
import os, sys
sys.path.insert(0, sys.argv[1])
import numpy, tifffile
from maskstack import read_images, read_masks
folder = sys.argv[2]
for kind in ("Mask", "Image"):
    names = sorted(os.listdir(os.path.join(folder, kind)))
    assert names == sorted("odd_%s_Z-%d.tiff" % (kind, n) for n in range(1, 7)), names
masks, image, source = read_masks(folder), read_images(folder), tifffile.imread(sys.argv[3])
assert masks.shape == source.shape == (6, 23, 37), (masks.shape, source.shape)
assert masks.dtype == numpy.uint16, masks.dtype
assert numpy.array_equal(image, source), numpy.argwhere(image != source)[:5]
z, y, x = numpy.mgrid[0:6, 0:23, 0:37]
expected = numpy.zeros(source.shape, bool)
for ball in sys.argv[4].split(";"):
    cx, cy, cz, r = (float(v) for v in ball.split())
    expected |= (x - cx) ** 2 + (y - cy) ** 2 + (z - cz) ** 2 <= r * r
wrong = numpy.argwhere((masks == 1) != expected)
assert set(numpy.unique(masks)) == {0, 1}, numpy.unique(masks)
assert len(wrong) == 0, ("voxels [z y x] off", wrong[:8].tolist(), int(expected.sum()), int((masks == 1).sum()))
# The painted voxels carry the source's values: the brush sat over voxel (5, 3, 1) of the source.
assert source[1, 3, 5] == 1 + 5 + 40 * 3 + 1000 and masks[1, 3, 5] == 1
print("%d painted voxels in place" % expected.sum())
PY
echo ok
