#!/usr/bin/env bash
# Users share a room: `qvistor serve-room` runs as its own process, a scripted client (plain
# sockets) joins it and puts its head in front of the viewer's camera, and `qvistor view
# PROJECT --join` draws that user's face glyph where the head projects and nowhere else.
# SIGTERM ends the server with exit 0.
# usage: serveroom_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
here="$(cd "$(dirname "$0")" && pwd)"
app="$1"
cd "$2"  # the working folder holds data.kz
work="$3"
rm -rf "$work"
mkdir -p "$work"
# Avatars fetched by an earlier run would be found in the cache instead of fetched.
[ -n "${QVISTOR_HOME:-}" ] && find "$QVISTOR_HOME" -depth -type d -name avatars -exec rm -rf {} +
work="$(realpath "$work")"
fail() { echo "FAILED: $*"; [ -f "$work/server.out" ] && cat "$work/server.out"; exit 1; }
pids=()
trap 'touch "$work/stop"; qv_stop "${pids[@]}"' EXIT

"$app" generate-sample "$work/series" 64 64 32 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"
project="$work/projects/sample"

# A UDP port and 32 consecutive TCP ports that are free now.
read -r udp tcp < <(/usr/bin/python3 "$here/freeports.py")
[ -n "${tcp:-}" ] || fail "no free ports"
export QVISTOR_SERVER_UDP_PORT="$udp" QVISTOR_SERVER_TCP_PORT="$tcp"

"$app" serve-room >/dev/null 2>&1 --port 0 && fail "port 0 must be refused"
"$app" serve-room "Lab" --port "$udp" --tcp-port "$tcp" > "$work/server.out" 2>&1 &
server=$!
pids+=("$server")
for _ in $(seq 100); do grep -q "^Serving room \"Lab\"" "$work/server.out" && break; sleep 0.1; done
grep -q "^Serving room \"Lab\" on UDP port $udp" "$work/server.out" || fail "the server did not start"

# The scripted user: joins, learns its slot from the first world state, then keeps its
# colour (and itself active) in the room, its head once the file "head" names one (until
# then far below the floor) and its avatar once the file "avatar" names a URL and a version,
# until told to stop.
/usr/bin/python3 - "$udp" "$work" <<'PY' > "$work/client.out" 2>&1 &
import os, socket, struct, sys, time
port, work = int(sys.argv[1]), sys.argv[2]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
s.setblocking(False)
sequence, remote, slot, where, avatar = 0, 0, None, (0.0, 0.0, -1000.0), b""
fx, fy = 0.0, 1.0
def send(kind, payload=b""):
    global sequence
    s.sendto(b"qv01" + struct.pack("<IIIBBQIHH", sequence, remote, 0, kind, 0, 0, 0, 0, 1) + payload, ("127.0.0.1", port))
    sequence += 1
deadline = time.time() + 300
while not os.path.exists(work + "/stop") and time.time() < deadline:
    try:
        while True:
            d = s.recv(2000)
            if len(d) >= 42 and d[16] == 103:
                remote = max(remote, struct.unpack_from("<I", d, 4)[0])
                if slot is None:
                    slot = struct.unpack_from("<i", d, 34)[0]
                    print("slot", slot, flush=True)
    except BlockingIOError:
        pass
    if os.path.exists(work + "/head") and where[2] == -1000.0:
        where = tuple(float(v) for v in open(work + "/head").read().split())
        fx, fy = (float(v) for v in open(work + "/facing").read().split())
        print("head", *where, flush=True)
    if os.path.exists(work + "/avatar") and not avatar:
        url, version = open(work + "/avatar").read().split()
        avatar = struct.pack("<iiI", 525, slot, len(url)) + url.encode() + struct.pack("<iiB", 253, slot, int(version))
        print("avatar", url, version, flush=True)
    if slot is None:
        send(100)
    else:
        # The face glyph turned to the viewer; an avatar as its model stands.
        turn = (1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0) if avatar else (fy, -fx, 0, 0, 0, 0, 1, 0, -fx, -fy, 0, 0)
        head = struct.pack("<16f", *turn, *where, 1)
        send(104, struct.pack("<ii", 204, slot) + head + struct.pack("<iiI", 218, slot, 0xFFFFE040) + avatar)
    time.sleep(0.05)
PY
pids+=($!)
for _ in $(seq 100); do grep -q "^slot 1" "$work/client.out" && break; sleep 0.1; done
grep -q "^slot 1" "$work/client.out" || fail "the scripted user got no slot: $(cat "$work/client.out")"
grep -q "^S: Connected client: IP: 127.0.0.1 Port: [0-9]* Slot: 1$" "$work/server.out" || fail "no join printed"

# A first joined view: the camera that draws room geometry, with the user's head still away.
out=$("$app" view "$project" --join "127.0.0.1:$udp" --screenshot "$work/before.png" --print-projection 2>&1) ||
    fail "view --join: $out"
grep -q "^Joined room \"Lab\" in slot 2$" <<<"$out" || fail "the viewer did not join: $out"
world=$(echo "$out" | sed -n 's/^World to clip: //p')
[ -n "$world" ] || fail "no world projection printed: $out"

