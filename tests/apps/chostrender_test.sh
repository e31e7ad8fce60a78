#!/usr/bin/env bash
# qvistor-chost render opens a generated project (analytic blobs) in the engine through the
# exports alone, streams it until every block has arrived, switches render and palette and
# writes a PNG that matches a CPU maximum-intensity projection of the same blobs seen from the
# same camera, and qvistor render-project of the same view (the engine's own camera); a flat
# volume below the engine's camera draws in both; bad input fails with a reason and writes
# nothing. Both run from a folder that does not hold data.kz.
# Usage: chostrender_test.sh QVISTOR QVISTOR-CHOST WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$(realpath "$1")"
chost="$(realpath "$2")"
work="$3"
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
cd "$work"  # no data.kz here: the engine finds its own
fail() { echo "FAILED: $*"; exit 1; }
py() { /usr/bin/python3 "$@"; }

n=48
py "$here/blobmip.py" write "$work/blobs" $n || fail "blob series"
"$app" create-project "$work/blobs/blob_0000.tif" "$work/projects" blobs >/dev/null || fail "create-project"
project="$work/projects/blobs"
# The first run writes the user's settings: the volume over black from then on (no sky, no
# scale bar), for both programs.
"$chost" render "$project" "$work/first.png" --size 64x48 >/dev/null || fail "first chost render"
config="${QVISTOR_HOME:?}/LocalAppData/Qvistor/config.xml"
[ -f "$config" ] || fail "no settings written at $config"
sed -i 's|<int name="skyboxID" value="[0-9-]*" />|<int name="skyboxID" value="-1" />|;
        s|<bool name="scaleBar" value="True" />|<bool name="scaleBar" value="False" />|' "$config"

out=$("$chost" render "$project" "$work/chost.png" --size 240x180 --render "Maximum Intensity" 2>&1) ||
    fail "chost render: $out"
[ "$(tail -n 1 <<<"$out")" = "Wrote $work/chost.png (240 x 180)" ] || fail "text: $out"
ref=$("$app" render-project "$project" "$work/app.png" --size 240x180 --render "Maximum Intensity" \
    --camera engine 2>&1) || fail "render-project --camera engine: $ref"
matrix=$(sed -n 's/^Project to clip: //p' <<<"$ref")
[ -n "$matrix" ] || fail "render-project printed no matrix: $ref"

# Both pictures against the CPU projection: the mean difference inside the volume's outline
# (both scaled to their brightest value), few pixels far off, the brightest spot in place.
for picture in chost app; do
    read -r mean far offset <<<"$(py "$here/blobmip.py" compare "$work/$picture.png" $n $matrix)" ||
        fail "compare $picture"
    echo "$picture vs CPU projection: mean $mean, far $far, brightest offset $offset px"
    py -c "import sys; m, f, o = map(float, sys.argv[1:]); sys.exit(0 if m <= 0.03 and f <= 0.01 and o <= 3 else 1)" \
        "$mean" "$far" "$offset" || fail "$picture differs from the CPU projection: $mean $far $offset"
done
same=$(py "$here/blobmip.py" same "$work/chost.png" "$work/app.png") || fail "same"
echo "chost vs render-project: mean difference $same"
py -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 0.01 else 1)" "$same" ||
    fail "qvistor-chost render and render-project differ: $same"

# A flat volume, 300 x 200 x 48: the engine's own camera sees it in the lower part of the
# picture, and both programs draw it.
"$app" generate-sample "$work/flat" 300 200 48 >/dev/null || fail "flat series"
"$app" create-project "$work/flat/sample_0000.tif" "$work/projects" flat >/dev/null || fail "create flat"
out=$("$chost" render "$work/projects/flat" "$work/flat-chost.png" --size 160x120 2>&1) || fail "chost flat: $out"
out=$("$app" render-project "$work/projects/flat" "$work/flat-app.png" --size 160x120 --camera engine 2>&1) ||
    fail "render-project --camera engine of the flat volume: $out"
[ "$(tail -n 1 <<<"$out")" = "Wrote $work/flat-app.png (160 x 120)" ] || fail "flat text: $out"

# Another render and the default one draw too.
"$chost" render "$project" "$work/ea.png" --size 80x60 --render "emission absorption" >/dev/null ||
    fail "render by a name in other letter case"
"$chost" render "$project" "$work/default.png" --size 80x60 >/dev/null || fail "default render"

# expect_failure WHAT CODE ARGS...: the render of ARGS ends with CODE and a message ($err).
expect_failure() {
    local what="$1" code="$2"; shift 2
    local status
    err=$("$chost" render "$@" 2>&1 >/dev/null)
    status=$?
    [ "$status" -eq "$code" ] || fail "$what: exit $status, not $code: $err"
    [ -n "$err" ] || fail "no message: $what"
}
expect_failure "no picture name" 2 "$project"
expect_failure "not a PNG" 2 "$project" "$work/bad.jpg"
expect_failure "size 0" 2 "$project" "$work/bad.png" --size 0x10
expect_failure "bad size" 2 "$project" "$work/bad.png" --size 100
expect_failure "unknown option" 2 "$project" "$work/bad.png" --azimuth 3
for bad in 0 -1 1.5 x 86401; do expect_failure "timeout $bad" 2 "$project" "$work/bad.png" --timeout "$bad"; done
expect_failure "missing project" 1 "$work/none" "$work/bad.png"
expect_failure "a folder of images" 1 "$work/blobs" "$work/bad.png"
expect_failure "missing folder" 1 "$project" "$work/no/such/bad.png"
expect_failure "unknown render" 1 "$project" "$work/bad.png" --render "No Such Render"
# Its blocks never arrive: given up on after the time the run asks for, said with the reason.
cp -r "$project" "$work/damaged"
truncate -s -1 "$work/damaged/blobs.qvg"
expect_failure "damaged project" 1 "$work/damaged" "$work/bad.png" --timeout 2
grep -q "did not arrive in 2 s; no picture was written" <<<"$err" || fail "damaged project: $err"
[ -e "$work/bad.png" ] && fail "a refused request wrote a picture"
echo "chost render: ok"
