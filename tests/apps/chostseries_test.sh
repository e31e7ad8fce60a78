#!/usr/bin/env bash
# qvistor-chost inspect on a TIFF series another program wrote: the series is described, opened
# through the exports (TIFF stack, 8 bits, first channel), its middle plane is the expected
# voxels, and the PNG and TIFF it writes decode (by our own reader here, not the engine) to
# those voxels. A missing file, a series of damaged files and an output folder that is not there
# fail with a reason (the folder named), not a crash.
# usage: chostseries_test.sh QVISTOR-CHOST
set -euo pipefail
chost="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

mkdir "$work/series" "$work/out"
/usr/bin/python3 "$here/tiffplanes.py" write "$work/series" 37 23 5
out="$("$chost" inspect "$work/series/plane_002.tif" --out "$work/out")" || fail "inspect: exit $?: $out"
echo "$out"
grep -q "^series: type TIFF (3), 5 files" <<<"$out" || fail "series: $out"
grep -qx "opened: 37x23x5, 2 channels, 16-Bit" <<<"$out" || fail "opened: $out"
expected="$(/usr/bin/python3 "$here/tiffplanes.py" expect 37 23 2)"
grep -qx "plane 2: 37x23 8-bit, rows top first sha256 $expected" <<<"$out" || fail "plane voxels: $out"
[ "$(/usr/bin/python3 "$here/tiffplanes.py" decode "$work/out/middle.png")" = "$expected" ] || fail "PNG rows differ"
[ "$(/usr/bin/python3 "$here/tiffplanes.py" decode "$work/out/middle.tif")" = "$expected" ] || fail "TIFF rows differ"
grep -qx "png reader through TIFFReader_GetSize: 37x23x1, through IReader_GetSize: 37x23x1" <<<"$out" \
    || fail "dispatch: $out"
grep -qx "read back: png equal, tiff equal" <<<"$out" || fail "read back: $out"

# A file that is not there, and a series whose files are damaged: a reason and status 1.
set +e
err="$("$chost" inspect "$work/nothing_001.tif" --out "$work/out" 2>&1)"
status=$?
[ "$status" -eq 1 ] || fail "missing: exit $status: $err"
grep -q "not a TIFF series\|did not open" <<<"$err" || fail "missing: $err"
mkdir "$work/damaged"
for i in 0 1 2; do head -c 40 "$work/series/plane_00$i.tif" >"$work/damaged/plane_00$i.tif"; done
err="$("$chost" inspect "$work/damaged/plane_001.tif" --out "$work/out" 2>&1)"
status=$?
[ "$status" -eq 1 ] || fail "damaged: exit $status: $err"
grep -q "did not open\|could not be read" <<<"$err" || fail "damaged: $err"
err="$("$chost" inspect "$work/series/plane_002.tif" --out "$work/none" 2>&1)"
status=$?
[ "$status" -eq 1 ] || fail "missing output folder: exit $status: $err"
[ "$err" = "qvistor-chost inspect: the folder $work/none does not exist" ] || fail "missing output folder: $err"
[ -e "$work/none" ] && fail "the output folder was made"
"$chost" inspect >/dev/null 2>&1
[ $? -eq 2 ] || fail "no file is a usage error"
set -e
