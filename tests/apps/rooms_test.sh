#!/usr/bin/env bash
# `qvistor rooms` and `qvistor serve-room --publish` against a loopback stand-in for the room
# web service: the public list (processor hash in the request body), a private room booked
# with a fresh code (duration rounded up), listed, found at its address and cancelled; an
# unknown code; clear refusals of bad arguments; failures (exit 1, nothing printed as a
# result) of a silent, a broken, a closed and an untyped service and of answers of the wrong
# shape; and the hosted room's status posts every 10 s.
# usage: rooms_test.sh QVISTOR WORK
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
app="$(realpath "$1")"
work="$2"
here="$(dirname "$(realpath "$0")")"
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
export QVISTOR_HOME="$work/home"
fail() { echo "FAILED: $*"; exit 1; }
pids=()
trap 'qv_stop "${pids[@]}"' EXIT

/usr/bin/python3 "$here/fakeroomservice.py" "$work" "$work/port" &
pids+=($!)
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.1; done
[ -f "$work/port" ] || fail "the loopback room service did not start"
base="http://127.0.0.1:$(cat "$work/port")"
export QVISTOR_ROOM_SERVICE_ADDRESS="$base"
log="$work/requests.log"
# The last logged request as "METHOD PATH BODY".
last() { /usr/bin/python3 -c 'import json,sys; r=json.loads(open(sys.argv[1]).read().splitlines()[-1]); print(r["method"], r["path"], r["body"].strip())' "$log"; }

# ---- public rooms ----------------------------------------------------------------------
out=$("$app" rooms list 2>"$work/err") || fail "rooms list: $(cat "$work/err")"
grep -q $'^Lab\t10.0.0.7\teu\t3 users\t(another version)$' <<<"$out" || fail "list: $out"
grep -q $'^Annex\t192.168.1.20\tus\t0 users' <<<"$out" || fail "list: $out"
request=$(last)
[[ "$request" == 'POST /serverApp/prepareAndSendRooms {"Processor hash":"'*'"}' ]] || fail "list request: $request"

# ---- a private room: booked, listed, found, cancelled ------------------------------------
code=$("$app" rooms book 2027-03-09 14:05 1.01 2>"$work/err") || fail "book: $(cat "$work/err")"
[[ "$code" =~ ^[0-9a-z]{6}$ ]] || fail "code: '$code'"
request=$(last)
[[ "$request" == "POST /serverApp/schedulePrivateInstance/2027/3/9/14/5/$code/2/"* ]] || fail "booking: $request"
grep -q '"GET", "path": "/serverApp/getAccessCodes"' "$log" || fail "no code list was asked for"
code2=$("$app" rooms book 2028-02-29 09:30 1 2>"$work/err") || fail "book 2: $(cat "$work/err")"
[ "$code2" != "$code" ] || fail "the same code twice"
[[ "$(last)" == "POST /serverApp/schedulePrivateInstance/2028/2/29/9/30/$code2/1/"* ]] || fail "booking 2: $(last)"
out=$("$app" rooms mine) || fail "mine"
grep -qx "2027-03-09 14:05 $code" <<<"$out" || fail "mine: $out"
grep -qx "2028-02-29 09:30 $code2" <<<"$out" || fail "mine: $out"
out=$("$app" rooms find "$code") || fail "find $code"
grep -q $'^Private '"$code"$'\t127.0.0.1\tlocal\t1 users$' <<<"$out" || fail "find: $out"
out=$("$app" rooms cancel "$code") || fail "cancel"
[ "$out" = "Cancelled $code" ] || fail "cancel: $out"
"$app" rooms cancel "$code" >/dev/null 2>&1 && fail "a second cancel must fail"
"$app" rooms find "$code" >"$work/out" 2>"$work/err" && fail "a cancelled code must not be found"
grep -qx "Could not find a server with access code: $code" "$work/err" || fail "unknown code: $(cat "$work/err")"
out=$("$app" rooms mine) || fail "mine after cancel"
grep -q "$code$" <<<"$out" && fail "cancelled room still listed: $out"

# A code from a link cannot add a path segment or a query.
"$app" rooms find 'x/../y?z' >/dev/null 2>&1 && fail "an odd code was found"
[[ "$(last)" == "POST /serverApp/findPrivateInstance/x%2F%2E%2E%2Fy%3Fz " ]] || fail "escaping: $(last)"

