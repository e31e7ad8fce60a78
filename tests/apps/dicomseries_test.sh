#!/usr/bin/env bash
# DICOM series written by pydicom, made into projects and pictures as a user would: a series
# without instance numbers keeps all its planes; 12-bit samples are reduced to 8 bits and
# said so, or kept with 16; a signed CT series (with its Window Center and Width, or without:
# the data's own window) and a MONOCHROME1 series draw their structure (a disc in an empty
# box), not a white box.
# usage: dicomseries_test.sh QVISTOR WORK ARCHIVE_FOLDER
set -uo pipefail
app="$1"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
writer="$here/../voxels/pydicomseries.py"
cd "$3"  # the working folder holds the engine's data.kz
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }
write() { /usr/bin/python3 "$writer" "$1" "$work/in/$1" || fail "writing $1 with pydicom"; }

for c in no-instance-numbers twelve-bits ct-phantom ct-phantom-unwindowed monochrome1-phantom box-phantom; do write "$c"; done

# Five files without instance numbers: five planes, spaced by their positions.
out=$("$app" create-project "$work/in/no-instance-numbers/s0.dcm" "$work/projects" planes 2>&1) || fail "planes: $out"
grep -q "^Found 5 file(s)" <<<"$out" || fail "planes: $out"
described=$("$app" describe-project "$work/projects/planes")
grep -qx "Extent: 40 x 30 x 5 voxels" <<<"$described" || fail "planes: $described"
grep -qx "Voxel size: 0.5 x 0.5 x 2 mm" <<<"$described" || fail "planes: $described"

# 12 stored bits: reduced by default, and said; kept with 16.
note="12-bit samples reduced to 8 bits; give 16 to keep them."
out=$("$app" create-project "$work/in/twelve-bits/t0.dcm" "$work/projects" reduced 2>&1) || fail "reduced: $out"
grep -qxF "$note" <<<"$out" || fail "reduced: the reduction is not said: $out"
grep -qx "Samples: 8-Bit, 1 channel(s)" <<<"$("$app" describe-project "$work/projects/reduced")" || fail "reduced"
out=$("$app" create-project "$work/in/twelve-bits/t0.dcm" "$work/projects" kept 16 2>&1) || fail "kept: $out"
grep -qF "$note" <<<"$out" && fail "kept: $out"
described=$("$app" describe-project "$work/projects/kept")
grep -qx "Samples: 16-Bit, 1 channel(s)" <<<"$described" || fail "kept: $described"
grep -qx "Voxel size: 0.5 x 0.5 x 1 mm" <<<"$described" || fail "kept: $described"

for c in ct-phantom ct-phantom-unwindowed monochrome1-phantom box-phantom; do
    out=$("$app" create-project "$work/in/$c/ph0.dcm" "$work/projects" "$c" 2>&1) || fail "$c: $out"
    out=$("$app" render-project "$work/projects/$c" "$work/$c.png" --size 320x240 2>&1) || fail "$c: render-project: $out"
done

# The disc is a third of the box's square: drawn alone it lights a third to a half of what
# the whole box does (a white box lights all of it).
/usr/bin/python3 - "$here" "$work" <<'PY' || exit 1
import sys
sys.path.insert(0, sys.argv[1])
from pngrows import decode
work = sys.argv[2]
def lit(name):
    _, _, rows = decode(work + "/" + name + ".png")
    return sum(1 for row in rows for i in range(0, len(row), 3) if max(row[i:i + 3]) > 100)
box = lit("box-phantom")
if box < 2000:
    sys.exit("FAILED: the box draws only %d pixels" % box)
for name in ("ct-phantom", "ct-phantom-unwindowed", "monochrome1-phantom"):
    share = lit(name) / box
    if not 0.2 < share < 0.7:
        sys.exit("FAILED: %s lights %.2f of the box's pixels, not its disc" % (name, share))
PY
echo "passed"
