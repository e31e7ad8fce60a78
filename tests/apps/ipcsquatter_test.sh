#!/usr/bin/env bash
# `qvistor ipc` takes answers only from a listener of its own user. A listener run as another
# user ("nobody", through setpriv) at the address sends the end of an answer over and over,
# which a client that trusted it would report as a success: the client refuses it, says why
# and exits 1. Changing user needs root; without it the test says so and passes.
# usage: ipcsquatter_test.sh QVISTOR WORK
set -uo pipefail
app="$(realpath "$1")"
work="$2"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null || ! command -v nngcat >/dev/null; then
    echo "SKIPPED: a listener of another user needs root, setpriv and nngcat"
    exit 0
fi
socket="/tmp/qvistor-squat-$$.ipc"
forged="/tmp/qvistor-squat-$$.answer"
squatter=""
cleanup() {
    [ -n "$squatter" ] && kill "$squatter" 2>/dev/null
    rm -f "$socket" "$forged"
}
trap cleanup EXIT
printf '\t\0' >"$forged"
chmod 644 "$forged"
setpriv --reuid=65534 --regid=65534 --clear-groups \
    nngcat --pair0 --listen "ipc://$socket" --file "$forged" --interval 1 --count 60 >/dev/null 2>&1 &
squatter=$!
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
[ -S "$socket" ] || fail "the other user's listener did not start"
[ "$(stat -c %u "$socket")" = 65534 ] || fail "the listener's socket is not the other user's"

"$app" ipc --address "ipc://$socket" --timeout 5 1 "$work/projects" "forged" >"$work/out" 2>&1
status=$?
[ "$status" = 1 ] || fail "the client took the other user's answer: exit $status, $(cat "$work/out")"
grep -q "another user" "$work/out" || fail "no reason given: $(cat "$work/out")"
echo "ipc refuses a listener of another user: OK"
