#!/usr/bin/env bash
# The scale bar's length label in `qvistor view --screenshot`, at the CI's small window and at
# the default one: its text ("12 units") lies whole inside its dark box, a margin from every
# edge, and stands tall enough to read.
# usage: scalebarlabel_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

# A 64-voxel cube: the scale bar is 12 units long, its corner two units beyond the box.
"$app" generate-sample "$work/series" 64 64 64 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" cube >/dev/null || fail "create-project"

for size in 600x400 1200x800; do
    out=$(QVISTOR_WINDOW_SIZE=$size QVISTOR_MSAA=0 "$app" view "$work/projects/cube" --screenshot "$work/$size.png" \
          --print-projection 2>&1) || fail "view at $size: $out"
    projection=$(echo "$out" | sed -n 's/^Project to clip: //p')
    [ -n "$projection" ] || fail "no projection printed at $size"
    QV_TEST_DIR="$here" "$py" - "$work/$size.png" $projection <<'PY' || fail "the scale bar's label at $size"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, rows = decode(sys.argv[1])
m = [float(v) for v in sys.argv[2:18]]  # column by column

def project(p):
    c = [m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] for r in range(4)]
    return ((c[0] / c[3] + 1) * w / 2, (1 - c[1] / c[3]) * h / 2)

def px(x, y):
    return rows[y][3 * x:3 * x + 3]

# The label hangs under the x axis from the corner on: its box is the dark red (the grey
# background tinted by the text anchor's red) right of and below the corner; the text in it
# is bright red.
cx, cy = project((-34, -34, 22))
region = [(x, y) for y in range(int(cy), min(h, int(cy + 0.25 * h))) for x in range(max(0, int(cx - 5)), min(w, int(cx + 0.3 * w)))]
dark = [(x, y) for x, y in region if 10 <= px(x, y)[0] <= 70 and px(x, y)[1] < 15 and px(x, y)[2] < 15]
assert dark, "no dark label box right of and below the scale bar's corner at (%.0f, %.0f)" % (cx, cy)
# The box: what joins the dark red nearest the corner (its text and the text's dark outline
# included), apart from the grey room.
seed = min(dark, key=lambda p: (p[0] - cx) ** 2 + (p[1] - cy) ** 2)
box, todo = {seed}, [seed]
while todo:
    x, y = todo.pop()
    for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
        if 0 <= n[0] < w and 0 <= n[1] < h and n not in box and px(*n)[1] < 40 and px(*n)[2] < 40:
            box.add(n)
            todo.append(n)
assert 50 < len(box) < w * h // 20, "no label-sized box: %d pixels" % len(box)
bx0, bx1 = min(x for x, _ in box), max(x for x, _ in box)
by0, by1 = min(y for _, y in box), max(y for _, y in box)
ink = [(x, y) for y in range(by0, by1 + 1) for x in range(bx0, bx1 + 1)
       if px(x, y)[0] > 150 and px(x, y)[1] < 90 and px(x, y)[2] < 90]
assert ink, "no text in the label box"
ix0, ix1 = min(x for x, _ in ink), max(x for x, _ in ink)
iy0, iy1 = min(y for _, y in ink), max(y for _, y in ink)
print("box %d..%d x %d..%d, text %d..%d x %d..%d" % (bx0, bx1, by0, by1, ix0, ix1, iy0, iy1))
# Whole: the box's own colour on every side of the text, not the text cut at an edge.
assert ix0 - bx0 >= 2 and bx1 - ix1 >= 2, "the text reaches the box's left or right edge (cut)"
assert iy0 - by0 >= 1 and by1 - iy1 >= 1, "the text reaches the box's top or bottom edge (cut)"
# Legible: digits at least 7 pixels tall, and "12 units" at least four times as wide as tall.
assert iy1 - iy0 + 1 >= 7, "the text is %d pixels tall" % (iy1 - iy0 + 1)
assert ix1 - ix0 + 1 >= 4 * (iy1 - iy0 + 1), "the text is narrower than its eight characters"
PY
done
echo ok
