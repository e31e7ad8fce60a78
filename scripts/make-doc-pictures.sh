#!/usr/bin/env bash
# Renders the guide's pictures (docs/pictures/) from the sample the README's first session
# makes (`generate-sample`, converted with voxels of 0.5 x 0.5 x 2), so they show what a new user
# sees: the window with a project, the project list, the volume menu, the transfer-function
# editor, the configuration menu, a counting session, a mesh and a room with two users.
#
# usage: scripts/make-doc-pictures.sh [OUT_FOLDER [WIDTH HEIGHT DEPTH]]
# OUT_FOLDER defaults to docs/pictures, the sample to the README's 256 x 256 x 64 voxels. Needs a built
# tree ($QVISTOR_BUILD_DIR, default build/: `scripts/build.sh` builds it) and xdotool; runs
# itself under xvfb-run when there is no display. Every file it writes besides the pictures
# stays in a temporary folder, removed at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${QVISTOR_BUILD_DIR:-$root/build}")"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
out="$(realpath -m "${1:-$root/docs/pictures}")"
size=("${2:-256}" "${3:-256}" "${4:-64}")
app="$build/apps/qvistor"
[ -x "$app" ] || { echo "No host program at $app: build first (scripts/build.sh)." >&2; exit 1; }
mkdir -p "$out"
scratch="$(mktemp -d)"
export QVISTOR_HOME="$scratch/home"
# The window is the size the pictures are shown at; the room and sky stay as a user sees them.
export QVISTOR_WINDOW_SIZE="${QVISTOR_WINDOW_SIZE:-960x600}"
here="$root/tests/apps"
source "$here/hosttest.sh"
source "$here/xsearch.sh"
source "$here/viewwindow.sh"
view_test_begin "$app" "$scratch/work"
pids=()
cleanup() {
  local all=("${pids[@]}" ${pid:-})
  qv_stop "${all[@]}"
  # A stopped engine still writes its settings and log into the scratch folder as it ends:
  # removing the folder under it fails, so wait (at most 10 s) until every one has gone.
  for p in "${all[@]}"; do
    for _ in $(seq 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$scratch" 2>/dev/null || rm -rf "$scratch" || true
}
trap cleanup EXIT
# The engine reads its resource archive from the build folder.
cd "$build"

say() { echo "make-doc-pictures: $*"; }
# centre NAME: the middle of the control's last printed rectangle.
centre() {
  grep -E "^Control[+-]? $1 " "$log" | tail -1 | sed 's/ hidden$//' |
    awk '{printf "%d %d\n", ($(NF - 3) + $(NF - 1)) / 2, ($(NF - 2) + $NF) / 2}'
}
press() {
  local at
  at=$(centre "$1")
  [ -n "$at" ] || fail "no control $1 printed"
  xdotool mousemove --window "$win" $at
  sleep 0.3
  xdotool click --window "$win" 1
}
# press_until CONTROL PATTERN: clicks CONTROL until the log shows PATTERN (a click that lands
# while the menu still moves, on a loaded machine, is clicked again), at most five times.
press_until() {
  local m
  for _ in 1 2 3 4 5; do
    m=$(mark)
    press "$1"
    for _ in $(seq 100); do
      [ "$(since "$m" "$2")" -gt 0 ] && return 0
      kill -0 "$pid" 2>/dev/null || fail "the view ended while waiting for '$2'"
      sleep 0.1
    done
  done
  fail "no '$2' after five clicks on $1"
}
# shot NAME: F12 in the running view, its picture kept as OUT/NAME.png.
shot() {
  local m png
  m=$(mark)
  key F12
  await "$m" "^Wrote $work/shot-[0-9]*.png"
  png=$(tail -n +"$((m + 1))" "$log" | grep -o "^Wrote $work/shot-[0-9]*.png" | head -1 | cut -c7-)
  cp "$png" "$out/$1.png"
  say "$out/$1.png"
}
# streamed: waits until the open project has drawn its blocks, and a little more for the fade.
streamed() {
  await 0 "^Open project: "
  sleep 4
}

# The README's first session: its series, converted as it converts it.
"$app" generate-sample "$work/series" "${size[@]}" >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" blobs "" "0.5,0.5,2" >/dev/null ||
  fail "create-project"
project="$work/projects/blobs"

# 0. The project list: the window without a project, Ctrl, the library's card of the project.
start
m=$(mark)
key Control_L
await "$m" "^Menu: "
sleep 2
shot project-list
stop

# 1-4. The window, the volume menu, the configuration menu (the volume menu's settings button),
# and the transfer-function editor (the volume menu's box; once checked, the volume menu opens
# the editor again each time it opens, so the editor comes last).
last_menu() { grep "^Menu: " "$log" | tail -1; }
start "$project"
streamed
shot window
m=$(mark)
key Control_L
await "$m" "^Menu: 3 open"
await "$m" "^Control TFCheckBox "
sleep 1.5
shot volume-menu
press_until ConfigButton "^Config menu: tab 0$"
sleep 1.5
shot config-menu
# The menu key until every menu is closed, then once more: the volume menu again.
for _ in 1 2 3; do
  case "$(last_menu)" in "Menu: 0 closed"*) break ;; esac
  m=$(mark)
  key Control_L
  await "$m" "^Menu: "
  sleep 2
done
m=$(mark)
key Control_L
await "$m" "^Menu: 3 open"
await "$m" "^Control TFCheckBox "
sleep 2
m=$(mark)
press_until TFCheckBox "^Control TransferFunctionHistogram "
await "$m" "^Transfer function histogram: ready" 120
sleep 1
shot transfer-function
stop

