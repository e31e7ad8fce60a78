#!/usr/bin/env bash
# The instrument facade from a C program that opens libqvistor.so at run time: projects from a
# TIFF stack and a time series, the crosshair's integers, and a LIF file refused.
set -uo pipefail
client="$1"; library="$2"; app="$3"; work="$4"
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$work"; mkdir -p "$work/stack" "$work/series" "$work/out"
/usr/bin/python3 "$here/writeseries.py" camera "$work/stack" 20 16 10 || fail "stack fixture"
/usr/bin/python3 "$here/writeseries.py" camera "$work/series" 12 8 4 || fail "series fixture"
printf 'LIF is not read here' > "$work/scan.lif"
stack=$(ls "$work/stack" | head -1); series=$(ls "$work/series" | head -1)
out=$("$client" "$library" "$work/out" "$work/stack/$stack" "$work/series/$series" "$work/scan.lif" 2>"$work/stderr")
code=$?
echo "$out" | tail -5
[ $code -eq 0 ] || fail "the client failed ($code): $(cat "$work/stderr")"
grep -q '^Creating project\.\.\.$' <<< "$out" || fail "no progress lines"
[ "$(grep -c '^Finished creating project!$' <<< "$out")" = 2 ] || fail "not two finished lines"
grep -q 'Unsupported file type\.$' <<< "$out" || fail "the LIF file was not called unsupported"
# One time frame per file of the series; the stack is one frame of 10 planes.
movie=$("$app" describe-project "$work/out/movie/movie.qvg") || fail "describe movie: $movie"
grep -qi 'frames: *4' <<< "$movie" || fail "the time series has not 4 frames: $movie"
stackinfo=$("$app" describe-project "$work/out/stack/stack.qvg") || fail "describe stack"
grep -qi 'frames: *1' <<< "$stackinfo" || fail "the stack has not 1 frame: $stackinfo"
grep -q 'Block size: 20 x 16 x 12 voxels' <<< "$stackinfo" || fail "the stack's block: $stackinfo"
echo PASSED
