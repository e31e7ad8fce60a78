#!/usr/bin/env bash
# `qvistor link` hands launch requests to a running `qvistor view`: access codes are looked up
# at a loopback room service (escaped in its address) and either give their notice or join the
# room (a `qvistor serve-room` on loopback, which then counts the view among its users);
# data-sharing links reach the host's callback, cut at 255 bytes.
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
app="$1"; work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
fail() {
    echo "FAILED: $*"
    [ -f "$work/view.out" ] && tail -20 "$work/view.out" "$work/view.err"
    [ -f "$work/server.out" ] && tail -20 "$work/server.out"
    exit 1
}
rm -rf "$work"; mkdir -p "$work"
pids=()
trap 'qv_stop "${pids[@]}"; wait 2>/dev/null' EXIT
/usr/bin/python3 "$here/fakeroomservice.py" "$work" "$work/port" &
pids+=($!)
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.1; done
[ -f "$work/port" ] || fail "the loopback room service did not start"
export QVISTOR_ROOM_SERVICE_ADDRESS="http://127.0.0.1:$(cat "$work/port")"
log="$work/requests.log"

# Nothing runs yet: the request has nowhere to go.
"$app" link "x::abc" 2>"$work/err" && fail "a link without an engine was taken"
grep -q "no running engine" "$work/err" || fail "no engine: $(cat "$work/err")"
"$app" link 2>/dev/null; [ $? -eq 2 ] || fail "bad use must exit 2"

# A room booked with this build's processor hash.
code=$("$app" rooms book 2027-03-09 14:05 1 2>"$work/err") || fail "book: $(cat "$work/err")"

# The room that code leads to: the service answers 127.0.0.1, and the view dials the ports
# its settings name, so the room is served on free ones given to both.
read -r udp tcp < <(/usr/bin/python3 "$here/freeports.py")
[ -n "${tcp:-}" ] || fail "no free ports"
export QVISTOR_SERVER_UDP_PORT="$udp" QVISTOR_SERVER_TCP_PORT="$tcp"
"$app" serve-room "Lab" --port "$udp" --tcp-port "$tcp" >"$work/server.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "^Serving room" "$work/server.out" && break; sleep 0.1; done
grep -q "^Serving room \"Lab\" on UDP port $udp" "$work/server.out" || fail "the room server did not start"

"$app" view --frames 100000 --log-input >"$work/view.out" 2>"$work/view.err" &
view=$!
pids+=($view)
for _ in $(seq 300); do "$app" link "x::" >/dev/null 2>&1 && break; sleep 0.1; done
"$app" link "x::" >/dev/null 2>&1 || fail "the view does not take links"

# Waits until the view's output (stdout and stderr) holds a line with the text.
await() {
    for _ in $(seq 200); do grep -qF -- "$1" "$work/view.out" "$work/view.err" && return 0; sleep 0.05; done
    fail "the view never said: $1"
}

"$app" link "x::no such/room?" >/dev/null || fail "link 1"
await "Could not find a server with access code: no such/room?"
grep -qF '"path": "/serverApp/findPrivateInstance/no%20such%2Froom%3F"' "$log" || fail "the code was not escaped: $(tail -1 "$log")"
"$app" link "x::lab123" >/dev/null || fail "link 2"
await "This version of Qvistor is not compatible with the selected server."
"$app" link "qvistor::$code" >/dev/null || fail "link 3"
await "Joining the private room \"Private $code\""
# The view really joins: the room server takes it into a slot and keeps it there.
for _ in $(seq 200); do grep -q "^S: Connected client: IP: 127.0.0.1 " "$work/server.out" && break; sleep 0.05; done
grep -q "^S: Connected client: IP: 127.0.0.1 Port: [0-9]* Slot: 1$" "$work/server.out" ||
    fail "the linked view did not join the room"

# Data-sharing links: delivered whole, or cut at 255 bytes; links of other forms are ignored.
"$app" link "q::vaultra::https://share.example/p?id=7&x=a:b" >/dev/null || fail "link 4"
await "Data-sharing link: q::vaultra::https://share.example/p?id=7&x=a:b"
long="q::vaultra::$(printf 'y%.0s' $(seq 400))"
"$app" link "$long" >/dev/null || fail "link 5"
await "Data-sharing link: ${long:0:255}"
grep -qF "${long:0:256}" "$work/view.out" && fail "more than 255 bytes were read"
"$app" link "only:two" >/dev/null || fail "a text of two parts is acknowledged"
"$app" link "x::abc" --topic Other_Topic 2>"$work/err" && fail "another topic was taken"
grep -q "refused the topic" "$work/err" || fail "other topic: $(cat "$work/err")"
kill -0 $view 2>/dev/null || fail "the view ended"
grep -q "Lost connection" "$work/server.out" && fail "the room lost the linked view"
echo PASSED
