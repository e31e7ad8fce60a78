#!/usr/bin/env bash
# The region tool in a loopback room (`serve-room`; two engines joined with their own copies of
# a uniformly bright 64 x 64 x 32 volume): the scripted right hand takes the Regions tool, draws
# a box, locks it and holds the brush still for a while. The other engine, never touched, takes
# one mask stroke from the room for every frame the hand painted, and its mask 1 ends with the
# painter's volume.
# usage: roitoolroom_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
work="$(realpath "$work")"
peer="$work/peer.log"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done' EXIT

qv_series "$work/series" flat 64 64 32 30000
"$app" create-project "$work/series/flat_0000.tif" "$work/projects" flat "" 1,1,1 >/dev/null || fail "create-project"
project="$work/projects/flat"
peerhome="$work/peer-home"
mkdir -p "$peerhome"
QVISTOR_HOME="$peerhome" "$app" create-project "$work/series/flat_0000.tif" "$work/peer-projects" flat "" 1,1,1 >/dev/null ||
    fail "the other engine's project"
qv_serve_room "Lab"

QVISTOR_HOME="$peerhome" QVISTOR_IPC_ADDRESS="ipc://$work/peer.ipc" \
    "$app" view "$work/peer-projects/flat" --join "127.0.0.1:$udp" --screenshot-key "$work/peer" >"$peer" 2>&1 &
pids+=($!)
for _ in $(seq 1200); do grep -q "^Room cut planes:" "$peer" && break; sleep 0.1; done
grep -q "^Room cut planes:" "$peer" || fail "the other engine did not join: $(tail -5 "$peer")"

# Where the toolbar stands for a hand in this room.
echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
"$app" view "$project" --menu help --join "127.0.0.1:$udp" --controllers "$work/still.txt" >"$work/placed.log" 2>&1 ||
    fail "placement run: $(tail -5 "$work/placed.log")"
$py "$here/menuaim.py" "$work/placed.log" "$work/paint.txt" click,right,1,RoiTool wait,0.3 || fail "aiming"
$py - "$(tail -1 "$work/paint.txt" | cut -d' ' -f1)" >>"$work/paint.txt" <<'PY'
import sys
t = float(sys.argv[1])
out = [f"{t + 0.05:.3f} head 0 0.05 0.2"]
t += 0.2
def step(line, dt=0.1):
    global t
    out.append(f"{t:.3f} right {line}")
    t += dt
P = lambda x, y, z: f"pose {x} {y} {z} 0 0 -1"
step(P(-0.2, 0.0, -1.0)); step("press trigger"); step(P(0.0, 0.05, -1.2)); step(P(0.2, 0.15, -1.4))
step("release trigger", 0.4)
step(P(0.0, 0.0, -1.0)); step("press pad"); step(P(0.1, 0.0, -1.0)); step(P(0.1, 0.0, -1.0)); step("release pad", 0.5)
step(P(0.0, 0.1, -1.2)); step("press trigger", 0.6); step("release trigger", 0.3); step(P(0.0, 0.0, -1.0), 1.0)
print("\n".join(out))
PY
"$app" view "$project" --menu help --join "127.0.0.1:$udp" --controllers "$work/paint.txt" >"$work/paint.log" 2>&1 ||
    fail "paint run: $(tail -5 "$work/paint.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/paint.log" || fail "replay: $(grep 'Controller script' "$work/paint.log")"
grep -q ', locked, mask 1, ' "$work/paint.log" || fail "not locked: $(grep '^Region box' "$work/paint.log")"
strokes=$(grep '^Region strokes: ' "$work/paint.log" | cut -d' ' -f3 | tr -d ,)
[ "${strokes:-0}" -gt 3 ] || fail "painted frames: $(grep '^Region strokes' "$work/paint.log")"
# The painter's count of mask 1, as its controller display reads it.
volume=$(sed -En 's/^Region display: Mask #1 \| ([0-9.]+) \| .*/\1/p' "$work/paint.log")
[ -n "$volume" ] && [ "$volume" != "0.0" ] || fail "the painter's mask: $(grep '^Region display' "$work/paint.log")"

seen=""
for _ in $(seq 600); do
    seen=$(grep "^Room mask strokes: $strokes, " "$peer" | tail -1)
    [ -n "$seen" ] && break
    sleep 0.1
done
[ -n "$seen" ] || fail "the other engine took $(grep '^Room mask strokes' "$peer" | tail -1) for $strokes painted frames"
[ "$seen" = "Room mask strokes: $strokes, volumes 1:$volume" ] || fail "the other engine's mask: '$seen', the painter's 1:$volume"
echo ok