# The head: 3 units along the view ray through (0.3, 0.2) of the picture's clip space. A
# later viewer may frame the room a little differently: its own projection is checked below.
/usr/bin/python3 - $world "$work" > "$work/head.tmp" <<'PY' || fail "no head position"
import sys
m = [float(v) for v in sys.argv[1:17]]
M = [[m[4 * c + r] for c in range(4)] for r in range(4)]
def inverse(a):
    n = 4
    b = [row[:] + [1.0 if i == j else 0.0 for j in range(n)] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(b[r][c]))
        b[c], b[p] = b[p], b[c]
        d = b[c][c]
        b[c] = [v / d for v in b[c]]
        for r in range(n):
            if r != c:
                f = b[r][c]
                b[r] = [x - f * y for x, y in zip(b[r], b[c])]
    return [row[n:] for row in b]
I = inverse(M)
def unproject(x, y, z):
    v = [sum(I[r][k] * q for k, q in enumerate((x, y, z, 1.0))) for r in range(4)]
    return [v[i] / v[3] for i in range(3)]
near, far = unproject(0.3, 0.2, -1.0), unproject(0.3, 0.2, 1.0)
d = [f - n for f, n in zip(far, near)]
length = sum(x * x for x in d) ** 0.5
print(" ".join("%.6f" % (n + 3.0 * x / length) for n, x in zip(near, d)))
# The face turned to the viewer: the head's y axis along the view ray, level.
level = (d[0] ** 2 + d[1] ** 2) ** 0.5
open(sys.argv[17] + "/facing", "w").write("%.6f %.6f" % (d[0] / level, d[1] / level))
PY
mv "$work/head.tmp" "$work/head"
for _ in $(seq 50); do grep -q "^head" "$work/client.out" && break; sleep 0.1; done
grep -q "^head" "$work/client.out" || fail "the scripted user did not move its head"
sleep 0.5

# The second joined view draws the user's face where the head projects in it: pixels of its
# colour (halved: dark yellow) around that point, hardly any elsewhere, none there before.
out=$("$app" view "$project" --join "127.0.0.1:$udp" --screenshot "$work/shared.png" --print-projection 2>&1) ||
    fail "view --join: $out"
# Slot 2 again once the first viewer's silence has freed it, else slot 3.
grep -q "^Joined room \"Lab\" in slot [23]$" <<<"$out" || fail "the second viewer did not join: $out"
shared=$(echo "$out" | sed -n 's/^World to clip: //p')
/usr/bin/python3 "$here/projectedcolour.py" "$work/shared.png" "$work/before.png" $(cat "$work/head") $shared face ||
    fail "pictures"

# The user announces an avatar served on loopback: the next joined view fetches it into its
# cache as "<stem>.<version>.glb", loads it and draws it instead of the face glyph, its cube
# centred where the head projects.
/usr/bin/python3 "$here/avatarhead.py" "$work" "$work/avatar-port" > "$work/avatar-server.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -f "$work/avatar-port" ] && break; sleep 0.1; done
[ -f "$work/avatar-port" ] || fail "the avatar server did not start"
# Written whole before it appears: the scripted user reads the file as soon as it exists.
echo "http://127.0.0.1:$(cat "$work/avatar-port")/head.glb 3" > "$work/avatar.tmp"
mv "$work/avatar.tmp" "$work/avatar"
for _ in $(seq 50); do grep -q "^avatar" "$work/client.out" && break; sleep 0.1; done
grep -q "^avatar" "$work/client.out" || fail "the scripted user did not announce its avatar"
sleep 0.5
out=$("$app" view "$project" --join "127.0.0.1:$udp" --screenshot "$work/avatar.png" --print-projection 2>&1) ||
    fail "view --join with an avatar: $out"
echo "$out" > "$work/avatar-view.out"
grep -q "^Joined room \"Lab\" in slot [234]$" <<<"$out" || fail "the third viewer did not join: $out"
grep -qx "/head.glb" "$work/avatar-requests.log" || fail "the avatar was not fetched"
[ -n "$(find "$QVISTOR_HOME" -path "*/avatars/head.3.glb" 2>/dev/null)" ] || fail "the avatar is not cached as head.3.glb"
seen=$(echo "$out" | sed -n 's/^World to clip: //p')
/usr/bin/python3 "$here/projectedcolour.py" "$work/avatar.png" "$work/shared.png" $(cat "$work/head") $seen \
    avatar face || fail "the avatar picture"

"$app" serve-room Lab --bogus >/dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown option must be refused"
touch "$work/stop"
kill -TERM "$server"
wait "$server"
code=$?
cat "$work/server.out"
[ $code -eq 0 ] || fail "the server ended with $code after SIGTERM"
grep -q "^Stopped on SIGTERM$" "$work/server.out" || fail "no clean stop"
grep -q "Slot: 2$" "$work/server.out" || fail "the viewer's join was not printed"
echo "serve-room and view --join: OK"
