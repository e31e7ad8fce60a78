#!/usr/bin/env bash
# Freehand strokes given to `qvistor view --drawing` are drawn in the project's space: a red
# plane brush laid out in front of the volume (toward the camera the projection says) shows
# along the CPU projection of its nodes, from the second node to the last but one, in red,
# and the picture is unchanged far from it. A damaged drawing file and a drawing without a
# project are refused before any window opens.
# usage: drawingview_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

"$app" generate-sample "$work/series" 64 64 32 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"
project="$work/projects/sample"

printf '# nothing drawn\n' > "$work/empty.txt"
out=$("$app" view "$project" --drawing "$work/empty.txt" --screenshot "$work/without.png" --print-projection 2>&1) ||
    fail "view without strokes: $out"
projection=$(echo "$out" | sed -n 's/^Project to clip: //p')
[ -n "$projection" ] || fail "no projection printed: $out"

# The stroke: 13 nodes 40 units out of the volume's centre toward the camera, across the view,
# the brush facing the camera.
/usr/bin/python3 - "$work/stroke.txt" $projection <<'PY' || fail "stroke file"
import sys
m = [float(v) for v in sys.argv[2:18]]
def depth(p):
    c = [sum(m[4 * k + r] * (list(p) + [1.0])[k] for k in range(4)) for r in range(4)]
    return c[2] / c[3]
axes = [tuple(s * (1.0 if i == k else 0.0) for k in range(3)) for i in range(3) for s in (1, -1)]
toward = min(axes, key=lambda a: depth(tuple(40 * v for v in a)))
across = next(a for a in axes if sum(x * y for x, y in zip(a, toward)) == 0)
with open(sys.argv[1], "w") as f:
    f.write("stroke plane 0 4\n")
    for i in range(13):
        s = -24 + 4 * i
        p = [40 * t + s * u for t, u in zip(toward, across)]
        f.write("%g %g %g %g %g %g\n" % (*p, *toward))
PY
out=$("$app" view "$project" --drawing "$work/stroke.txt" --screenshot "$work/with.png" 2>&1) || fail "view with the stroke: $out"

QV_TEST_DIR="$here" /usr/bin/python3 - "$work/with.png" "$work/without.png" "$work/stroke.txt" $projection <<'PY' || fail "pictures"
import math, os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, a = decode(sys.argv[1])
w2, h2, b = decode(sys.argv[2])
assert (w, h) == (w2, h2), (w, h, w2, h2)
nodes = [[float(v) for v in line.split()[:3]] for line in open(sys.argv[3]) if not line.startswith("stroke")]
m = [float(v) for v in sys.argv[4:20]]
def project(p):
    c = [sum(m[4 * k + r] * (p + [1.0])[k] for k in range(4)) for r in range(4)]
    return ((c[0] / c[3] + 1) * w / 2, (1 - c[1] / c[3]) * h / 2)
def px(img, x, y):
    return img[y][3 * x:3 * x + 3]
s, e = project(nodes[1]), project(nodes[-2])
length = math.dist(s, e)
assert length > 50, "the stroke is too short on screen: %.1f px" % length
# Along the drawn part (its ends aside): red.
red = samples = 0
for i in range(int(0.1 * length), int(0.9 * length)):
    x = int(round(s[0] + (e[0] - s[0]) * i / length))
    y = int(round(s[1] + (e[1] - s[1]) * i / length))
    r, g, bl = px(a, x, y)
    samples += 1
    red += r > 120 and r > g + 60 and r > bl + 60
print("%d of %d samples along the stroke are red" % (red, samples))
assert red > 0.9 * samples, "the stroke is not drawn where its nodes project"
# Far from the whole stroke nothing changed.
first, last = project(nodes[0]), project(nodes[-1])
def distance(x, y):
    dx, dy = last[0] - first[0], last[1] - first[1]
    t = max(0.0, min(1.0, ((x - first[0]) * dx + (y - first[1]) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - first[0] - t * dx, y - first[1] - t * dy)
far = stray = 0
for y in range(0, h, 3):
    for x in range(0, w, 3):
        if distance(x, y) < 40:
            continue
        far += 1
        stray += sum(abs(px(a, x, y)[k] - px(b, x, y)[k]) for k in range(3)) > 30
print("%d of %d far pixels changed" % (stray, far))
assert stray < far // 100, "the picture changed away from the stroke"
PY

# Refused before any window opens: a damaged line names its number; no project, no drawing.
printf 'stroke plane 0 1\n0 0 0\nstroke cube 9 1\n1 1 1\n' > "$work/bad.txt"
out=$("$app" view "$project" --drawing "$work/bad.txt" --screenshot "$work/bad.png" 2>&1)
[ $? -eq 1 ] || fail "a damaged drawing file was accepted: $out"
grep -q "bad.txt:3: the colour is 0 to 6" <<<"$out" || fail "message: $out"
[ -e "$work/bad.png" ] && fail "a picture was written"
out=$("$app" view --drawing "$work/stroke.txt" --frames 1 2>&1)
[ $? -eq 2 ] || fail "a drawing without a project was accepted: $out"
echo "PASSED"