# ---- bad arguments are refused before anything is sent -----------------------------------
before=$(wc -l <"$log")
for args in "rooms" "rooms bogus" "rooms list extra" "rooms book 2027-02-29 10:00 1" "rooms book 2027-13-01 10:00 1" \
            "rooms book 2027-01-01 24:00 1" "rooms book 2027-01-01 10:00 0" "rooms book 2027-01-01 10:00 -2" \
            "rooms book 2027-01-01 10:00 nan" "rooms book 2027-01-01 10:00 40000" "rooms book 27-1-1 10:00 1" \
            "rooms cancel" "rooms find" "rooms list --timeout 0" "rooms list --bogus"; do
    # shellcheck disable=SC2086
    "$app" $args >/dev/null 2>"$work/err"
    status=$?
    [ "$status" = 2 ] || fail "'$args' gave $status"
    grep -q "^usage: qvistor rooms" "$work/err" || fail "'$args' printed no usage"
done
[ "$(wc -l <"$log")" = "$before" ] || fail "a refused command sent a request"

# ---- a failing service: no list, no booking, no room, each with exit 1 and a reason -------
closed="http://127.0.0.1:$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
for service in "$base/broken" "$base/plain" "$base/html" "$base/object" "$closed"; do
    for verb in list mine "find lab123"; do
        # shellcheck disable=SC2086
        "$app" rooms $verb --room-service "$service" >"$work/out" 2>"$work/err"
        status=$?
        [ "$status" = 1 ] || fail "$service $verb gave $status: $(cat "$work/out")"
        [ -s "$work/out" ] && fail "$service $verb printed: $(cat "$work/out")"
        grep -q "room service" "$work/err" || fail "$service $verb gave no reason: $(cat "$work/err")"
    done
done
"$app" rooms book 2027-01-01 10:00 1 --room-service "$base/broken" >/dev/null 2>&1 && fail "broken booking"
# A list that is really empty is still one.
out=$("$app" rooms list --room-service "$base/empty") || fail "empty list"
[ "$out" = "No public rooms" ] || fail "empty list: $out"
start=$(date +%s)
out=$("$app" rooms find lab123 --room-service "$base/silent" --timeout 2 2>"$work/err")
[ $? = 1 ] || fail "a silent service found a room"
grep -q "Could not find a server with access code: lab123" "$work/err" || fail "silent: $(cat "$work/err")"
[ $(( $(date +%s) - start )) -lt 15 ] || fail "a silent service held the call for $(( $(date +%s) - start )) s"

# ---- a published room posts its status every 10 s ----------------------------------------
read -r udp tcp < <(/usr/bin/python3 - <<'PY'
import socket
def free(kind):
    s = socket.socket(socket.AF_INET, kind); s.bind(("127.0.0.1", 0)); p = s.getsockname()[1]; s.close(); return p
for _ in range(100):
    first = free(socket.SOCK_STREAM)
    held = []
    try:
        for i in range(32):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM); held.append(s); s.bind(("127.0.0.1", first + i))
    except OSError:
        continue
    finally:
        for s in held: s.close()
    print(free(socket.SOCK_DGRAM), first); break
PY
)
: >"$log"
started=$(/usr/bin/python3 -c 'import time; print(time.time())')
"$app" serve-room Lab --port "$udp" --tcp-port "$tcp" --publish >"$work/server.out" 2>&1 &
server=$!
pids+=($server)
for _ in $(seq 300); do
    [ "$(grep -c acceptServerStatus "$log")" -ge 2 ] && break
    sleep 0.1
done
kill -TERM "$server"
wait "$server" || fail "serve-room: $(cat "$work/server.out")"
grep -q "^Posting the room's status to $base every 10 s$" "$work/server.out" || fail "$(cat "$work/server.out")"
/usr/bin/python3 - "$log" "$started" <<'PY' || fail "status posts: $(cat "$log")"
import json, sys
posts = [json.loads(l) for l in open(sys.argv[1]) if "acceptServerStatus" in l]
assert len(posts) >= 2, posts
for p in posts:
    assert p["method"] == "POST" and p["path"] == "/serverApp/acceptServerStatus/", p
    body = json.loads(p["body"])
    assert body["User count"] == 0 and len(body["Processor hash"]) > 0, body
    assert p["body"].endswith("}\n"), p["body"]
first = posts[0]["time"] - float(sys.argv[2])
gap = posts[1]["time"] - posts[0]["time"]
# 501 ticks of at least 20 ms each; then one about every 10 s.
assert first >= 10.0, first
assert 9.5 <= gap <= 15.0, gap
PY
echo "rooms and serve-room --publish: OK"
