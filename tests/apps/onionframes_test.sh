#!/usr/bin/env bash
# Onion series over time from the command line: a ten-frame project (ten multi-page TIFF
# files, each one time point), an onion CSV imported with `annotations ... import onion`,
# then `render-project --frame 8` draws each series' point and its fading segment from
# frame 5 where the CPU projection of the printed project-to-clip matrix puts them (within
# 3 pixels), compared with the same picture without series. The export gives the series back;
# traces go both ways under their short names, and a frame the project lacks is refused.
# usage: onionframes_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$1"
cd "$2"  # the working folder holds data.kz
work="$3"
rm -rf "$work"
mkdir -p "$work/series"
fail() { echo "FAILED: $*"; exit 1; }

# Ten files of 16 pages of 32 x 32 16-bit voxels, one time point each: black but for one
# bright voxel in a corner, so the series are seen against an empty volume.
/usr/bin/python3 "$here/timeseries.py" "$work/series" 10 || fail "series"
# Sizes are room units (3 mm points): the user's radius multiplier of 12 makes them a few
# pixels wide in a view that frames the volume.
mkdir -p "$QVISTOR_HOME/LocalAppData/Qvistor"
sed 's/name="radiusMultiplier" value="[^"]*"/name="radiusMultiplier" value="12.000000"/' \
    "$here/../../resources/DefaultVarConfig.xml" > "$QVISTOR_HOME/LocalAppData/Qvistor/config.xml" || fail "config"
out=$("$app" create-project "$work/series/time_0000.tif" "$work/projects" onion "" 0.002,0.002,0.002 2>&1) ||
    fail "create-project: $out"
project="$work/projects/onion"

# Two series, physical units, origin at the volume's centre (the defaults of the command).
cat > "$work/onion.csv" <<'CSV'
SERIES,COLOR,FRAME,X,Y,Z
1,Red,2,-0.020000,0.000000,0.000000
1,Red,5,-0.010000,0.010000,0.000000
1,Red,8,0.015000,0.015000,0.000000
2,Cyan,5,0.010000,-0.015000,0.005000
2,Cyan,8,-0.015000,-0.010000,0.005000
CSV
printf 'SERIES,COLOR,FRAME,X,Y,Z\n' > "$work/none.csv"

shot() {  # CSV PICTURE -> prints the projection
    "$app" annotations "$project" import onion "$1" >/dev/null || fail "import $1"
    out=$("$app" render-project "$project" "$2" --size 400x400 --frame 8 2>&1) || fail "render-project: $out"
    grep -q "^Frame 8 of 10$" <<<"$out" || fail "no frame line: $out"
    echo "$out" | sed -n 's/^Project to clip: //p'
}
projection=$(shot "$work/onion.csv" "$work/with.png")
[ -n "$projection" ] || fail "no projection printed"
"$app" annotations "$project" export onion "$work/back.csv" >/dev/null || fail "export"
grep -q "^2,Cyan,8,-0.015000,-0.010000,0.005000$" "$work/back.csv" || fail "export: $(cat "$work/back.csv")"
shot "$work/none.csv" "$work/without.png" >/dev/null

QV_TEST_DIR="$here" /usr/bin/python3 - "$work/with.png" "$work/without.png" $projection <<'PY' || fail "pictures"
import math, os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, a = decode(sys.argv[1])
w2, h2, b = decode(sys.argv[2])
assert (w, h) == (w2, h2)
m = [float(v) for v in sys.argv[3:19]]
TOLERANCE = 3  # pixels

def project(p):
    c = [m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r] for r in range(4)]
    return ((c[0] / c[3] + 1) * w / 2, (1 - c[1] / c[3]) * h / 2)

def px(img, x, y):
    return img[y][3 * x:3 * x + 3]

def diff(x, y):
    return [px(a, x, y)[k] - px(b, x, y)[k] for k in range(3)]

def near(centre, radius, test):
    cx, cy = centre
    found = []
    for y in range(int(cy) - radius, int(cy) + radius + 1):
        for x in range(int(cx) - radius, int(cx) + radius + 1):
            if 0 <= x < w and 0 <= y < h and test(diff(x, y)):
                found.append((x, y))
    return found

