#!/usr/bin/env bash
# qvistor render-project draws a converted project into a PNG that shows the volume in the
# middle and background at the corners; bad input fails with a message and writes nothing.
# usage: renderproject_test.sh QVISTOR WORK ARCHIVE_FOLDER
set -uo pipefail
app="$1"
work="$2"
cd "$3"  # the working folder holds the engine's data.kz
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

"$app" generate-sample "$work/series" 64 64 32 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"

for render in "Emission Absorption" "Maximum Intensity"; do
    out=$("$app" render-project "$work/projects/sample" "$work/view.png" --size 200x150 --render "$render" 2>&1) ||
        fail "render-project $render: $out"
    [ "$out" = "Wrote $work/view.png (200 x 150)" ] || fail "text: $out"
    # Decode the PNG with the standard library alone and look at the centre and the corners.
    /usr/bin/python3 - "$work/view.png" <<'PY' || fail "picture ($render)"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n"
pos, idat, width, height = 8, b"", 0, 0
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b"IHDR":
        width, height, depth, colour = struct.unpack(">IIBB", body[:10])
        assert depth == 8 and colour == 2, (depth, colour)
    elif kind == b"IDAT":
        idat += body
    pos += 12 + length
raw, rows, prev, bpp = zlib.decompress(idat), [], bytearray(width * 3), 3
for y in range(height):
    f, line = raw[y * (width * 3 + 1)], bytearray(raw[y * (width * 3 + 1) + 1:(y + 1) * (width * 3 + 1)])
    for i in range(len(line)):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        p = a + b - c
        pred = [0, a, b, (a + b) // 2, a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else (b if abs(p - b) <= abs(p - c) else c)][f]
        line[i] = (line[i] + pred) & 0xFF
    rows.append(line)
    prev = line
def pixel(x, y): return max(rows[y][x * 3:x * 3 + 3])
corners = [pixel(x, y) for x in (0, 1, width - 2, width - 1) for y in (0, 1, height - 2, height - 1)]
centre = [pixel(x, y) for x in range(width // 3, 2 * width // 3) for y in range(height // 3, 2 * height // 3)]
assert max(corners) == 0, corners
assert sum(1 for v in centre if v > 0) > len(centre) // 4, "the volume does not show"
PY
done

# A project under a folder whose name is not ASCII, with the C locale: the engine keeps the
# path's bytes and never converts them through the locale.
mkdir -p "$work/prøve ü" && cp -r "$work/projects/sample" "$work/prøve ü/sämple" || fail "copy"
out=$(LC_ALL=C "$app" render-project "$work/prøve ü/sämple" "$work/prøve ü/view.png" --size 80x60 2>&1) ||
    fail "render-project under a non-ASCII path: $out"
[ -s "$work/prøve ü/view.png" ] || fail "no picture under a non-ASCII path"

expect_failure() {
    local what="$1"; shift
    local err
    err=$("$app" render-project "$@" 2>&1 >/dev/null) && fail "accepted: $what"
    [ -n "$err" ] || fail "no message: $what"
}
expect_failure "not a project" "$work/series" "$work/bad.png"
expect_failure "missing project" "$work/none" "$work/bad.png"
expect_failure "unwritable output" "$work/projects/sample" "$work/no/such/folder/bad.png"
expect_failure "size 0" "$work/projects/sample" "$work/bad.png" --size 0x100
expect_failure "bad size" "$work/projects/sample" "$work/bad.png" --size 100
expect_failure "unknown render" "$work/projects/sample" "$work/bad.png" --render "No Such Render"
expect_failure "level and quality" "$work/projects/sample" "$work/bad.png" --level 0 --quality high
[ -e "$work/bad.png" ] && fail "a refused request wrote a picture"
ls "$work" | grep -q writing && fail "a temporary file was left"
echo "render-project: ok"
