#!/usr/bin/env bash
# qvistor create-project prints its texts in order and makes a project that a second run
# can describe and the volume library lists (so the project list shows it); bad requests fail
# with their texts and leave nothing behind.
set -uo pipefail
app="$1"
work="$2"
rm -rf "$work/series" "$work/out" "$QVISTOR_HOME"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

"$app" generate-sample "$work/series" 61 47 13 >/dev/null || fail "generate-sample"

out=$("$app" create-project "$work/series/sample_0000.tif" "$work/out" brain 8 "0.5,0.5,2") || fail "create-project: $out"
first=$(echo "$out" | head -1)
[ "$first" = "Found 13 file(s) from which to create the project." ] || fail "first text: $first"
[ "$(echo "$out" | sed -n 2p)" = "Marked for downsampling to 8-bit." ] || fail "second text: $out"
echo "$out" | sed -n '3,$p' | head -n -3 | grep -qv '^Creating project: [0-9]*% complete...$' && fail "progress texts: $out"
[ "$(echo "$out" | tail -3 | head -1)" = "Finished creating project." ] || fail "finish text: $out"
[ "$(echo "$out" | tail -2 | head -1)" = 'Added project "brain" to library.' ] || fail "library text: $out"
[ "$(echo "$out" | tail -1)" = "Voxel size set to (0.5, 0.5, 2)." ] || fail "voxel size text: $out"
# The library holds the project by its full path (also when the folder was given relative), once
# however often it is made again.
brain="$(cd "$work/out" && pwd -P)/brain/brain.qvg"
(cd "$work" && "$app" create-project series/sample_0000.tif out brain 8 "0.5,0.5,2" >/dev/null) || fail "create-project again"
[ "$("$app" library list | cut -f1,2)" = "brain	$brain" ] || fail "library: $("$app" library list)"

desc=$("$app" describe-project "$work/out/brain") || fail "describe-project: $desc"
grep -q '^Samples: 8-Bit, 1 channel(s)$' <<< "$desc" || fail "samples: $desc"
grep -q '^Extent: 61 x 47 x 13 voxels$' <<< "$desc" || fail "extent: $desc"
grep -q '^Voxel size: 0.5 x 0.5 x 2' <<< "$desc" || fail "voxel size: $desc"

# Bad requests: their text, a non-zero exit, and no project.
expect_refusal() {
    local text="$1"; shift
    local got
    got=$("$app" create-project "$@" 2>/dev/null) && fail "accepted: $*"
    [ "$got" = "$text" ] || fail "expected '$text', got '$got'"
}
expect_refusal "The file at \"$work/none.tif\" could not be found." "$work/none.tif" "$work/out" other
expect_refusal "Voxel size was not applied; not enough comma-separated dimensions were found." \
    "$work/series/sample_0000.tif" "$work/out" other "" "1,2"
expect_refusal "The project name \"..\" cannot be used: it names a folder, not a project." \
    "$work/series/sample_0000.tif" "$work/out" ..
# Formats without a reader (LIF, BMP) are named unsupported before anything is made.
printf 'not read here' > "$work/scan.lif"
expect_refusal "Unsupported file type." "$work/scan.lif" "$work/out" other
[ -e "$work/out/other" ] && fail "a refused request left a project"
"$app" describe-project "$work/out/brain" >/dev/null || fail "the existing project was harmed"

# A series that breaks part-way: the failure text, and the half project is gone.
head -c 200 "$work/series/sample_0007.tif" > "$work/broken.tif" && mv "$work/broken.tif" "$work/series/sample_0007.tif"
got=$("$app" create-project "$work/series/sample_0000.tif" "$work/out" broken 2>/dev/null) && fail "broken series accepted"
echo "$got" | tail -1 | grep -q '^Creating the project failed: ' || fail "broken series text: $got"
[ -e "$work/out/broken" ] && fail "the broken series left a project"
[ "$("$app" library list | cut -f1)" = brain ] || fail "a refused or failed request was listed: $("$app" library list)"
"$app" describe-project "$work/out/broken" >/dev/null 2>&1 && fail "describe of a missing project succeeded"
echo "PASSED"
