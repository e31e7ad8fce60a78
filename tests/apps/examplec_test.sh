#!/usr/bin/env bash
# examples/c/convert_and_read.c, the C host example: a generated series becomes a project
# through the C exports, and the project's coarsest block reads back with the sample's mean;
# a file that is no series is refused with exit 1.
# usage: examplec_test.sh QVISTOR EXAMPLE WORK
set -uo pipefail
app="$1"
example="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }
"$app" generate-sample "$work/series" 48 40 20 >/dev/null || fail "generate-sample"
"$example" "$work/series/sample_0000.tif" "$work/projects" blobs >"$work/out.txt" 2>&1 || fail "example: $(cat "$work/out.txt")"
grep -q "^Converted .* into .*/projects/blobs/blobs.qvg$" "$work/out.txt" || fail "no conversion line: $(cat "$work/out.txt")"
# A 16-bit sample: the coarsest block's mean is that of soft blobs over a dim background.
grep -Eq "^Coarsest block: [0-9]+ x [0-9]+ x [0-9]+ voxels of 2 byte\(s\), mean sample [1-9][0-9]*\.[0-9]$" "$work/out.txt" ||
    fail "block line: $(cat "$work/out.txt")"
echo "not a series" >"$work/note.txt"
"$example" "$work/note.txt" "$work/projects" other >"$work/bad.txt" 2>&1
[ $? -eq 1 ] || fail "a text file was not refused with exit 1: $(cat "$work/bad.txt")"
grep -q "not a TIFF series" "$work/bad.txt" || fail "message: $(cat "$work/bad.txt")"
[ ! -e "$work/projects/other" ] || fail "a refused run left a project folder"
"$example" >/dev/null 2>&1
[ $? -eq 2 ] || fail "no arguments did not exit 2"
echo ok