def centre(points):
    # The middle of the point's extent: its number label darkens part of it.
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return ((min(xs) + max(xs)) / 2 + 0.5, (min(ys) + max(ys)) / 2 + 0.5)

series = {  # test of the point's full colour (its segment is faint), frame-5 point, frame-8 point
    "red": (lambda d: d[0] > 150 and d[0] > 2 * max(d[1], d[2], 1), (-0.010, 0.010, 0.0), (0.015, 0.015, 0.0)),
    "cyan": (lambda d: d[1] > 150 and d[2] > 150 and d[0] < 30, (0.010, -0.015, 0.005), (-0.015, -0.010, 0.005)),
}
for name, (colour, p5, p8) in series.items():
    at = project(p8)
    hits = near(at, 20, colour)
    assert hits, "%s: no point near (%.1f, %.1f)" % (name, at[0], at[1])
    c = centre(hits)
    off = math.dist(c, at)
    print("%s point: %d pixels, centred %.2f px from the projection (%.1f, %.1f)" % (name, len(hits), off, at[0], at[1]))
    assert off <= TOLERANCE, "%s point is %.1f px from where the CPU puts it" % (name, off)
    # The fading segment: faint colour along the line from the frame-5 point, stronger
    # towards frame 8 (alpha 0 to 40), nothing beyond the frame-5 end.
    s = project(p5)
    length = math.dist(s, at)
    ux, uy = (at[0] - s[0]) / length, (at[1] - s[1]) / length
    def faint(t):
        x, y = s[0] + ux * t, s[1] + uy * t
        best = 0
        for d in range(-TOLERANCE, TOLERANCE + 1):
            xx, yy = int(round(x - uy * d)), int(round(y + ux * d))
            if 0 <= xx < w and 0 <= yy < h:
                best = max(best, sum(abs(v) for v in diff(xx, yy)))
        return best
    samples = [faint(length * f) for f in (0.55, 0.65, 0.75)]
    early = faint(length * 0.1)
    print("%s segment over %.0f px: changes %s near frame 8, %d near frame 5" % (name, length, samples, early))
    assert min(samples) > 4, "%s: no fading segment towards the frame-8 point" % name
    assert early < max(samples), "%s: the segment does not fade towards frame 5" % name

# No colour of the series away from their points and segments.
stray = 0
for y in range(h):
    for x in range(w):
        p = px(a, x, y)
        if max(p) - min(p) <= 30:
            continue
        close = False
        for _, p5, p8 in series.values():
            s, e = project(p5), project(p8)
            L = math.dist(s, e)
            t = max(0.0, min(1.0, ((x - s[0]) * (e[0] - s[0]) + (y - s[1]) * (e[1] - s[1])) / (L * L)))
            q = (s[0] + t * (e[0] - s[0]), s[1] + t * (e[1] - s[1]))
            close = close or math.dist((x, y), q) < 25
        # The red series' trail runs on from its frame-5 point to its frame-2 point.
        s, e = project((-0.010, 0.010, 0.0)), project((-0.020, 0.0, 0.0))
        L = math.dist(s, e)
        t = max(0.0, min(1.0, ((x - s[0]) * (e[0] - s[0]) + (y - s[1]) * (e[1] - s[1])) / (L * L)))
        close = close or math.dist((x, y), (s[0] + t * (e[0] - s[0]), s[1] + t * (e[1] - s[1]))) < 6
        stray += not close
print("coloured pixels away from the series: %d" % stray)
assert stray < 20, "the series coloured the picture elsewhere"
PY

# A frame the project lacks is refused; the short trace names go both ways.
"$app" render-project "$project" "$work/bad.png" --frame 10 2>/dev/null && fail "frame 10 was drawn"
[ -e "$work/bad.png" ] && fail "a refused frame wrote a picture"
printf 'series,frame,x,y,z\nGreen,3,0.001000,0.002000,0.003000\n' > "$work/trace.csv"
"$app" annotations "$project" import trace-csv "$work/trace.csv" >/dev/null || fail "trace-csv import"
"$app" annotations "$project" export trace-json "$work/trace.json" >/dev/null || fail "trace-json export"
grep -q '"frame" : 3' "$work/trace.json" || fail "trace-json: $(cat "$work/trace.json")"
echo ok
