#!/usr/bin/env bash
# Measurements imported with `qvistor annotations` are drawn by `qvistor view --screenshot`:
# the picture with a length measurement differs from the picture without it in dashes along
# the segment's CPU projection (dash and gap alternating) and in the length label at its end,
# and nowhere else; the scale bar's red axis and its dark text box sit where its corner
# projects. A measurements file that does not parse changes nothing.
# usage: measurementsview_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

# Tall and thin toward the viewer, 4 units a voxel: the framed view keeps the scale bar (two
# units beyond the front left edge, at the top, its text under its x axis) in the picture.
"$app" generate-sample "$work/series" 50 4 100 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" tall "" 4,4,4 >/dev/null || fail "create-project"
project="$work/projects/tall"

printf '{"measurements": [{"anchors": [{"x": -60, "y": 0, "z": 150}, {"x": 60, "y": 0, "z": 150}]}],\n "angles": null}\n' > "$work/one.json"
printf '{"measurements": null, "angles": null}\n' > "$work/none.json"
printf '{"measurements": [{"anchors": [' > "$work/bad.json"

shot() {  # JSON PICTURE -> prints the projection line
    "$app" annotations "$project" import measurements-json "$1" >/dev/null || fail "import $1"
    out=$("$app" view "$project" --screenshot "$2" --print-projection 2>&1) || fail "view: $out"
    echo "$out" | sed -n 's/^Project to clip: //p'
}
projection=$(shot "$work/one.json" "$work/with.png")
[ -n "$projection" ] || fail "no projection printed"
shot "$work/none.json" "$work/without.png" >/dev/null
# A damaged file is refused and the stored measurements stay as they were (none).
"$app" annotations "$project" import measurements-json "$work/bad.json" 2>/dev/null && fail "a damaged file was imported"
"$app" annotations "$project" export measurements-json "$work/after.json" >/dev/null || fail "export"
grep -q '"measurements" : null' "$work/after.json" || fail "the damaged import changed the records: $(cat "$work/after.json")"

QV_TEST_DIR="$here" /usr/bin/python3 - "$work/with.png" "$work/without.png" $projection <<'PY' || fail "pictures"
import math, os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, a = decode(sys.argv[1])
w2, h2, b = decode(sys.argv[2])
assert (w, h) == (w2, h2), (w, h, w2, h2)
m = [float(v) for v in sys.argv[3:19]]  # column by column

def project(p):
    x, y, z = p
    c = [m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] for r in range(4)]
    return ((c[0] / c[3] + 1) * w / 2, (1 - c[1] / c[3]) * h / 2)

def px(img, x, y):
    return img[y][3 * x:3 * x + 3]

def changed(x, y):
    return sum(abs(px(a, x, y)[k] - px(b, x, y)[k]) for k in range(3)) > 60

s, e = project((-60, 0, 150)), project((60, 0, 150))
length = math.dist(s, e)
ux, uy = (e[0] - s[0]) / length, (e[1] - s[1]) / length

# Along the segment (short of the label at its end): dashes and gaps alternate.
on, runs, last = 0, 0, None
steps = int(length * 0.8)
for i in range(steps):
    x, y = s[0] + ux * i, s[1] + uy * i
    hit = any(changed(int(round(x - uy * d)), int(round(y + ux * d))) for d in (-2, -1, 0, 1, 2))
    on += hit
    if hit != last:
        runs += 1
        last = hit
print("segment %.0f px from (%.0f, %.0f): %d of %d samples drawn, %d runs" % (length, s[0], s[1], on, steps, runs))
assert 0.3 * steps < on < 0.7 * steps, "the segment is not dashed half on, half off"
assert runs >= 8, "too few dashes"

# The label: a dark box around the end; nothing changed beyond the segment and the label.
near_end = dark = stray = 0
for y in range(h):
    for x in range(w):
        if not changed(x, y):
            continue
        t = (x - s[0]) * ux + (y - s[1]) * uy
        off = abs((x - s[0]) * -uy + (y - s[1]) * ux)
        if math.dist((x, y), e) < 60:
            near_end += 1
            dark += sum(px(a, x, y)) < 60
        elif not (-4 <= t <= length + 4 and off <= 4):
            stray += 1
print("label: %d changed pixels near the end, %d dark; %d changed elsewhere" % (near_end, dark, stray))
assert dark > 100, "no label box at the end of the segment"
assert stray < 20, "the measurement changed the picture away from its segment and label"

# The scale bar (corner two units in front of and left of the box, its upright axis, 40 long,
# ending two units above the top): red along its x axis, and its text box under that axis
# from the corner on.
corner = (-102, -10, 162)
cs, ce = project(corner), project((corner[0] + 40, corner[1], corner[2]))
red = 0
for i in range(1, 20):
    x, y = cs[0] + (ce[0] - cs[0]) * i / 20, cs[1] + (ce[1] - cs[1]) * i / 20
    r, g, bl = px(a, int(round(x)), int(round(y)))
    red += r > 150 and g < 100 and bl < 100
text = project(corner)
box = [px(a, x, y) for y in range(int(text[1]) + 6, int(text[1]) + 13) for x in range(int(text[0]) + 3, int(text[0]) + 24)
       if 0 <= x < w and 0 <= y < h]
darkbox = sum(1 for p in box if max(p) < 110)
print("scale bar: %d of 19 x-axis samples red; text at (%.0f, %.0f): %d of %d pixels dark" % (red, text[0], text[1], darkbox, len(box)))
assert red >= 15, "no red x axis of the scale bar"
assert box and darkbox > len(box) // 2, "no scale-bar text box"
PY
echo ok
