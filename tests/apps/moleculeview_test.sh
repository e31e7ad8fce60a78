#!/usr/bin/env bash
# Molecules in the view: `qvistor molecule load` caches a small structure, `qvistor molecule
# add` stores it with a project, and `qvistor view --screenshot` draws its atoms where they
# project (the CPU projection of the printed matrix). With interaction on, a click on an atom
# pins it and its label shows five lines of text on a dark box above it. Refused names and
# structures missing from the cache change nothing.
# usage: moleculeview_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

"$app" generate-sample "$work/series" 40 40 40 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" mol >/dev/null || fail "create-project"
project="$work/projects/mol"

# Four iron atoms in a square across the front of the box (project coordinates are centred).
/usr/bin/python3 - "$work/square.pdb" <<'PY'
import sys
atoms = [(1, -10.0, -15.0, -10.0), (2, 10.0, -15.0, -10.0), (3, -10.0, -15.0, 10.0), (4, 10.0, -15.0, 10.0)]
rows = ["HETATM%5d FE   HEM A   1    %8.3f%8.3f%8.3f  1.00 20.00          FE  " % (s, x, y, z) for s, x, y, z in atoms]
open(sys.argv[1], "w").write("\n".join(rows) + "\nEND\n")
PY
out=$("$app" molecule load "$work/square.pdb" 2>&1) || fail "molecule load: $out"

"$app" molecule add "$project" ../SQUARE 2>/dev/null; [ $? -eq 2 ] || fail "a name with a path was not refused"
"$app" molecule add "$project" NOTCACHED 2>/dev/null && fail "a structure missing from the cache was added"
shot() {  # PICTURE [VIEW OPTIONS]: the picture, and its projection line in PICTURE.txt
    local picture="$1"
    shift
    out=$("$app" view "$project" --screenshot "$picture" --print-projection "$@" 2>&1) || fail "view: $out"
    echo "$out" | sed -n 's/^Project to clip: //p' > "$picture.txt"
}
shot "$work/without.png"
out=$("$app" molecule add "$project" SQUARE 2>&1) || fail "molecule add: $out"
grep -q "Added molecule SQUARE" <<<"$out" || fail "no confirmation: $out"
shot "$work/with.png"
projection=$(cat "$work/with.png.txt")
[ -n "$projection" ] || fail "no projection printed"

# Interaction on (a user setting), and a click on the atom at the upper right.
config="$QVISTOR_HOME/LocalAppData/Qvistor"
mkdir -p "$config"
printf '<?xml version="1.0"?>\n<config>\n\t<bool name="enablePDBInteraction" value="True" />\n</config>\n' > "$config/config.xml"
shot "$work/pinned.png" --click 10,-15,10
"$app" view "$project" --screenshot "$work/none.png" --click 0,-15,0 >/dev/null 2>&1 && fail "a click on nothing succeeded"

QV_TEST_DIR="$here" /usr/bin/python3 - "$work/with.png" "$work/without.png" "$work/pinned.png" $projection <<'PY' || fail "pictures"
import math, os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, a = decode(sys.argv[1])
w2, h2, b = decode(sys.argv[2])
w3, h3, p = decode(sys.argv[3])
assert (w, h) == (w2, h2) == (w3, h3), (w, h, w2, h2, w3, h3)
m = [float(v) for v in sys.argv[4:20]]  # column by column

def project(q):
    x, y, z = q
    c = [m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] for r in range(4)]
    return ((c[0] / c[3] + 1) * w / 2, (1 - c[1] / c[3]) * h / 2)

def px(img, x, y):
    return img[y][3 * x:3 * x + 3]

def changed(img, other, x, y):
    return sum(abs(px(img, x, y)[k] - px(other, x, y)[k]) for k in range(3)) > 60

atoms = [(-10, -15, -10), (10, -15, -10), (-10, -15, 10), (10, -15, 10)]
centres = [project(q) for q in atoms]
for (x, y) in centres:
    x, y = int(round(x)), int(round(y))
    hit = sum(changed(a, b, x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
    print("atom at (%d, %d): %d of 9 pixels changed" % (x, y, hit))
    assert hit >= 8, "no atom sphere where the atom projects"
# Nothing changed far from the atoms.
spacing = math.dist(centres[0], centres[1])
stray = sum(1 for y in range(0, h, 2) for x in range(0, w, 2)
            if changed(a, b, x, y) and min(math.dist((x, y), c) for c in centres) > spacing / 4)
print("changed away from the atoms: %d" % stray)
assert stray < 10, "the molecule changed the picture away from its atoms"

# The pinned atom's label: a dark box above it whose bright text runs in five lines.
ax, ay = centres[3]
box = [(x, y) for y in range(0, int(ay)) for x in range(max(0, int(ax) - 300), min(w, int(ax) + 300))
       if changed(p, a, x, y) and max(px(p, x, y)) < 40]
assert len(box) > 200, "no dark label box above the pinned atom (%d dark pixels)" % len(box)
x0, x1 = min(x for x, _ in box), max(x for x, _ in box)
y0, y1 = min(y for _, y in box), max(y for _, y in box)
# The text is drawn small: a row is lit where a few of its pixels are much brighter than the box.
rows = [sum(1 for x in range(x0 + 2, x1 - 1) if max(px(p, x, y)) > 80) >= 3 for y in range(y0 + 2, y1 - 1)]
# Lines are apart by two unlit rows or more (a single one parts letters from their descenders).
lines = sum(1 for i, lit in enumerate(rows) if lit and not any(rows[max(0, i - 2):i]))
print("label box %dx%d at (%d, %d): %d text lines" % (x1 - x0 + 1, y1 - y0 + 1, x0, y0, lines))
assert lines == 5, "the label does not show five lines"
PY
echo "molecules in the view: ok"
