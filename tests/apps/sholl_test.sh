#!/usr/bin/env bash
# qvistor sholl on a chain skeleton: the report's text, its 1024 x 1024 picture beside it in
# the documents folder, a second run in the same second kept apart, and bad requests refused.
# usage: sholl_test.sh QVISTOR WORK ARCHIVE_FOLDER (QVISTOR_HOME set)
set -uo pipefail
app="$1"
work="$2"
cd "$3"  # the working folder holds the engine's data.kz
rm -rf "$work" "$QVISTOR_HOME/Documents"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }
run() { xvfb-run -a -s "-screen 0 1280x1024x24" "$app" "$@"; }

"$app" generate-sample "$work/tif" 64 64 32 >/dev/null || fail "generate"
"$app" create-project "$work/tif/sample_0000.tif" "$work" chain >/dev/null || fail "create"
# Five vertices 5 voxels apart along x, and a second neuron that must not count.
printf '1 3 0 0 0 1 -1\n2 3 5 0 0 1 1\n3 3 10 0 0 1 2\n4 3 15 0 0 1 3\n5 3 20 0 0 1 4\n' > "$work/chain.swc"
printf '1 3 0 20 0 1 -1\n2 3 0 25 0 1 1\n' > "$work/other.swc"
"$app" annotations "$work/chain" import swc "$work/chain.swc" "$work/other.swc" --units voxels >/dev/null || fail "import"

out=$(run sholl "$work/chain" 1 4 2>&1) || fail "sholl: $out"
docs="$QVISTOR_HOME/Documents/Qvistor"
csv=$(ls "$docs"/sholl_*.csv 2>/dev/null | head -1)
[ -n "$csv" ] || fail "no report in $docs: $out"
expected=$(printf '# Dendrite Length: 20.000000%s\r\n# Total Intersections: 4\r\nSphere Number, Radius (%s), Intersection Count\r\n1, 4.00, 1\r\n2, 8.00, 1\r\n3, 12.00, 1\r\n4, 16.00, 1\r\n5, 20.00, 0\r\n' "$(sed -n 's/^# Dendrite Length: 20.000000\(.*\)\r$/\1/p' "$csv")" "$(sed -n 's/^Sphere Number, Radius (\(.*\)), Intersection Count\r$/\1/p' "$csv")")
[ "$(cat "$csv")" = "$expected" ] || fail "report: $(cat -A "$csv")"
png="${csv%.csv}.png"
[ -f "$png" ] || fail "no picture beside the report"
size=$(/usr/bin/python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$png")
[ "$size" = "1024x1024" ] || fail "picture is $size"

# The same second again: both reports stay.
run sholl "$work/chain" 1 4 >/dev/null 2>&1 || fail "second run"
run sholl "$work/chain" 1 4 >/dev/null 2>&1 || fail "third run"
[ "$(ls "$docs"/sholl_*.csv | wc -l)" = 3 ] || fail "reports: $(ls "$docs")"

# Refused requests.
run sholl "$work/chain" 99 4 >/dev/null 2>&1 && fail "a vertex not in the skeleton"
"$app" sholl "$work/chain" 1 0 >/dev/null 2>&1; [ $? = 2 ] || fail "a step of 0"
"$app" sholl "$work/chain" x 4 >/dev/null 2>&1; [ $? = 2 ] || fail "a vertex that is no number"
"$app" sholl "$work/nothing" 1 4 >/dev/null 2>&1 && fail "a folder that is no project"
[ "$(ls "$docs"/sholl_*.csv | wc -l)" = 3 ] || fail "a refused request wrote a report"
# The shells are in every picture, whatever the step: a Y-shaped neuron with steps from 0.5 to
# 5 (shells drawn by the project's background fill stood only in the frame it landed in, so
# some pictures had none). Each picture differs from the same view without shells (a step
# that needs more than 125 of them draws none) over a large part of it.
"$app" create-project "$work/tif/sample_0000.tif" "$work" y >/dev/null || fail "create y"
printf '1 3 32 20 16 1 -1\n2 3 32 32 16 1 1\n3 3 24 44 16 1 2\n4 3 40 44 16 1 2\n' > "$work/y.swc"
"$app" annotations "$work/y" import swc "$work/y.swc" --units voxels >/dev/null || fail "import y"
picture_of() {  # picture_of STEP: the picture's path
    local out
    out=$(run sholl "$work/y" 1 "$1" 2>&1) || fail "sholl y $1: $out"
    echo "$docs/$(sed -n 's/^Picture: //p' <<<"$out")"
}
plain=$(picture_of 0.01)
for step in 0.5 1 2 3 4 5; do
    picture=$(picture_of "$step")
    /usr/bin/python3 - "$picture" "$plain" "$(dirname "$0")" <<'PY' || fail "step $step: no shells in the picture"
import sys
import numpy as np
sys.path.insert(0, sys.argv[3])
from pngrows import decode
w, h, shells = decode(sys.argv[1])
_, _, plain = decode(sys.argv[2])
# A pixel whose three channels differ by more than 12 in all.
rgb = lambda rows: np.array(rows, dtype=np.int32).reshape(h, w, 3)
changed = int(np.count_nonzero(np.abs(rgb(shells) - rgb(plain)).sum(axis=2) > 12))
print("changed share", changed / (w * h))
sys.exit(0 if changed > 0.05 * w * h else 1)
PY
done
echo "sholl: ok"
