#!/usr/bin/env bash
# qvistor-chost room: a C host runs a room server and two clients on loopback through the
# exports alone (discovery, a wrong access code refused, both joined and listed by the
# server, a silent server dropped by the clients); while the room is up `qvistor
# discover-rooms` lists it.
# Usage: chostroom_test.sh QVISTOR QVISTOR-CHOST WORK ARCHIVE_FOLDER
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
here="$(cd "$(dirname "$0")" && pwd)"
app="$(realpath "$1")"
chost="$(realpath "$2")"
work="$3"
cd "$4"  # the working folder holds the engine's data.kz
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
fail() { echo "FAILED: $*"; [ -f "$work/room.out" ] && cat "$work/room.out"; exit 1; }

read -r udp tcp < <(/usr/bin/python3 "$here/freeports.py")
[ -n "${tcp:-}" ] || fail "no free ports"
read -r _ clienttcp < <(/usr/bin/python3 "$here/freeports.py")
export QVISTOR_SERVER_UDP_PORT="$udp" QVISTOR_SERVER_TCP_PORT="$tcp" QVISTOR_DISCOVERY_ADDRESS=127.0.0.1
export QVISTOR_CLIENT_TCP_PORTS="$clienttcp-$((clienttcp + 7))"

"$chost" room --linger 20 >"$work/room.out" 2>&1 &
room=$!
trap 'qv_stop "$room"' EXIT
for _ in $(seq 200); do grep -q "^serving for" "$work/room.out" && break; kill -0 "$room" 2>/dev/null || break; sleep 0.1; done
grep -q "^serving for" "$work/room.out" || fail "the room did not come up"
found="$("$app" discover-rooms)" || fail "discover-rooms exit $?: $found"
echo "$found"
grep -qP "^127\.0\.0\.1\tChost room\taccess code: yes\tprocessor hash: ours$" <<<"$found" || fail "discover-rooms lists the room"
# Listed: the room need not linger on.
kill -USR1 "$room"

wait "$room"
status=$?
trap - EXIT
cat "$work/room.out"
[ "$status" -eq 0 ] || fail "qvistor-chost room exit $status"
grep -qx "discovered: Chost room at 127.0.0.1, access code 4321" "$work/room.out" || fail "discovery through the exports"
grep -qP "^client [01]: alice 127\.0\.0\.1 port \d+$" "$work/room.out" || fail "alice listed"
grep -qP "^client [01]: bob 127\.0\.0\.1 port \d+$" "$work/room.out" || fail "bob listed"
grep -qP "^silent server: dropped after [3-6]\.\d s$" "$work/room.out" || fail "the clients drop a silent server"
grep -q FAILED "$work/room.out" && fail "a check failed"
"$chost" room --linger x >/dev/null 2>&1
[ $? -eq 2 ] || fail "a bad --linger must be refused with 2"
echo "chost room: OK"
