#!/usr/bin/env bash
# The default IPC address is each user's own (under their XDG_RUNTIME_DIR): engines of two
# users (two runtime folders here) each serve their own channel; a second engine at a taken
# address says so and leaves the first one serving, and so it does of its taken launch-link
# name; a runtime folder open to others is passed
# over, with the reason. SIGTERM and SIGINT close `view` as its
# window's close does: a waiting IPC client gets the end of its answer, and the open project
# is closed (its metadata written back, its working folder removed); a signal while the view
# is still starting ends it as well.
# usage: ipcusers_test.sh QVISTOR WORK BUILD
set -uo pipefail
app="$(realpath "$1")"
work="$2"
cd "$3"  # the working folder holds data.kz
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
export QVISTOR_HOME="$work/home"
unset QVISTOR_IPC_ADDRESS
# Short paths of their own: socket paths are limited to about 100 bytes.
runtime="$(mktemp -d /tmp/qvistor-users-XXXXXX)"
mkdir -m 700 "$runtime/one" "$runtime/two"
engines=()
cleanup() {
    for pid in "${engines[@]}"; do kill -9 "$pid" 2>/dev/null; done
    rm -rf "$runtime"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    for f in "$work"/*.err; do [ -f "$f" ] && { echo "== $f"; tail -5 "$f"; }; done
    exit 1
}
wait_for() {
    local deadline=$((SECONDS + 60))
    until eval "$1"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
# start NAME USER-FOLDER [view arguments...]: a `view` of that user; its pid in $started.
start() {
    local name="$1" folder="$2"
    shift 2
    XDG_RUNTIME_DIR="$runtime/$folder" "$app" view "$@" >"$work/$name.out" 2>"$work/$name.err" &
    started=$!
    engines+=("$started")
    wait_for "grep -q '^Serving IPC at ' '$work/$name.out' || ! kill -0 $started 2>/dev/null"
    grep -q "^Serving IPC at ipc://$runtime/$folder/Qvistor\$" "$work/$name.out" ||
        fail "$name does not serve its user's address: $(cat "$work/$name.out")"
}
ask() { XDG_RUNTIME_DIR="$runtime/$1" "$app" ipc --timeout 30 "${@:2}"; }

"$app" generate-sample "$work/series" 64 48 3 >/dev/null || fail "generate-sample"
"$app" generate-sample "$work/big" 320 320 40 >/dev/null || fail "generate-sample big"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" blobs "" "1,1,1" >/dev/null ||
    fail "create-project"

start one one "$work/projects/blobs"
one=$started
start two two
two=$started

# A second engine of the first user: the address is taken, said plainly; it runs on.
XDG_RUNTIME_DIR="$runtime/one" "$app" view --frames 3 >"$work/third.out" 2>"$work/third.err" ||
    fail "the third engine failed: $(cat "$work/third.err")"
grep -q "The IPC address ipc://$runtime/one/Qvistor is taken: another running engine serves it" "$work/third.err" ||
    fail "the third engine did not say the address is taken: $(cat "$work/third.out" "$work/third.err")"
! grep -q "^Serving IPC" "$work/third.out" || fail "two engines serve one address"
# Its launch-link name is taken too (by the first engine, same user and home): said the same way.
grep -q "This engine takes no launch links: the launch-link name \".*\" is taken by another running engine of this user (process $one)" "$work/third.err" ||
    fail "the third engine did not say its launch-link name is taken: $(cat "$work/third.err")"

# A runtime folder open to other users is passed over, and the client says why.
mkdir -m 777 "$runtime/open"
XDG_RUNTIME_DIR="$runtime/open" "$app" ipc --timeout 5 4 >"$work/open.out" 2>"$work/open.err"
grep -q "^qvistor: XDG_RUNTIME_DIR ($runtime/open) has mode 0777; it must be 0700 (this user's alone); the IPC channel is at ipc:///tmp/qvistor-$(id -u)/Qvistor instead\.\$" "$work/open.err" ||
    fail "a runtime folder open to others was not passed over: $(cat "$work/open.out" "$work/open.err")"

# Each user's client reaches their own engine (and the first still serves after the third's try).
[ "$(ask one 4)" = "Refreshed 2D UI project list." ] || fail "the first user's refresh"
[ "$(ask two 4)" = "Refreshed 2D UI project list." ] || fail "the second user's refresh"
wait_for "[ \$(grep -c '^Project list refreshed' '$work/one.out') = 1 ] && [ \$(grep -c '^Project list refreshed' '$work/two.out') = 1 ]" ||
    fail "each engine did not hear its own user's request: one $(grep -c refreshed "$work/one.out"), two $(grep -c refreshed "$work/two.out")"

# The open project's working copy of its metadata exists while it is open.
ls -d "$QVISTOR_HOME"/LocalAppData/Qvistor/.blobs_meta-* >/dev/null 2>&1 || fail "no working folder of the open project"

# SIGTERM while a client waits for a creation's answer.
ask one 1 "$work/big/sample_0000.tif" "$work/projects" big "" "" >"$work/client.txt" 2>&1 &
client=$!
wait_for "grep -q '^Found 40 file' '$work/client.txt'" || fail "no answer began: $(cat "$work/client.txt")"
kill -TERM "$one"
wait "$one"
status=$?
[ "$status" = 0 ] || fail "view ended with $status on SIGTERM"
grep -q '^Stopping on SIGTERM$' "$work/one.out" || fail "no stop line: $(cat "$work/one.out")"
grep -q '^Ran [0-9]* frames$' "$work/one.out" || fail "view did not end as a closed window does: $(cat "$work/one.out")"
# The client gets the end of its answer. A creation the engine cut short as it stopped (its
# project never reached the library) is a failure: exit 1 with a line saying so.
wait "$client"
status=$?
if grep -q '^The engine is shutting down; ' "$work/client.txt"; then
    [ "$status" = 1 ] || fail "a request the engine did not complete ended with $status: $(cat "$work/client.txt")"
    grep -q '^ERROR: The engine shut down before the request was completed\.$' "$work/client.txt" ||
        fail "the client did not say the request was not completed: $(cat "$work/client.txt")"
else
    [ "$status" = 0 ] && grep -q '^Added project "big" to library\.$' "$work/client.txt" ||
        fail "the waiting client got no end of its answer: $status, $(cat "$work/client.txt")"
fi
! ls -d "$QVISTOR_HOME"/LocalAppData/Qvistor/.blobs_meta-* >/dev/null 2>&1 || fail "the project was not closed"

# SIGINT (Ctrl+C) does the same.
kill -INT "$two"
wait "$two"
status=$?
[ "$status" = 0 ] || fail "view ended with $status on SIGINT"
grep -q '^Stopping on SIGINT$' "$work/two.out" || fail "no stop line: $(cat "$work/two.out")"
engines=()

# A stop signal while the view is still starting (opening its project, before its window
# shows) ends it too, rather than being lost and leaving it running.
mkdir -m 700 "$runtime/early"
XDG_RUNTIME_DIR="$runtime/early" "$app" view "$work/projects/blobs" --frames 1000000 >"$work/early.out" 2>"$work/early.err" &
early=$!
engines+=("$early")
# Sent once the engine takes the signal itself (SIGTERM, bit 15, in the blocked mask of its
# main thread), before it has opened anything.
takes_sigterm() { local mask; mask=$(awk '/^SigBlk:/ {print $2}' "/proc/$1/status" 2>/dev/null) && [ -n "$mask" ] && (( 0x$mask & 0x4000 )); }
wait_for "takes_sigterm $early || ! kill -0 $early 2>/dev/null"
kill -TERM "$early"
wait_for "! kill -0 $early 2>/dev/null" || fail "a view stopped while it started still runs: $(cat "$work/early.out")"
wait "$early"
status=$?
[ "$status" = 0 ] || fail "view ended with $status on SIGTERM while starting"
grep -q '^Stopping on SIGTERM$' "$work/early.out" || fail "no stop line: $(cat "$work/early.out")"
engines=()
echo "IPC addresses of their own, and stop signals: all checks passed"
