#!/usr/bin/env bash
# The mask brush from the view: `view --paint` paints mask 1 into a uniformly bright volume at its
# front face (the maximum-intensity ray meets the mask first there); the
# next frame shows it in the mask's colour in the middle of the window, the mask octree file is
# written beside the project, and a later view without the brush shows it again. `--unpaint`
# erases it for good; render-project --plot 2 shows the painted mask as the one point of the
# mask statistics, and none once erased. Malformed strokes and a brush beside the volume are refused.
# usage: maskpaint_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_volume_project flat 32 32 16 30000

red() {
    QV_TEST_DIR="$here" /usr/bin/python3 - "$1" <<'PY'
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, rows = decode(sys.argv[1])
print(sum(1 for row in rows for x in range(w)
          if row[3 * x] > row[3 * x + 1] + 60 and row[3 * x] > row[3 * x + 2] + 60))
PY
}

out=$("$app" view "$project" --screenshot "$work/before.png" 2>&1) || fail "view: $out"
before=$(red "$work/before.png")
ls "$work/projects/flat"/*.qvk >/dev/null 2>&1 && fail "a mask file before any painting"

out=$("$app" view "$project" --paint 0,-16,0,8 --screenshot "$work/painted.png" 2>&1) || fail "view --paint: $out"
painted=$(red "$work/painted.png")
[ "$painted" -gt $((before + 300)) ] || fail "the painted mask does not show: $before -> $painted red pixels"
# The ball lies on the axis the view looks along: its red disk is centred in the window.
QV_TEST_DIR="$here" /usr/bin/python3 - "$work/painted.png" "$work/before.png" <<'PY' || fail "the painted disk is not centred"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, rows = decode(sys.argv[1])
_, _, plain = decode(sys.argv[2])
red = lambda r, x: r[3 * x] > r[3 * x + 1] + 60 and r[3 * x] > r[3 * x + 2] + 60
xs = [x for y in range(h) for x in range(w) if red(rows[y], x) and not red(plain[y], x)]
mid = sum(xs) / len(xs)
print("disk centre at x = %.1f of %d" % (mid, w))
assert abs(mid - w / 2) < w * 0.03
PY
ls "$work/projects/flat"/*.qvk >/dev/null 2>&1 || fail "no mask file beside the project: $(ls "$work/projects/flat")"

out=$("$app" view "$project" --screenshot "$work/again.png" 2>&1) || fail "view again: $out"
again=$(red "$work/again.png")
[ "$again" -gt $((before + 300)) ] || fail "the stored mask does not show after reopening: $again red pixels"
# The stored mask is a row of the mask statistics: its point in the plot of source 2.
out=$("$app" render-project "$project" "$work/masks.png" --size 320x240 --plot 2 2>&1) || fail "render-project --plot 2: $out"
grep -qx "Plot 2: 1 points" <<<"$out" || fail "the painted mask is no point of the mask statistics: $out"

out=$("$app" view "$project" --unpaint 0,0,0,100 --screenshot "$work/erased.png" 2>&1) || fail "view --unpaint: $out"
out=$("$app" view "$project" --screenshot "$work/after.png" 2>&1) || fail "view after erasing: $out"
after=$(red "$work/after.png")
[ "$after" -le $((before + 30)) ] || fail "the erased mask still shows: $after red pixels"
out=$("$app" render-project "$project" "$work/nomasks.png" --size 320x240 --plot 2 2>&1) || fail "--plot 2 erased: $out"
grep -qx "Plot 2: 0 points" <<<"$out" || fail "the erased mask is still a point of the mask statistics: $out"

# Refused strokes: malformed ones before the engine starts, one beside the volume once open.
for bad in 1,2,3 1,2,3,0 1,2,3,-4 1,2,3,nan 1,2,3,4,5 a,b,c,d; do
    "$app" view "$project" --paint "$bad" --frames 1 >/dev/null 2>"$work/err.txt"
    [ $? -eq 2 ] || fail "--paint $bad was not refused as a bad argument"
    grep -q "X,Y,Z,RADIUS" "$work/err.txt" || fail "--paint $bad: $(cat "$work/err.txt")"
done
"$app" view --paint 0,0,0,1 --frames 1 >/dev/null 2>"$work/err.txt"
[ $? -eq 2 ] || fail "--paint without a project was accepted"
out=$("$app" view "$project" --paint 500,0,0,2 --frames 1 2>&1)
[ $? -eq 1 ] || fail "a brush beside the volume was accepted: $out"
grep -q "misses the volume" <<< "$out" || fail "beside the volume: $out"
echo "mask brush: $before red pixels before, $painted painted, $again reopened, $after erased"
