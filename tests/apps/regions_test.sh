#!/usr/bin/env bash
# Regions of interest from the command line: `render-project --roi` draws a uniformly bright
# volume cut to the box, black outside where the CPU projection of the printed project-to-clip
# matrix puts the box (with a margin for the drawn edges), bright inside, with the box's
# outline edges drawn in the box colour; without the box the same pixels are bright.
# `describe-project` lists no stored regions; a missing region id and bad boxes are refused.
# A region stored by `view --store-roi` is listed and `--roi-id` draws the picture cut to it.
# usage: regions_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

# The picture cut to the box (-8,-8,-4)-(6,8,4): dark outside its projection, bright inside, the
# outline on the projected edges in the colour $3 (red, or green for a locked box); the whole
# volume is bright where the cut picture is dark.
check_box() {
QV_BOX_COLOUR="$3" QV_TEST_DIR="$here" /usr/bin/python3 - "$1" "$work/whole.png" $2 <<'PY'
import math, os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, box = decode(sys.argv[1])
w2, h2, whole = decode(sys.argv[2])
assert (w, h) == (w2, h2)
m = [float(v) for v in sys.argv[3:19]]
lo, hi = (-8, -8, -4), (6, 8, 4)
vlo, vhi = (-16, -16, -8), (16, 16, 8)
MARGIN = 6  # pixels: the drawn edges and the ray-cast's sampling at the faces

def project(p):
    c = [m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] for r in range(4)]
    return ((c[0] / c[3] + 1) * w / 2, (1 - c[1] / c[3]) * h / 2)

def corners(a, b):
    return [project(((b if i & 4 else a)[0], (b if i & 2 else a)[1], (b if i & 1 else a)[2])) for i in range(8)]

def hull(points):
    pts = sorted(set(points))
    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])
    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0: lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0: upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]

def signed_distance(poly, p):  # positive inside a counter-clockwise polygon
    best = math.inf
    inside = True
    for i in range(len(poly)):
        a, b = poly[i], poly[(i + 1) % len(poly)]
        ex, ey = b[0] - a[0], b[1] - a[1]
        if ex * (p[1] - a[1]) - ey * (p[0] - a[0]) < 0: inside = False
        t = max(0, min(1, ((p[0] - a[0]) * ex + (p[1] - a[1]) * ey) / (ex * ex + ey * ey)))
        best = min(best, math.dist(p, (a[0] + t * ex, a[1] + t * ey)))
    return best if inside else -best

def pixel(img, x, y):
    return img[y][3 * x:3 * x + 3]

roi = hull(corners(lo, hi))
volume = hull(corners(vlo, vhi))
dark = bright = cut = 0
for y in range(h):
    for x in range(w):
        p = (x + 0.5, y + 0.5)
        d, v = signed_distance(roi, p), signed_distance(volume, p)
        if d < -MARGIN:
            assert max(pixel(box, x, y)) < 12, "lit outside the box at %d,%d: %s" % (x, y, pixel(box, x, y))
            dark += 1
            if v > MARGIN:
                assert max(pixel(whole, x, y)) > 40, "the whole volume is dark at %d,%d" % (x, y)
                cut += 1
        elif d > MARGIN:
            assert max(pixel(box, x, y)) > 40, "dark inside the box at %d,%d: %s" % (x, y, pixel(box, x, y))
            bright += 1
print("outside the box: %d dark pixels (%d of them lit without it); inside: %d bright" % (dark, cut, bright))
assert cut > 2000 and bright > 2000

# The box colour: red while the box is free, green once it is locked to a stored region.
main = 1 if os.environ.get("QV_BOX_COLOUR") == "green" else 0
def reddish(c):
    others = [c[k] for k in range(3) if k != main]
    return c[main] > 70 and all(c[main] > o + 40 for o in others)

# The outline: the box's edges are thin lines (0.002 room units, under a pixel wide at this
# scale), so they light scattered pixels in the box colour; every such pixel lies on the
# projection of one of the box's twelve edges, several edges show, the plain picture has none.
C = corners(lo, hi)
E = [(0, 1), (0, 2), (0, 4), (7, 6), (7, 5), (7, 3), (6, 4), (5, 4), (2, 3), (1, 3), (1, 5), (2, 6)]
def segment_distance(p, a, b):
    ex, ey = b[0] - a[0], b[1] - a[1]
    t = max(0, min(1, ((p[0] - a[0]) * ex + (p[1] - a[1]) * ey) / (ex * ex + ey * ey)))
    return math.dist(p, (a[0] + t * ex, a[1] + t * ey))
