#!/usr/bin/env bash
# describe-project tells where the coordinates that auto-count (and the exports) print have
# their origin: on a series whose size is no whole number of blocks, its "Image voxel" line
# maps each generated ball's centre (in the image's voxels) onto the point auto-count finds.
# usage: coordinateorigin_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

"$app" generate-sample "$work/series" 100 90 20 --spheres 3 >"$work/balls" || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" padded "" "0.5,0.5,2" >/dev/null ||
    fail "create-project"
"$app" describe-project "$work/projects/padded" >"$work/described" || fail "describe-project"
grep -q "^Origin: the centre of the block grid, .* voxels of padding" "$work/described" ||
    fail "no origin: $(cat "$work/described")"
"$app" auto-count "$work/projects/padded" --threshold 0.1 --sync >"$work/found" 2>&1 ||
    fail "auto-count: $(cat "$work/found")"
/usr/bin/python3 - "$work/described" "$work/balls" "$work/found" <<'PY' || fail "the mapping does not hold"
import re, sys
described, balls, found = (open(p).read() for p in sys.argv[1:])
m = re.search(r"^Image voxel \(i, j, k\): centre at \(i \+ 0\.5 - ([\d.]+), j \+ 0\.5 - ([\d.]+), "
              r"k \+ 0\.5 - ([\d.]+)\) voxels from the origin; times the voxel size", described, re.M)
if not m:
    sys.exit("no mapping line:\n" + described)
offset = [float(v) for v in m.groups()]
size = [0.5, 0.5, 2.0]
if offset == [50.0, 45.0, 10.0]:
    sys.exit("the origin is the image's centre, not the block grid's: %s" % described)
centres = [tuple(map(float, l.split()[2:5])) for l in balls.splitlines() if l.startswith("Ball at")]
points = [tuple(map(float, l.split())) for l in found.splitlines() if l.startswith("  ")]
if len(points) != len(centres):
    sys.exit("found %d points for %d balls" % (len(points), len(centres)))
for c in centres:
    expected = [(c[i] + 0.5 - offset[i]) * size[i] for i in range(3)]
    # Within one voxel, measured in voxels.
    near = min(sum(((p[i] - expected[i]) / size[i]) ** 2 for i in range(3)) ** 0.5 for p in points)
    if near > 1.0:
        sys.exit("ball at %s: nearest point %.2f voxels from %s" % (c, near, expected))
PY
echo "coordinate origin: OK"