# 5. A counting session by hand, over the scripted headset: the right hand takes the counting
# tool from the toolbar and pulls the trigger at three places 10 cm apart, picking green on the
# tool's panel before the last two; its menu button then closes the menus. The placement run's
# window is small (no picture of it is kept), and the script, whose steps lie a tenth of a second
# apart or more, replays at 20 frames a second of its clock: the picture is its last frame.
echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
qv_unseen "$app" view "$project" --menu help --controllers "$work/still.txt" >"$work/placed.log" 2>&1 ||
  fail "placement run: $(tail -3 "$work/placed.log")"
# The volume (1 m across) stands 1.6 m ahead of the headset at the floor: the hand reaches into
# its top, pointing down, and at the end the head looks down at it from nearer, with the menus
# closed and the left hand out of sight.
at() { echo "pose,right,$1,0.25,-1.45,0,-1,0 press,right,trigger release,right,trigger"; }
/usr/bin/python3 "$here/menuaim.py" "$work/placed.log" "$work/count.txt" click,right,1,CountingTool wait,0.5 \
  $(at -0.1) click,right,2,UserContentRight,0.3065,0.366 wait,0.3 $(at 0.0) $(at 0.1) \
  pose,right,0.5,0.9,-0.3,0,-1,0 wait,0.3 press,right,menu release,right,menu wait,1 || fail "aiming"
last=$(tail -1 "$work/count.txt" | cut -d' ' -f1)
awk -v t="$last" 'BEGIN { printf "%.4f left pose -0.6 0.3 0.4 0 0 -1\n%.4f head 0 0.95 -0.75 0 -0.707 -0.707\n%.4f head 0 0.95 -0.75 0 -0.707 -0.707\n", t + 0.1, t + 0.1, t + 1.0 }' \
  >>"$work/count.txt"
QVISTOR_CONTROLLER_STEP=0.05 "$app" view "$project" --menu help --controllers "$work/count.txt" --screenshot "$out/counting.png" \
  >"$work/count.log" 2>&1 || fail "counting run: $(tail -3 "$work/count.log")"
[ "$(grep -c '^Counting point: ' "$work/count.log")" -eq 3 ] || fail "counting: $(grep '^Counting' "$work/count.log")"
say "$out/counting.png"

# 6. A mesh: a sphere imported into a 40^3 project of 2 um voxels (0.08 units a side).
"$app" generate-sample "$work/meshseries" 40 40 40 >/dev/null || fail "generate-sample"
"$app" create-project "$work/meshseries/sample_0000.tif" "$work/projects" Meshes "" 0.002,0.002,0.002 >/dev/null ||
  fail "create-project Meshes"
/usr/bin/python3 - "$work/Sphere.obj" <<'PY'
import math, sys
rings, segments, r, c = 24, 48, 0.03, 0.04
v = [(c, c + r, c)]
for i in range(1, rings):
    t = math.pi * i / rings
    for j in range(segments):
        p = 2 * math.pi * j / segments
        v.append((c + r * math.sin(t) * math.cos(p), c + r * math.cos(t), c + r * math.sin(t) * math.sin(p)))
v.append((c, c - r, c))
f = [(1, 2 + (j + 1) % segments, 2 + j) for j in range(segments)]
for i in range(rings - 2):
    a, b = 2 + i * segments, 2 + (i + 1) * segments
    for j in range(segments):
        k = (j + 1) % segments
        f += [(a + j, a + k, b + k), (a + j, b + k, b + j)]
last, base = len(v), 2 + (rings - 2) * segments
f += [(base + j, base + (j + 1) % segments, last) for j in range(segments)]
open(sys.argv[1], "w").write("\n".join(["v %g %g %g" % q for q in v] + ["f %d %d %d" % t for t in f]) + "\n")
PY
out_import=$("$app" annotations "$work/projects/Meshes" import mesh "$work/Sphere.obj" 2>&1) || fail "mesh import: $out_import"
start "$work/projects/Meshes"
streamed
shot mesh
stop

# 7. A room with two users: a served room, another engine joined (in a small window: only its
# avatar shows), and this one joined beside it.
read -r udp tcp < <(/usr/bin/python3 "$here/freeports.py")
[ -n "${tcp:-}" ] || fail "no free ports"
export QVISTOR_SERVER_UDP_PORT="$udp" QVISTOR_SERVER_TCP_PORT="$tcp"
"$app" serve-room Lab --port "$udp" --tcp-port "$tcp" >"$work/server.out" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do grep -q "^Serving room \"Lab\"" "$work/server.out" && break; sleep 0.1; done
grep -q "^Serving room \"Lab\"" "$work/server.out" || fail "the room server did not start"
mkdir -p "$work/peer-home"
QVISTOR_HOME="$work/peer-home" QVISTOR_IPC_ADDRESS="ipc://$work/peer.ipc" QVISTOR_WINDOW_SIZE="$(qv_unseen_size)" \
  "$app" view "$project" --join "127.0.0.1:$udp" >"$work/peer.log" 2>&1 &
pids+=("$!")
start "$project" --join "127.0.0.1:$udp"
streamed
for _ in $(seq 300); do grep -q "Connected client" "$work/server.out" && break; sleep 0.1; done
sleep 3
# Both users start at the room's place: this one steps back (S held) to see the other.
xdotool windowfocus "$win" 2>/dev/null
xdotool keydown --window "$win" s
sleep 1.5
xdotool keyup --window "$win" s
sleep 2
shot room
stop

say "done"
