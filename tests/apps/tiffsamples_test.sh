#!/usr/bin/env bash
# TIFF planes whose extra samples are unspecified (ExtraSamples 0) carry data: each becomes a
# channel of the project, up to the project's four; a pixel of more is refused and no
# project is made. The files come from tifffile, as other programs write them.
set -uo pipefail
app="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

/usr/bin/python3 - "$work" <<'PY' || fail "writing the series (scripts/install-deps.sh installs tifffile)"
import os
import sys
import numpy
import tifffile
work = sys.argv[1]
for samples in (4, 6):
    os.makedirs("%s/s%d" % (work, samples))
    for z in range(3):
        plane = numpy.zeros((12, 10, samples), numpy.uint8)
        for s in range(samples):
            plane[:, :, s] = 10 * s + z  # channel s of plane z holds 10 s + z
        tifffile.imwrite("%s/s%d/plane_%02d.tif" % (work, samples, z), plane, photometric="minisblack",
                         planarconfig="contig")
    extra = tifffile.TiffFile("%s/s%d/plane_00.tif" % (work, samples)).pages[0].tags["ExtraSamples"].value
    assert list(numpy.atleast_1d(extra)) == [0] * (samples - 1), extra
PY

out=$("$app" create-project "$work/s4/plane_00.tif" "$work/out" four 2>&1) || fail "1 + 3 unspecified samples: $out"
"$app" describe-project "$work/out/four" | grep -q "^Samples: .*, 4 channel(s)$" ||
    fail "not 4 channels: $("$app" describe-project "$work/out/four")"

out=$("$app" create-project "$work/s6/plane_00.tif" "$work/out" six 2>&1) && fail "1 + 5 unspecified samples accepted: $out"
grep -q "has 6 samples per pixel; a project holds at most 4 channels" <<< "$out" || fail "refusal: $out"
[ -e "$work/out/six" ] && fail "the refused series left a project"
echo "PASSED"
