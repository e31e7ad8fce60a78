#!/usr/bin/env bash
# The hands as `qvistor view PROJECT --controllers SCRIPT` draws them, grabbed from the X
# server: the left hand held still before the eye, its trigger held down in one run and let
# go in the other, and its stick pushed forward with the trigger and back with the release. The
# trigger (the controller's red part) and the stick (its green part) stand where the hand's
# printed model matrix and the eye's printed projection put them, pushed back into the hand
# and forward along it while held; the transformation tool's four button labels float where
# the controller kind's offsets put them. Two engines joined
# to one `qvistor serve-room` room on loopback draw each other's hands: the second engine's
# picture shows the first one's controller where that engine's hand put it, and nothing of a
# scripted user's hands whose tool is unknown or whose pose is no number.
# usage: controllershands_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
source "$here/hosttest.sh"
app="$1"
cd "$2"  # the working folder holds data.kz
work="$3"
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
py=/usr/bin/python3
pids=()
fail() { echo "FAILED: $*"; qv_stop "${pids[@]}"; exit 1; }
trap 'qv_stop "${pids[@]}"' EXIT
command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/install-deps.sh)"
[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"

"$app" generate-sample "$work/series" 32 32 16 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"
project="$work/projects/sample"

# The right hand (which wears the watch) rests far below the eye; the left one is held before
# it, pointing to the right, so that the eye sees its side; its trigger goes down and its stick
# forward at 0.5 s and, in the "released" run, both come back at 1.0 s.
hands() {
    echo "0 right pose 0.3 0.5 -0.2 0 0 -1"
    echo "0 left pose -0.12 1.2 -0.15 1 0 0"
    echo "0.05 head 0 1.2 0.3"
    echo "0.5 left press trigger"
    echo "0.5 left axis 0 1"
    [ "$1" = released ] && printf '1.0 left release trigger\n1.0 left axis 0 0\n'
    echo "1.5 left pose -0.12 1.2 -0.15 1 0 0"
}
hands pressed >"$work/pressed.txt"
hands released >"$work/released.txt"

# Runs a script (and any more options) and grabs the window once it is replayed; the window
# is closed then.
grab() {
    local name="$1" script="$2"
    shift 2
    "$app" view "$project" --controllers "$script" --frames 100000 "$@" >"$work/$name.log" 2>&1 &
    pid=$!
    pids+=("$pid")
    win=""
    for _ in $(seq 3000); do
        win=$(xsearch --all --pid "$pid" --onlyvisible --name '^Qvistor$' | head -1)
        [ -n "$win" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the view $name ended early: $(tail -3 "$work/$name.log")"
        sleep 0.1
    done
    [ -n "$win" ] || fail "no window"
    for _ in $(seq 3000); do
        grep -q "^Controller script: all .* steps replayed$" "$work/$name.log" && break
        kill -0 "$pid" 2>/dev/null || fail "the view $name ended before the replay did"
        sleep 0.1
    done
    grep -q "^Controller script: all .* steps replayed$" "$work/$name.log" || fail "the replay of $name did not end"
    $py "$here/xgrab.py" "$win" "$work/$name.png" || fail "grabbing the window"
    $py "$here/xwindow.py" close "$win"
    wait "$pid" || fail "the view $name ended with $?"
}
grab pressed "$work/pressed.txt"
grab released "$work/released.txt"
for run in pressed released; do
    grep -q "^Tools: right transformTool, left transformTool$" "$work/$run.log" || fail "tools: $(grep '^Tools' "$work/$run.log")"
    grep -q "^Left controller model at the end: " "$work/$run.log" || fail "no left controller model in $run"
done
# The trigger's middle at rest (the model's numbers, apps/qvistor-assets) and held: pushed back
# 2 cm along the controller's axis (its moving part in the tool list). The two grabs differ at
# both places and not at the body, which stood still.
rest="0 -0.025 -0.02"
held="0 -0.025 0"
body="0 0 0.06"
for point in "$rest" "$held"; do
    $py "$here/handpicture.py" differ "$work/pressed.log" "$work/pressed.png" "$work/released.png" "$work/pressed.log" \
        left $point || fail "the trigger did not move at $point"
done
$py "$here/handpicture.py" same "$work/pressed.log" "$work/pressed.png" "$work/released.png" "$work/pressed.log" left $body ||
    fail "the controller's body moved"
# The stick (on top, 2 cm long) moves 8 mm forward along the controller with the axis at 1: the
# grabs differ behind its moved place and ahead of its rest place.
for point in "0 0.02 0.006" "0 0.02 -0.014"; do
    $py "$here/handpicture.py" differ "$work/pressed.log" "$work/pressed.png" "$work/released.png" "$work/pressed.log" \
        left $point || fail "the stick did not move at $point"
done
# The labels of the menu button, trigger, grip and pad (ControllerConstants.xml: the vive
# offsets), each on its own side of the controller.
for point in "0 0.06 0.02" "0.06 -0.03 -0.03" "0.06 0 0.05" "-0.07 0.04 0"; do
    $py "$here/handpicture.py" label "$work/released.log" "$work/released.png" "$work/released.log" left $point ||
        fail "no label at $point"
done

# Two engines in one room. A scripted third user holds a hand with a tool this program does
# not know 12 cm below the first engine's left hand, and its other hand's pose is no number:
# neither is drawn.
read -r udp tcp < <($py "$here/freeports.py")
[ -n "${tcp:-}" ] || fail "no free ports"
export QVISTOR_SERVER_UDP_PORT="$udp" QVISTOR_SERVER_TCP_PORT="$tcp"
"$app" serve-room "Hands" --port "$udp" --tcp-port "$tcp" >"$work/server.out" 2>&1 &
server=$!
pids+=("$server")
for _ in $(seq 100); do grep -q "^Serving room \"Hands\"" "$work/server.out" && break; sleep 0.1; done
grep -q "^Serving room \"Hands\" on UDP port $udp" "$work/server.out" || fail "the server did not start"

# The second engine looks from the same place with its own hands away, for 3 s of its frames:
# first alone in the room, then with the scripted user and the first engine in it.
{ echo "0 right pose 0.3 0.5 -0.2 0 0 -1"; echo "0 left pose -0.3 0.5 -0.2 0 0 -1"; echo "0.05 head 0 1.2 0.3"
  echo "3.0 left pose -0.3 0.5 -0.2 0 0 -1"; } >"$work/second.txt"
# Its own copy of the project: an engine keeps its project's metadata to itself. It is a
# second user with a home of its own, whose library knows the copy as "sample", the name the
# first engine shares: neither follows the other to another project.
first_home="$QVISTOR_HOME"
export QVISTOR_HOME="$work/home2"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects2" sample >/dev/null || fail "create-project 2"
project="$work/projects2/sample"
grab alone "$work/second.txt" --join "127.0.0.1:$udp"
grep -q "^Joined room \"Hands\" in slot" "$work/alone.log" || fail "the second engine did not join: $(head -20 "$work/alone.log")"
grep -q "^Remote hands drawn: 0$" "$work/alone.log" || fail "alone: $(grep '^Remote hands' "$work/alone.log")"
$py - "$udp" "$work" <<'PY' >"$work/scripted.out" 2>&1 &
import os, socket, struct, sys, time
port, work = int(sys.argv[1]), sys.argv[2]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
s.setblocking(False)
sequence, remote, slot = 0, 0, None
def send(kind, payload=b""):
    global sequence
    s.sendto(b"qv01" + struct.pack("<IIIBBQIHH", sequence, remote, 0, kind, 0, 0, 0, 0, 1) + payload, ("127.0.0.1", port))
    sequence += 1
def text(t):
    return struct.pack("<i", len(t)) + t.encode()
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
    if slot is None:
        send(100)
    elif os.path.exists(work + "/scripted.log"):
        m = [float(v) for v in open(work + "/scripted.log").read().split(":", 1)[1].split()]
        nan = [float("nan")] * 16
        hands = struct.pack("<ii", 205, slot) + struct.pack("<16f", *nan) + struct.pack("<16f", *m)
        names = struct.pack("<ii", 504, slot) + text("transformTool") + text("FutureTool")
        send(104, hands + names + struct.pack("<iiI", 218, slot, 0xFFFFE040))
    time.sleep(0.05)
PY
pids+=($!)
for _ in $(seq 100); do grep -q "^slot" "$work/scripted.out" && break; sleep 0.1; done
grep -q "^slot" "$work/scripted.out" || fail "the scripted user got no slot: $(cat "$work/scripted.out")"

# A room places the tracking space (its printed "Tracking to world") and turns the eye with it.
# The first engine holds its left hand where the second one's eye, at the same tracked place,
# sees it: before the eye, pointing across the view so that its side shows. The picture it is
# compared with comes from the same room, with the first engine's hands held away: a room without
# a shared project places the eye elsewhere.
# first_engine NAME LEFT_POSE: the first engine joined, its script replayed; $first is its id.
# Only its hands are seen, in the second engine's pictures: its own window is small (qv_unseen),
# and it draws it until the second engine's grab is done.
first_engine() {
    { echo "0 right pose 0.3 0.5 -0.2 0 0 -1"; echo "0 left pose $2"; echo "0.05 head 0 1.2 0.3"
      echo "1.0 left pose $2"; } >"$work/$1.txt"
    local size
    size=$(qv_unseen_size)
    QVISTOR_HOME="$first_home" env ${size:+QVISTOR_WINDOW_SIZE="$size"} "$app" view "$work/projects/sample" --join "127.0.0.1:$udp" --controllers "$work/$1.txt" \
        --frames 100000 >"$work/$1.log" 2>&1 &
    first=$!
    pids+=("$first")
    for _ in $(seq 3000); do
        grep -q "^Controller script: all .* steps replayed$" "$work/$1.log" && break
        kill -0 "$first" 2>/dev/null || fail "the first engine ended: $(tail -3 "$work/$1.log")"
        sleep 0.1
    done
    grep -q "^Joined room \"Hands\" in slot" "$work/$1.log" || fail "the first engine did not join: $(head -20 "$work/$1.log")"
}
# close_first NAME: closes the first engine and waits until the room has let its slot go, so
# that its hands are no longer anyone's.
close_first() {
    local win slot lost
    slot=$(sed -n 's/^Joined room "Hands" in slot \([0-9]*\).*/\1/p' "$work/$1.log" | head -1)
    lost=$(grep -c "^S: Lost connection with client: .* Slot: $slot$" "$work/server.out")
    win=$(xsearch --all --pid "$first" --onlyvisible --name '^Qvistor$' | head -1)
    [ -n "$win" ] && $py "$here/xwindow.py" close "$win"
    wait "$first" || fail "the first engine ended with $?"
    for _ in $(seq 600); do
        [ "$(grep -c "^S: Lost connection with client: .* Slot: $slot$" "$work/server.out")" -gt "$lost" ] && return
        sleep 0.1
    done
    fail "the room kept the first engine's slot $slot"
}
first_engine firstaway "-0.3 0.5 -0.2 0 0 -1"
grab away "$work/second.txt" --join "127.0.0.1:$udp"
close_first firstaway
first_engine first "-0.12 1.2 -0.15 1 0 0"
# The scripted user holds its known-tool hand 12 cm below where the first engine holds its left
# hand, on the bare wall of the second engine's view (the tracking point mapped by that engine's
# printed "Tracking to world").
$py - "$work/first.log" <<'PY' >"$work/scripted.tmp" || fail "placing the scripted hand"
import sys
line = [l for l in open(sys.argv[1]) if l.startswith("Tracking to world:")][0]
m = [float(v) for v in line.split(":", 1)[1].split()]
p = (-0.12, 1.2 - 0.12, -0.15, 1.0)
world = [sum(m[4 * c + r] * p[c] for c in range(4)) for r in range(3)]
print("Right controller model at the end:", "1 0 0 0 0 1 0 0 0 0 1 0", " ".join("%.6f" % v for v in world), "1")
PY
mv "$work/scripted.tmp" "$work/scripted.log"
grab second "$work/second.txt" --join "127.0.0.1:$udp"
close_first first
# The first engine's two hands, not the scripted user's; its left hand's body and trigger where
# its pose put them, nothing where the scripted user's known-tool hand would be.
grep -q "shared or replayed project could not be opened" "$work"/{firstaway,away,first,second}.log &&
    fail "an engine followed the other to another project"
grep -q "^Remote hands drawn: 2$" "$work/second.log" || fail "remote hands: $(grep '^Remote hands' "$work/second.log")"
for point in "$body" "$rest"; do
    $py "$here/handpicture.py" differ "$work/second.log" "$work/second.png" "$work/away.png" "$work/first.log" left $point ||
        fail "the second engine does not show the first one's hand at $point"
done
$py "$here/handpicture.py" same "$work/second.log" "$work/second.png" "$work/away.png" "$work/scripted.log" right $body ||
    fail "a hand with an unknown tool was drawn"
touch "$work/stop"
echo ok
