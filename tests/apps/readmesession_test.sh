#!/usr/bin/env bash
# The README's first session in its order, in one QVISTOR_HOME: a sample stack made into a
# project and described, then the Python example's conversion of a second series. The
# project list keeps the first project beside the one the Python step added.
set -uo pipefail
app="$(realpath "$1")"
work="$2"
python_dir="$3"
example="$4"
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
export QVISTOR_HOME="$work/home"
fail() {
    echo "FAILED: $*"
    exit 1
}

"$app" generate-sample "$work/stack" 64 64 16 >/dev/null || fail "generate-sample"
"$app" create-project "$work/stack/sample_0000.tif" "$work/projects" blobs "" "0.5,0.5,2" > "$work/create.out" 2>&1 ||
    fail "create-project: $(cat "$work/create.out")"
"$app" describe-project "$work/projects/blobs" > /dev/null 2>&1 || fail "describe-project"
"$app" library list > "$work/before.txt" || fail "library list"
grep -q "^blobs	" "$work/before.txt" || fail "create-project left no entry: $(cat "$work/before.txt")"

"$app" generate-sample "$work/pyseries" 48 40 12 >/dev/null || fail "generate-sample for Python"
PYTHONPATH="$python_dir" timeout 120 /usr/bin/python3 "$example" "$work/pyseries" "$work/pyprojects" pysample \
    > "$work/convert.out" 2>&1 || fail "convert.py: $(cat "$work/convert.out")"
grep -q "^Library entry pysample: " "$work/convert.out" || fail "convert.py added no entry: $(cat "$work/convert.out")"

"$app" library list > "$work/after.txt" || fail "library list after the Python step"
grep -q "^blobs	$work/projects/blobs/blobs.qvg	" "$work/after.txt" ||
    fail "the first project left the project list: $(cat "$work/after.txt")"
grep -q "^pysample	" "$work/after.txt" || fail "the Python project is not listed: $(cat "$work/after.txt")"
echo "ok"
