#!/usr/bin/env bash
# `qvistor discover-rooms` against two room servers played by a loopback script: the request
# reaches the discovery address, both replies are printed with their address, name, access
# code and processor hash, and a reply cut short is not.
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
app="$(realpath "$1")"
work="$2"
cd "$3"  # the working folder holds the engine's data.kz
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
export QVISTOR_HOME="$work/home"
fail() { echo "FAILED: $*"; exit 1; }

/usr/bin/python3 - "$work/port" <<'PY' &
import os, socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
open(sys.argv[1] + ".tmp", "w").write(str(s.getsockname()[1]))
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
s.settimeout(90)
data, client = s.recvfrom(2000)
assert data[:4] == b"qv01" and data[16] == 101, data
def reply(name, code, hashtext):
    header = struct.pack("<IIIBBQIHH", 0, 0, 0, 102, 0, 0, 0, 0, 0)
    body = b"".join(struct.pack("<i", len(t)) + t for t in (name, code, hashtext))
    return b"qv01" + header + body
second = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
second.bind(("127.0.0.2", 0))
s.sendto(reply(b"Lab one", b"", b"abc"), client)
second.sendto(reply(b"Lab two", b"1234", b"def"), client)
third = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
third.bind(("127.0.0.3", 0))
third.sendto(reply(b"Cut", b"", b"abc")[:-2], client)
PY
peer=$!
trap 'qv_stop "$peer"' EXIT
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.1; done
[ -f "$work/port" ] || fail "the scripted server did not start"

out="$(QVISTOR_SERVER_UDP_PORT="$(cat "$work/port")" QVISTOR_DISCOVERY_ADDRESS=127.0.0.1 "$app" discover-rooms)" || fail "exit $?: $out"
wait "$peer" || fail "the scripted server did not see the request"
echo "$out"
grep -q "^Found 2 room server(s)$" <<<"$out" || fail "two servers expected"
grep -qP "^127\.0\.0\.1\tLab one\taccess code: no\tprocessor hash: other$" <<<"$out" || fail "first server"
grep -qP "^127\.0\.0\.2\tLab two\taccess code: yes\tprocessor hash: other$" <<<"$out" || fail "second server"
"$app" discover-rooms extra >/dev/null 2>&1
[ $? -eq 2 ] || fail "an extra argument must be refused"
echo "discover-rooms: OK"