lit, edges = 0, set()
for y in range(h):
    for x in range(w):
        assert not reddish(pixel(whole, x, y)), "box colour at %d,%d without a box" % (x, y)
        if not reddish(pixel(box, x, y)):
            continue
        d, edge = min((segment_distance((x + 0.5, y + 0.5), C[a], C[b]), i) for i, (a, b) in enumerate(E))
        assert d <= 2.0, "box colour at %d,%d, %.1f px from every projected edge" % (x, y, d)
        lit += 1
        edges.add(edge)
print("outline: %d pixels in the box colour, all on the projected edges, on %d edges" % (lit, len(edges)))
assert lit >= 8 and len(edges) >= 5, "too little of the outline drawn"
PY
}

qv_volume_project flat 32 32 16 30000

out=$("$app" describe-project "$project" 2>&1) || fail "describe-project: $out"
grep -q "^Regions: 0$" <<< "$out" || fail "describe-project lists regions: $out"

common=(--size 320x320 --render "Maximum Intensity" --azimuth 35 --elevation 25)
out=$("$app" render-project "$project" "$work/box.png" "${common[@]}" --roi -8,-8,-4,6,8,4 2>&1) ||
    fail "render-project --roi: $out"
projection=$(sed -n 's/^Project to clip: //p' <<< "$out")
[ -n "$projection" ] || fail "no projection printed: $out"
out=$("$app" render-project "$project" "$work/whole.png" "${common[@]}" --frame 0 2>&1) || fail "render-project: $out"

check_box "$work/box.png" "$projection" red || fail "pictures"

# A stored region: `view --store-roi` saves the box as region 1, `describe-project` lists it with
# its box and data size, and `render-project --roi-id 1` cuts the picture to it as --roi did.
out=$("$app" view "$project" --store-roi -8,-8,-4,6,8,4 --frames 2 2>&1) || fail "view --store-roi: $out"
grep -q "^Stored region 1$" <<< "$out" || fail "no region stored: $out"
out=$("$app" describe-project "$project" 2>&1) || fail "describe-project: $out"
grep -q "^Regions: 1$" <<< "$out" || fail "the stored region is not listed: $out"
grep -Eq "^  1: \(-8, -8, -4\) - \(6, 8, 4\), [0-9]+\.[0-9]{2}  [KMGT]?B$" <<< "$out" || fail "region 1's line: $out"
out=$("$app" render-project "$project" "$work/region.png" "${common[@]}" --roi-id 1 2>&1) ||
    fail "render-project --roi-id: $out"
projection=$(sed -n 's/^Project to clip: //p' <<< "$out")
[ -n "$projection" ] || fail "no projection printed for the region: $out"
check_box "$work/region.png" "$projection" green || fail "the stored region's picture"
# A second region outside the volume is refused and stores nothing.
err=$("$app" view "$project" --store-roi 100,100,100,200,200,200 --frames 1 2>&1) && fail "a box outside was stored"
grep -q "does not overlap" <<< "$err" || fail "store outside: $err"
"$app" view "$project" --store-roi 1,2,3 >/dev/null 2>&1
[ $? -eq 2 ] || fail "--store-roi 1,2,3 was not refused"
out=$("$app" describe-project "$project" 2>&1) || fail "describe-project: $out"
grep -q "^Regions: 1$" <<< "$out" || fail "a refused box was listed: $out"

# Refusals: a region that is not stored, boxes that are not six numbers, both options.
err=$("$app" render-project "$project" "$work/none.png" --roi-id 5 2>&1) && fail "a missing region rendered"
grep -q "no stored region 5" <<< "$err" || fail "missing region: $err"
for bad in "1,2,3" "1,2,3,4,5,6,7" "a,b,c,d,e,f" "nan,0,0,1,1,1" "1,2,3,4,5,"; do
    "$app" render-project "$project" "$work/bad.png" --roi "$bad" >/dev/null 2>&1
    [ $? -eq 2 ] || fail "--roi $bad was not refused"
done
"$app" render-project "$project" "$work/bad.png" --roi 0,0,0,1,1,1 --roi-id 1 >/dev/null 2>&1
[ $? -eq 2 ] || fail "--roi with --roi-id was not refused"
"$app" render-project "$project" "$work/bad.png" --roi-id 0 >/dev/null 2>&1
[ $? -eq 2 ] || fail "--roi-id 0 was not refused"
err=$("$app" render-project "$project" "$work/far.png" --roi 100,100,100,200,200,200 2>&1) && fail "a box outside rendered"
grep -q "does not overlap" <<< "$err" || fail "box outside: $err"
[ -e "$work/far.png" ] && fail "a refused box left a picture"
echo "regions: ok"
