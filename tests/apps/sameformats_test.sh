#!/usr/bin/env bash
# One volume written as TIFF, PNG, DICOM, CZI and Imaris by other programs' writers becomes
# five projects that draw the same picture and state the same voxel size and unit (PNG states
# none: its size comes from the command line). A size on the command line overrides the
# file's; a size the scene cannot draw is refused.
# usage: sameformats_test.sh QVISTOR WORK ARCHIVE_FOLDER
set -uo pipefail
app="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
cd "$3"  # the working folder holds the engine's data.kz
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

/usr/bin/python3 "$here/writeformats.py" "$work/in" || fail "writing the files (scripts/install-deps.sh installs the writers)"

# name | reference file | voxel size argument | expected voxel size line
cases=(
    "tiff|$work/in/tiff/stack.tif||Voxel size: 0.5 x 0.5 x 2 mm"
    "png|$work/in/png/plane_00.png|0.5,0.5,2|Voxel size: 0.5 x 0.5 x 2 (no unit stored)"
    "dicom|$work/in/dicom/slice_00.dcm||Voxel size: 0.5 x 0.5 x 2 mm"
    "czi|$work/in/czi/volume.czi||Voxel size: 0.5 x 0.5 x 2 mm"
    "ims|$work/in/ims/volume.ims||Voxel size: 0.5 x 0.5 x 2 mm"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name reference size expected <<< "$entry"
    args=("$reference" "$work/projects" "$name")
    [ -n "$size" ] && args+=("" "$size")
    out=$("$app" create-project "${args[@]}" 2>&1) || fail "$name: create-project: $out"
    described=$("$app" describe-project "$work/projects/$name" 2>&1) || fail "$name: describe-project: $described"
    grep -qx "Extent: 24 x 20 x 6 voxels" <<< "$described" || fail "$name: extent: $described"
    grep -q "^Samples: .*, 1 channel(s)$" <<< "$described" || fail "$name: samples: $described"
    line=$(grep '^Voxel size:' <<< "$described")
    [ "$line" = "$expected" ] || fail "$name: '$line', not '$expected'"
    out=$("$app" render-project "$work/projects/$name" "$work/$name.png" --size 160x120 2>&1) ||
        fail "$name: render-project: $out"
done

# Every picture equals the TIFF project's, pixel for pixel, and shows the volume.
/usr/bin/python3 - "$here" "$work" <<'PY' || exit 1
import sys
sys.path.insert(0, sys.argv[1])
from pngrows import decode
work = sys.argv[2]
_, _, reference = decode(work + "/tiff.png")
lit = sum(1 for row in reference for i in range(0, len(row), 3) if max(row[i:i + 3]) > 40)
if lit < 200:
    sys.exit("FAILED: the TIFF project's picture shows almost nothing (%d pixels)" % lit)
for name in ("png", "dicom", "czi", "ims"):
    _, _, rows = decode(work + "/" + name + ".png")
    differing = sum(1 for a, b in zip(rows, reference) for i in range(len(a)) if a[i] != b[i])
    if differing:
        sys.exit("FAILED: the %s project's picture differs from the TIFF project's in %d bytes" % (name, differing))
PY

# The command line's size replaces the file's; the file's unit stays.
out=$("$app" create-project "$work/in/dicom/slice_00.dcm" "$work/projects" override "" "1,1,3" 2>&1) ||
    fail "override: $out"
grep -qx "Voxel size: 1 x 1 x 3 mm" <<<"$("$app" describe-project "$work/projects/override")" ||
    fail "override: $("$app" describe-project "$work/projects/override")"

# Sizes the scene cannot draw are refused before anything is made.
for size in "1e-20,1e-20,1e-20" "1e-10,1,1" "1,1,1e7" "0.001,0.001,1000"; do
    out=$("$app" create-project "$work/in/tiff/stack.tif" "$work/projects" tiny "" "$size" 2>&1) &&
        fail "accepted voxel size $size: $out"
    grep -q "^Voxel size was not applied; " <<< "$out" || fail "voxel size $size: $out"
    [ -e "$work/projects/tiny" ] && fail "voxel size $size left a project"
done
# An Imaris file opened as a project whose extents make voxels of 1e-20 mm: refused by
# render-project, never an empty picture.
/usr/bin/python3 - "$work" <<'PY' || fail "tiny Imaris file"
import h5py, numpy, shutil, sys
work = sys.argv[1]
shutil.copy(work + "/in/ims/volume.ims", work + "/tiny.ims")
with h5py.File(work + "/tiny.ims", "r+") as f:
    for key, value in (("ExtMax0", "2.4e-19"), ("ExtMax1", "2e-19"), ("ExtMax2", "6e-20")):
        f["DataSetInfo/Image"].attrs[key] = numpy.array(list(value), dtype="S1")
PY
out=$("$app" render-project "$work/tiny.ims" "$work/tiny.png" --size 160x120 2>&1) && fail "tiny voxels drawn: $out"
grep -q "cannot be drawn: its voxel size 1e-20 is outside the drawable range" <<< "$out" || fail "tiny voxels: $out"
[ -e "$work/tiny.png" ] && fail "tiny voxels: a picture was written"
echo "PASSED"
