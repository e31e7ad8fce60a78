#!/usr/bin/env bash
# qvistor-chost convert turns a series qvistor generate-sample wrote into a project through
# the exports alone: it prints its progress, every leaf block read back through OpenProject
# and GetBlockSynchronous equals the source, and every block equals the project qvistor
# create-project makes of the same series (16 bits and reduced to 8). A conversion killed
# half-way reads back as interrupted, and one killed while it replaces a project leaves that
# project whole; a missing series, or one with a damaged plane, fails with a reason and leaves
# no project.
# usage: chostconvert_test.sh QVISTOR QVISTOR-CHOST
set -euo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
app="$1"
chost="$2"
work="$(mktemp -d)"
pid=""
trap 'qv_stop -9 "$pid"; rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# Over 64 Mi voxels: the pyramid has eight leaves below its root.
"$app" generate-sample "$work/series" 520 400 330 >/dev/null || fail "generate-sample"
ref="$work/series/sample_0000.tif"

for bits in 16 8; do
    flag=""; depth=""
    if [ "$bits" = 8 ]; then flag="--8bit"; depth="8"; fi
    out="$("$chost" convert "$ref" "$work/chost" "p$bits" $flag)" || fail "convert $bits: $out"
    echo "$out"
    grep -q "^Found 330 file(s) from which to create the project.$" <<<"$out" || fail "files: $out"
    grep -q "^Creating project: [0-9]*% complete\.\.\.$" <<<"$out" || fail "no progress: $out"
    grep -q "^Creating project: 100% complete in " <<<"$out" || fail "no end: $out"
    grep -qx "Read back: status 5 (valid), 8 leaf block(s) through GetBlockSynchronous, 0 different from the source." \
        <<<"$out" || fail "read back $bits: $out"
    "$app" create-project "$ref" "$work/app" "p$bits" $depth >/dev/null || fail "create-project $bits"
    same="$("$chost" compare "$work/chost/p$bits/p$bits.qvg" "$work/app/p$bits/p$bits.qvg")" || fail "compare $bits: $same"
    echo "$same"
    grep -qx "compared 9 block(s): 0 different" <<<"$same" || fail "compare $bits: $same"
done
grep -q "type 0," <<<"$same" || fail "the 8-bit projects are not 8-bit: $same"

# kill_converting LOG ARGS...: qvistor-chost convert ARGS killed while it converts, past 0% (a
# kill at once can come before the container has its headers); its output in LOG.
kill_converting() {
    local log="$1"
    shift
    "$chost" convert "$@" >"$log" 2>&1 &
    pid=$!
    for _ in $(seq 1 2000); do
        grep -q "[1-9][0-9]*% complete\.\.\.$" "$log" && break
        sleep 0.005
    done
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    if grep -q "100% complete" "$log"; then fail "the conversion ended before it was killed: $*"; fi
}

# Killed while it converts: the file has no index and reads back as interrupted.
"$app" generate-sample "$work/long" 520 400 660 >/dev/null || fail "generate-sample long"
kill_converting "$work/cut.log" "$work/long/sample_0000.tif" "$work/cut" cut
status="$("$chost" status "$work/cut/cut/cut.qvg" 2>/dev/null)" || fail "status: $status"
[ "$status" = "status 2 (conversion interrupted)" ] || fail "interrupted: $status"

# Killed while it replaces a project: the old project stays whole and reads as before; the
# next conversion clears what the killed one left and replaces it.
kill_converting "$work/over.log" "$work/long/sample_0000.tif" "$work/chost" p16
same="$("$chost" compare "$work/chost/p16/p16.qvg" "$work/app/p16/p16.qvg")" || fail "compare after the kill: $same"
grep -qx "compared 9 block(s): 0 different" <<<"$same" || fail "the old project changed: $same"
out="$("$chost" convert "$ref" "$work/chost" p16 --no-check)" || fail "convert after the kill: $out"
[ "$(ls -A "$work/chost")" = "$(printf 'p16\np8')" ] || fail "left beside the projects: $(ls -A "$work/chost")"

# A series with a plane cut short: a failure that names the reason, and no project left
# behind that only looks like one.
"$app" generate-sample "$work/cut-plane" 64 48 8 >/dev/null || fail "generate-sample cut-plane"
truncate -s 1000 "$work/cut-plane/sample_0003.tif"
set +e
err="$("$chost" convert "$work/cut-plane/sample_0000.tif" "$work/damaged" sample 2>&1)"
code=$?
set -e
[ "$code" -eq 1 ] || fail "damaged series: exit $code: $err"
grep -q "the source could not be read whole.*the unfinished project was removed" <<<"$err" || fail "damaged series: $err"
[ -z "$(ls -A "$work/damaged")" ] || fail "the damaged series left: $(ls -R "$work/damaged")"

# A series that is not there, and a usage error.
set +e
err="$("$chost" convert "$work/none_0000.tif" "$work/chost" none 2>&1)"
code=$?
set -e
[ "$code" -eq 1 ] || fail "missing series: exit $code: $err"
grep -q "not a TIFF series" <<<"$err" || fail "missing series: $err"
[ ! -e "$work/chost/none" ] || fail "a project was made of nothing"
set +e
"$chost" convert "$ref" "$work/chost" >/dev/null 2>&1
code=$?
set -e
[ "$code" -eq 2 ] || fail "usage: exit $code"
echo "OK"
