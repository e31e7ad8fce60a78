#!/usr/bin/env bash
# Mesh review from the host program: `qvistor view PROJECT --review MESH` paints markers onto
# a stored mesh, grades it, erases and undoes; the frames store the review record, which
# `annotations ... export mesh-review` writes as its JSON document and a second run loads
# again without duplicating markers. The markers are drawn where the mesh set places them.
# usage: meshreview_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

"$app" generate-sample "$work/series" 40 40 40 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" rev "" 0.002,0.002,0.002 >/dev/null || fail "create-project"
project="$work/projects/rev"

# A closed cube of side 0.02 around the volume's centre (meshes are in physical units from the
# volume's corner: the volume spans 0.08).
/usr/bin/python3 - "$work/Cube.obj" <<'PY'
import sys
v = [(x, y, z) for x in (0.03, 0.05) for y in (0.03, 0.05) for z in (0.03, 0.05)]
f = [(1, 3, 4), (1, 4, 2), (5, 6, 8), (5, 8, 7), (1, 2, 6), (1, 6, 5), (3, 7, 8), (3, 8, 4), (1, 5, 7), (1, 7, 3), (2, 4, 8), (2, 8, 6)]
out = ["v %g %g %g" % p for p in v] + ["f %d %d %d" % t for t in f]
open(sys.argv[1], "w").write("\n".join(out) + "\n")
PY
out=$("$app" annotations "$project" import mesh "$work/Cube.obj" 2>&1) || fail "mesh import: $out"
grep -q "Cube: 8 vertices, 12 triangles" <<<"$("$app" describe-project "$project")" || fail "the cube was not stored"

review() {  # the review document's summary: grade and markers (colour@x,y,z) of each mesh; "none"
    rm -f "$work/review.json"
    if ! "$app" annotations "$project" export mesh-review "$work/review.json" >/dev/null 2>&1; then
        echo none
        return
    fi
    /usr/bin/python3 - "$work/review.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for e in doc.get("meshReview") or []:
    marks = ["%d@%g,%g,%g" % (m["color"], m["x"], m["y"], m["z"]) for m in (e.get("pointMarkers") or [])]
    print(e["label"], e["grade"], " ".join(marks))
PY
}

# Refusals change nothing and say why.
table=(
  "2|--mark 1,2,3,1|need --review"
  "2|--review Cube --grade Excellent|Unreviewed, Good or Bad"
  "2|--review Cube --mark 1,2,3,9|COLOR 0 to 7"
  "2|--review Cube --mark 1,2,nan,1|X,Y,Z,COLOR"
  "2|--review Cube --erase 1,2|X,Y,Z"
  "1|--review Nope --frames 2|its meshes are: Cube"
)
for row in "${table[@]}"; do
  IFS='|' read -r code options text <<<"$row"
  # shellcheck disable=SC2086
  out=$("$app" view "$project" $options 2>&1); got=$?
  [ "$got" -eq "$code" ] || fail "view $options exited $got, not $code: $out"
  grep -qF "$text" <<<"$out" || fail "view $options did not say \"$text\": $out"
done
[ "$(review)" = none ] || fail "a refused review stored something: $(review)"

# Two markers and a grade; the screenshot draws them.
"$app" view "$project" --screenshot "$work/plain.png" --print-projection >/dev/null 2>&1 || fail "plain view"
out=$("$app" view "$project" --review Cube --mark 0.04,0.03,0.04,3 --mark 0.05,0.03,0.05,1 --grade Bad --screenshot "$work/marked.png" \
      --print-projection 2>&1) || fail "review: $out"
projection=$(echo "$out" | sed -n 's/^Project to clip: //p')
placement=$(echo "$out" | sed -n 's/^Mesh set to project: //p')
[ -n "$projection" ] && [ -n "$placement" ] || fail "no matrices printed: $out"
got=$(review)
[ "$got" = "Cube Bad 3@0.04,0.03,0.04 1@0.05,0.03,0.05" ] || fail "stored review: $got"

# A second visit loads the markers once, erases the one nearest to a point, then a painted
# group is taken back by undo.
out=$("$app" view "$project" --review Cube --erase 0.049,0.031,0.049 --frames 3 2>&1) || fail "erase: $out"
got=$(review)
[ "$got" = "Cube Bad 3@0.04,0.03,0.04" ] || fail "after the eraser: $got"
out=$("$app" view "$project" --review Cube --mark 0.05,0.05,0.05,5 --mark 0.05,0.04,0.05,5 --undo --grade Good --frames 3 2>&1) ||
  fail "undo: $out"
got=$(review)
[ "$got" = "Cube Good 3@0.04,0.03,0.04" ] || fail "after undo: $got"

# The import of the exported document into another experiment's copy is the same document.
cp "$work/review.json" "$work/saved.json"
out=$("$app" annotations "$project" import mesh-review "$work/saved.json" 2>&1) || fail "import mesh-review: $out"
[ "$(review)" = "Cube Good 3@0.04,0.03,0.04" ] || fail "after import: $(review)"

QV_TEST_DIR="$here" /usr/bin/python3 - "$work/marked.png" "$work/plain.png" $projection $placement <<'PY' || fail "pictures"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, a = decode(sys.argv[1])
w2, h2, b = decode(sys.argv[2])
assert (w, h) == (w2, h2)
m = [float(v) for v in sys.argv[3:19]]
s = [float(v) for v in sys.argv[19:35]]  # the mesh set's placement in the project

def apply(mat, q):
    return [mat[r] * q[0] + mat[4 + r] * q[1] + mat[8 + r] * q[2] + mat[12 + r] * q[3] for r in range(4)]

def project(q):
    c = apply(m, apply(s, list(q) + [1.0]))
    return ((c[0] / c[3] + 1) * w / 2, (1 - c[1] / c[3]) * h / 2)

def near(img, x, y, colour, radius):
    best = 10**9
    for dy in range(-radius, radius + 1):
        for dx in range(-radius, radius + 1):
            px = img[y + dy][3 * (x + dx):3 * (x + dx) + 3]
            best = min(best, sum(abs(px[k] - colour[k]) for k in range(3)))
    return best

# Green (colour 3) and orange (colour 1) where their markers project, not in the plain view.
for point, colour in (((0.04, 0.03, 0.04), (0, 240, 15)), ((0.05, 0.03, 0.05), (255, 127, 0))):
    x, y = (int(round(v)) for v in project(point))
    marked, plain = near(a, x, y, colour, 2), near(b, x, y, colour, 2)
    print("marker at (%d, %d): distance %d marked, %d plain" % (x, y, marked, plain))
    assert marked < 60 and plain > 120, "no marker where it projects"
PY
echo "mesh review: ok"
