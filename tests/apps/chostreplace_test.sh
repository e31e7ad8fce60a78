#!/usr/bin/env bash
# qvistor-chost convert over a project of the same name keeps the old project until the new
# one is complete: a conversion of a damaged series, or one stopped by a lock file that is not
# ours, fails with a reason, and the old project still opens, describes, reads and renders
# exactly as before, with nothing left beside it; a conversion that finishes replaces it.
# usage: chostreplace_test.sh QVISTOR QVISTOR-CHOST WORK ARCHIVE_FOLDER
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
chost="$(realpath "$2")"
qv_begin "$(realpath "$1")" "$4" "$3"
work="$(realpath "$work")"

"$app" generate-sample "$work/first" 48 40 24 >/dev/null || fail "generate-sample first"
"$app" generate-sample "$work/damaged" 64 48 8 >/dev/null || fail "generate-sample damaged"
truncate -s 1000 "$work/damaged/sample_0003.tif"
"$app" generate-sample "$work/second" 64 48 8 >/dev/null || fail "generate-sample second"
project="$work/projects/sample"

out=$("$chost" convert "$work/first/sample_0000.tif" "$work/projects" sample 2>&1) || fail "first convert: $out"
cp -r "$project" "$work/copy" || fail "copy"
# The first render writes the user's settings; the pictures compared come after it.
out=$("$app" render-project "$project" "$work/settle.png" --size 160x120 2>&1) || fail "first render: $out"
look() {  # look NAME: what the project says of itself, and its picture
    "$app" describe-project "$project" >"$work/$1.txt" 2>&1 || fail "describe-project ($1): $(cat "$work/$1.txt")"
    "$app" render-project "$project" "$work/$1.png" --size 160x120 >/dev/null 2>&1 || fail "render-project ($1)"
}
look before

err=$("$chost" convert "$work/damaged/sample_0000.tif" "$work/projects" sample 2>&1)
code=$?
echo "$err"
[ "$code" -eq 1 ] || fail "damaged series over the project: exit $code: $err"
grep -q "the conversion did not finish.*the project that was there is kept: $project/sample.qvg" <<<"$err" ||
    fail "damaged series: $err"
grep -q "^E: Conversion: .*sample_0003.tif" <<<"$err" || fail "the reason is not shown: $err"
# A lock file this program did not make stops the replacement before anything changes.
echo "mine" >"$work/projects/.sample.lock"
err=$("$chost" convert "$work/second/sample_0000.tif" "$work/projects" sample 2>&1) && fail "replaced past a foreign lock"
grep -q "^E: Project $project refused: .*lock file" <<<"$err" || fail "foreign lock: $err"
[ "$(cat "$work/projects/.sample.lock")" = "mine" ] || fail "the foreign lock file changed"
rm "$work/projects/.sample.lock"
look after
diff "$work/before.txt" "$work/after.txt" || fail "the project describes itself otherwise"
cmp -s "$work/before.png" "$work/after.png" || fail "the project renders otherwise"
same=$("$chost" compare "$project/sample.qvg" "$work/copy/sample.qvg") || fail "compare: $same"
grep -qx "compared 1 block(s): 0 different" <<<"$same" || fail "the blocks changed: $same"
[ "$(ls -A "$work/projects")" = "sample" ] || fail "left beside the project: $(ls -A "$work/projects")"

# Finished: the new project takes the old one's place, under the same file names.
out=$("$chost" convert "$work/second/sample_0000.tif" "$work/projects" sample 2>&1) || fail "second convert: $out"
echo "$out"
grep -qx "Creating project: 100% complete in [0-9.]* s: $project/sample.qvg" <<<"$out" || fail "end line: $out"
grep -qx "Read back: status 5 (valid), 1 leaf block(s) through GetBlockSynchronous, 0 different from the source." \
    <<<"$out" || fail "read back: $out"
look replaced
grep -qx "Block size: 64 x 48 x 8 voxels" "$work/replaced.txt" || fail "not replaced: $(cat "$work/replaced.txt")"
cmp -s "$work/before.png" "$work/replaced.png" && fail "the replaced project renders as the old one"
[ "$(ls -A "$work/projects")" = "sample" ] || fail "left beside the project: $(ls -A "$work/projects")"
echo "OK"
