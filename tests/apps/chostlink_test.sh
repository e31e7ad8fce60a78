#!/usr/bin/env bash
# A launch link reaches a C host: qvistor-chost runs the engine through the exports, connects
# its callback to the session's DDEHandler, and a `qvistor link` data-sharing text sent while
# the check is off arrives once, only after the host enabled the check.
# usage: chostlink_test.sh QVISTOR QVISTOR-CHOST WORK ARCHIVE_FOLDER
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
app="$(realpath "$1")"
chost="$(realpath "$2")"
work="$3"
cd "$4"  # the working folder holds data.kz
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
fail() { echo "FAILED: $*"; [ -f "$work/host.out" ] && cat "$work/host.out"; exit 1; }

"$chost" run --mode manual --frames 2 --await-link 8 >"$work/host.out" 2>"$work/host.err" &
host=$!
trap 'qv_stop "$host"' EXIT
for _ in $(seq 300); do grep -q "^awaiting link" "$work/host.out" && break; kill -0 "$host" 2>/dev/null || break; sleep 0.1; done
grep -q "^awaiting link" "$work/host.out" || fail "the host did not come up: $(tail -5 "$work/host.err")"
link="q::vaultra::https://share.example/p?id=7"
"$app" link "$link" >/dev/null || fail "qvistor link was refused"
wait "$host"
status=$?
trap - EXIT
cat "$work/host.out"
grep -qxF "link: $link (calls with the check off 0, on 1)" "$work/host.out" || fail "the link did not arrive once"
[ "$status" -eq 0 ] || fail "qvistor-chost run exit $status"
echo "chost link: OK"
