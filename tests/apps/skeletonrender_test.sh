#!/usr/bin/env bash
# Skeletons in the off-screen render: `render-project --frame 0` of a black volume with a
# stored skeleton (two branches of tapering cylinders) changes the pixels a CPU ray caster of
# the same capsules (the nodes' radii in the project's units) predicts through the printed
# project-to-clip matrix: at least 90 % of the
# predicted pixels changed, and at most 10 % of the changed pixels lie more than one pixel
# away from a predicted one.
# usage: skeletonrender_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$1"
cd "$2"  # the working folder holds data.kz
work="$3"
rm -rf "$work"
mkdir -p "$work/series"
fail() { echo "FAILED: $*" >&2; exit 1; }  # on stderr: also from within a render whose output is taken

# A black volume of 32 x 32 x 32 voxels of 1 unit: only the skeleton can light a pixel.
/usr/bin/python3 - "$work/series/black.tif" <<'PY' || fail "volume"
import struct, sys
w = h = pages = 32
out = bytearray(b"II*\x00" + struct.pack("<I", 0))
offsets = []
for p in range(pages):
    data = bytes(2 * w * h)
    data_at = len(out)
    out += data
    offsets.append(len(out))
    tags = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, 16), (259, 3, 1, 1), (262, 3, 1, 1),
            (273, 4, 1, data_at), (277, 3, 1, 1), (278, 4, 1, h), (279, 4, 1, len(data)), (339, 3, 1, 1)]
    out += struct.pack("<H", len(tags))
    for tag, kind, count, value in tags:
        out += struct.pack("<HHI", tag, kind, count) + (struct.pack("<H", value) + b"\0\0" if kind == 3 else struct.pack("<I", value))
    out += struct.pack("<I", 0)
struct.pack_into("<I", out, 4, offsets[0])
for a, b in zip(offsets, offsets[1:]):
    struct.pack_into("<I", out, a + 2 + 12 * 10, b)
open(sys.argv[1], "wb").write(out)
PY
out=$("$app" create-project "$work/series/black.tif" "$work/projects" skel "" 1,1,1 2>&1) || fail "create-project: $out"
project="$work/projects/skel"

render() {  # PICTURE -> prints the projection; what the render said is kept beside the picture
    "$app" render-project "$project" "$1" --size 320x320 --frame 0 >"$1.log" 2>&1 || fail "render-project: $(cat "$1.log")"
    sed -n 's/^Project to clip: //p' "$1.log"
}
render "$work/without.png" >/dev/null
# A root with two branches, radii tapering from 2 to 1 (physical units, centred origin).
printf '1 3 -10 0 0 2 -1\n2 3 0 0 0 2 1\n3 3 8 4 8 1 2\n4 3 8 -4 -8 1.5 2\n' > "$work/tree.swc"
"$app" annotations "$project" import swc "$work/tree.swc" >"$work/import.log" 2>&1 ||
    fail "import swc: $(cat "$work/import.log")"
projection=$(render "$work/with.png")
[ -n "$projection" ] || fail "no projection printed"

QV_TEST_DIR="$here" /usr/bin/python3 - "$work/with.png" "$work/without.png" $projection <<'PY' || fail "pictures; the renders said:
$(cat "$work/without.png.log" "$work/with.png.log")"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from capsules import compare
nodes = {1: ((-10, 0, 0), 2.0), 2: ((0, 0, 0), 2.0), 3: ((8, 4, 8), 1.0), 4: ((8, -4, -8), 1.5)}
edges = [(1, 2), (2, 3), (2, 4)]
covered, stray, predicted, changed = compare(sys.argv[1], sys.argv[2], sys.argv[3:19], nodes, edges)
print("predicted %d px, changed %d px: %.1f %% of the prediction covered, %.1f %% of the changes outside it"
      % (predicted, changed, 100 * covered, 100 * stray))
assert predicted > 200, "the skeleton should cover a visible area"
assert covered >= 0.9 and stray <= 0.1, "the drawn skeleton differs from the CPU's capsules"
PY
echo "skeleton render: ok"
