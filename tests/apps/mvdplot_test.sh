#!/usr/bin/env bash
# A CSV table imported into a project with `qvistor annotations ... import mvd` loads back
# when the project opens and is drawn as its scatter plot: render-project --plot 1 puts each
# point where a CPU projection of the same rows puts it (within 3 pixels, in its ramp colour),
# and view --screenshot shows the plot beside the volume.
# usage: mvdplot_test.sh QVISTOR WORK ARCHIVE_FOLDER
set -uo pipefail
app="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
cd "$3"  # the working folder holds the engine's data.kz
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

"$app" generate-sample "$work/series" 32 32 16 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"
project="$work/projects/sample"

# Twelve rows, no final line break: x and the colour run with the row, y and z jump about.
/usr/bin/python3 - "$work/cells.csv" <<'PY'
import sys
rows = ["x,y,z,colour,name"]
for i in range(12):
    rows.append(f"{i},{(i * 7) % 12},{(i * 5) % 12}.5,{i},cell{i}")
open(sys.argv[1], "w").write("\n".join(rows))
PY
out=$("$app" annotations "$project" import mvd "$work/cells.csv") || fail "import: $out"
[ "$out" = "Imported 12 data rows from $work/cells.csv" ] || fail "import text: $out"
printf '1,2\n3,4\n' > "$work/narrow.csv"
"$app" annotations "$project" import mvd "$work/narrow.csv" >/dev/null 2>&1 && fail "a two-column table was imported"

# Renders the plot of the table last imported and finds each row of CSV where a CPU projection
# of it lands, in its ramp colour.
check_plot() {  # CSV ROWS
    local csv="$1" rows="$2" out matrix
    out=$("$app" render-project "$project" "$work/plot.png" --size 640x480 --plot 1 --azimuth -90 --elevation 0 2>&1) ||
        fail "render-project --plot 1: $out"
    grep -qx "Plot 1: $rows points" <<<"$out" || fail "the table did not load back: $out"
    matrix=$(echo "$out" | sed -n 's/^Plot view-projection: //p')
    [ -n "$matrix" ] || fail "no projection printed: $out"
    /usr/bin/python3 - "$csv" "$work/plot.png" "$matrix" "$here" <<'PY' || fail "the points of $csv are not where the projection puts them"
import sys
sys.path.insert(0, sys.argv[4])
from plotpoints import missed
lost = missed(sys.argv[1], sys.argv[2], sys.argv[3])
if lost:
    print("points not found:", lost)
    sys.exit(1)
PY
# The axis and colour-bar labels stand where the projection puts their anchors: white text
# within 20 pixels of each (names at the middle of the axes, maxima at their ends; the colour
# bar's name, maximum and minimum beside it).
/usr/bin/python3 - "$work/plot.png" "$matrix" "$here" <<'PY' || fail "the plot's labels are missing"
import sys
sys.path.insert(0, sys.argv[3])
import pngrows
m = [float(v) for v in sys.argv[2].split()]
width, height, picture = pngrows.decode(sys.argv[1])
o = -0.01
anchors = {"x name": (0.5, o, o), "x max": (1, o, o), "y name": (o, 0.5, o), "y max": (o, 1, o),
           "z name": (o, o, 0.5), "z max": (o, o, 1), "colour name": (1.01, 1.01, 0.5),
           "colour max": (1.01, 1.01, 1), "colour min": (1.01, 1.01, 0)}
missing = []
for name, p in anchors.items():
    w = [p[0] - 2.5, p[1], p[2] + 0.5, 1.0]
    clip = [sum(m[c * 4 + k] * w[c] for c in range(4)) for k in range(4)]
    px = (clip[0] / clip[3] + 1) / 2 * width
    py = (1 - (clip[1] / clip[3] + 1) / 2) * height
    white = 0
    for y in range(max(0, int(py) - 20), min(height, int(py) + 21)):
        for x in range(max(0, int(px) - 20), min(width, int(px) + 21)):
            r, g, b = picture[y][3 * x:3 * x + 3]
            white += min(r, g, b) > 120 and max(r, g, b) - min(r, g, b) < 40
    if white < 3:
        missing.append((name, round(px), round(py), white))
if missing:
    print("labels not found:", missing)
    sys.exit(1)
PY
}
check_plot "$work/cells.csv" 12

# Thirty rows ending with a line break, as most writers end a file: the break is no row, and
# every point keeps its own row's x (a stray row once shifted one column against the others).
/usr/bin/python3 - "$work/rows30.csv" <<'PY'
import sys
rows = ["x,y,z,colour"]
for i in range(30):
    rows.append(f"{i},{(i * 7) % 30},{(i * 11) % 30}.5,{i}")
open(sys.argv[1], "w").write("\n".join(rows) + "\n")
PY
out=$("$app" annotations "$project" import mvd "$work/rows30.csv") || fail "import: $out"
[ "$out" = "Imported 30 data rows from $work/rows30.csv" ] || fail "import text: $out"
check_plot "$work/rows30.csv" 30

"$app" render-project "$project" "$work/x.png" --plot 3 >/dev/null 2>&1; [ $? -eq 2 ] || fail "--plot 3 was accepted"
out=$("$app" render-project "$project" "$work/none.png" --size 160x120 --plot 0 2>&1) || fail "--plot 0: $out"

# The viewer frames the plot beside the volume: its green and red points show.
out=$("$app" view "$project" --screenshot "$work/view.png" 2>&1) || fail "view: $out"
/usr/bin/python3 - "$work/view.png" "$here" <<'PY' || fail "the viewer shows no scatter plot"
import sys
sys.path.insert(0, sys.argv[2])
import pngrows
width, height, picture = pngrows.decode(sys.argv[1])
green = red = 0
for row in picture:
    for x in range(width):
        r, g, b = row[3 * x:3 * x + 3]
        green += g > 150 and r < 80 and b < 80
        red += r > 150 and g < 60 and b < 60
print("green", green, "red", red)
sys.exit(0 if green > 0 and red > 0 else 1)
PY
echo "mvdplot: passed"
