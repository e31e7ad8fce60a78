# Sourced by the host-program tests (after `here` is set).
source "$here/ownchildren.sh"
# qv_begin QVISTOR ARCHIVE_FOLDER WORK: $app is the program; the test runs in the folder that
# holds data.kz; $work starts empty. `fail` ends the test with its reason; $py is the system's
# Python, the one with the test modules installed.
qv_begin() {
    app="$1"
    cd "$2" || exit 1
    work="$3"
    rm -rf "$work"
    mkdir -p "$work"
}
fail() { echo "FAILED: $*"; exit 1; }
py=/usr/bin/python3

# qv_sample_project: the generated 32 x 32 x 16 sample stack as the project $project.
qv_sample_project() {
    "$app" generate-sample "$work/series" 32 32 16 >/dev/null || fail "generate-sample"
    "$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"
    project="$work/projects/sample"
}

# qv_place_controllers: a run with the right hand held still in front of the help menu, whose
# output ($work/placed.log) tells where the display and its controls stand (menuaim.py).
qv_place_controllers() {
    echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
    qv_unseen "$app" view "$project" --menu help --controllers "$work/still.txt" >"$work/placed.log" 2>&1 ||
        fail "placement run: $(tail -5 "$work/placed.log")"
}

# qv_script_step: the seconds a frame advances a controller script's clock in this test's runs
# (QVISTOR_CONTROLLER_STEP, or the engine's sixtieth): for scripts that must hold a button for a
# number of frames, where a tool acts once per frame.
qv_script_step() {
    awk -v s="${QVISTOR_CONTROLLER_STEP:-}" 'BEGIN {
        if (s ~ /^[0-9]*\.?[0-9]+$/ && s + 0 >= 0.001 && s + 0 <= 0.1) print s; else printf "%.10g\n", 1 / 60 }'
}

# qv_room_with_peer PATTERN: after qv_sample_project, the room "Lab" (qv_serve_room) with the
# other engine joined: a view never touched, of its own copy of the sample project in a home of
# its own, whose output is $peer ($work/peer.log), its PID added to `pids`; waits (up to two
# minutes) for a line matching PATTERN there.
qv_room_with_peer() {
    peer="$work/peer.log"
    qv_serve_room "Lab"
    qv_room_engine peer --screenshot-key "$work/peer"
    for _ in $(seq 1200); do grep -q "$1" "$peer" && break; sleep 0.1; done
    grep -q "$1" "$peer" || fail "the other engine did not join with the project: $(tail -5 "$peer")"
}

# qv_room_engine NAME ARGS...: one more engine in the served room, started in the background: a
# view of its own copy of the sample project in the home $work/NAME-home (a test may fill it
# first), joined with ARGS; output in $work/NAME.log, its PID in $engine and added to `pids`.
# A test may give the copy what its own project holds (a function qv_NAME_prepare PROJECT).
qv_room_engine() {
    local name="$1" home="$work/$1-home"
    shift
    mkdir -p "$home"
    QVISTOR_HOME="$home" "$app" create-project "$work/series/sample_0000.tif" "$work/$name-projects" sample >/dev/null ||
        fail "the project of the engine $name"
    if declare -F "qv_${name}_prepare" >/dev/null; then "qv_${name}_prepare" "$work/$name-projects/sample"; fi
    QVISTOR_HOME="$home" QVISTOR_IPC_ADDRESS="ipc://$work/$name.ipc" \
        "$app" view "$work/$name-projects/sample" --join "127.0.0.1:$udp" "$@" >"$work/$name.log" 2>&1 &
    engine=$!
    pids+=("$engine")
}

# qv_join_run NAME: this engine joins the served room with $project, the help menu open and the
# script $work/NAME.txt; output in $work/NAME.log; fails unless every step was replayed.
qv_join_run() {
    "$app" view "$project" --join "127.0.0.1:$udp" --menu help --controllers "$work/$1.txt" >"$work/$1.log" 2>&1 ||
        fail "$1 run: $(tail -5 "$work/$1.log")"
    grep -q "^Controller script: all .* steps replayed$" "$work/$1.log" || fail "$1: $(grep 'Controller script' "$work/$1.log")"
}

# qv_join_with_tool TOOL: a still run in the room tells where the toolbar stands; then the right
# hand takes TOOL from it: the script $work/take.txt, whose run's output $work/take.log tells
# where the tool's menu stands.
qv_join_with_tool() {
    echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
    echo "2 right pose 0.2 1.2 -0.3 0 0 -1" >>"$work/still.txt"
    qv_join_run still
    $py "$here/menuaim.py" "$work/still.log" "$work/take.txt" "click,right,1,$1" wait,1.5 || fail "aiming at the toolbar"
    qv_join_run take
    grep -q "^Tools: right $1," "$work/take.log" || fail "the tool: $(grep '^Tools' "$work/take.log")"
}

# qv_series FOLDER PREFIX WIDTH HEIGHT DEPTH EXPRESSION: DEPTH 16-bit planes
# FOLDER/PREFIX_0000.tif ..., each voxel valued EXPRESSION (Python, of the voxel's column x,
# row y and plane z).
qv_series() {
    mkdir -p "$1"
    QV_TEST_DIR="$here" $py - "$@" <<'PY' || fail "series $2"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from writeseries import write_plane
folder, prefix, expression = sys.argv[1], sys.argv[2], sys.argv[6]
width, height, depth = (int(v) for v in sys.argv[3:6])
value = eval("lambda x, y, z: " + expression)
for z in range(depth):
    plane = [int(value(x, y, z)) for y in range(height) for x in range(width)]
    write_plane(os.path.join(folder, "%s_%04d.tif" % (prefix, z)), width, height, plane)
PY
}

# qv_volume_project NAME WIDTH HEIGHT DEPTH EXPRESSION: the series $work/series/NAME_*.tif
# (qv_series) as the project $project ($work/projects/NAME), its voxels 1 x 1 x 1.
qv_volume_project() {
    qv_series "$work/series" "$@"
    local out
    out=$("$app" create-project "$work/series/$1_0000.tif" "$work/projects" "$1" "" 1,1,1 2>&1) ||
        fail "create-project $1: $out"
    project="$work/projects/$1"
}

# qv_serve_room NAME: `serve-room NAME` on two free loopback ports ($udp, $tcp, also exported
# for the engines), its PID added to `pids`, output in $work/server.out; fails unless it serves.
qv_serve_room() {
    read -r udp tcp < <($py "$here/freeports.py")
    [ -n "${tcp:-}" ] || fail "no free ports"
    export QVISTOR_SERVER_UDP_PORT="$udp" QVISTOR_SERVER_TCP_PORT="$tcp"
    "$app" serve-room "$1" --port "$udp" --tcp-port "$tcp" >"$work/server.out" 2>&1 &
    pids+=("$!")
    for _ in $(seq 100); do grep -q "^Serving room \"$1\" on UDP port $udp" "$work/server.out" && return 0; sleep 0.1; done
    fail "the server did not start: $(tail -3 "$work/server.out")"
}


# qv_room_begin: for a test that starts room processes: $work made absolute (the engines run
# elsewhere), and the PIDs the test gathers in `pids` stopped when it ends.
qv_room_begin() {
    work="$(realpath "$work")"
    pids=()
    trap 'qv_stop "${pids[@]}"' EXIT
}

# qv_bool_setting NAME True|False: the user's settings start as the shipped defaults (when this
# home has none yet) with the boolean NAME set, so a picture test can leave out what it does not
# look at (the scale bar, say) before the engine first runs.
qv_bool_setting() {
    local config="${QVISTOR_HOME:?}/LocalAppData/Qvistor/config.xml"
    if [ ! -f "$config" ]; then
        mkdir -p "$(dirname "$config")"
        cp "$here/../../resources/DefaultVarConfig.xml" "$config" || fail "no default settings to start from"
    fi
    grep -q "<bool name=\"$1\" value=\"[A-Za-z]*\" />" "$config" || fail "no setting $1 in $config"
    sed -i "s|<bool name=\"$1\" value=\"[A-Za-z]*\" />|<bool name=\"$1\" value=\"$2\" />|" "$config"
}

# qv_unseen COMMAND...: COMMAND, an engine run whose pictures no check reads, in a window (and so
# headset eyes) a fraction of the size the test asks for: a software renderer's frame costs by
# its pixels, at 600 x 400 about 70 ms of CPU, at 120 x 80 a few. The fraction keeps the window's
# shape, on which the engine's placement of the world and the menus depends, so that such a run
# prints the places a picture run aims at. Without a size asked for the window stays as the
# display makes it. qv_nothing_seen: every later engine run of the test is such a run.
qv_unseen_size() {
    local d
    if [[ "${QVISTOR_WINDOW_SIZE:-}" =~ ^([0-9]+)x([0-9]+)$ ]]; then
        local w="${BASH_REMATCH[1]}" h="${BASH_REMATCH[2]}"
        for d in 8 7 6 5 4 3 2; do
            if ((w % d == 0 && h % d == 0 && w / d >= 64 && h / d >= 64)); then
                echo "$((w / d))x$((h / d))"
                return
            fi
        done
    fi
    echo "${QVISTOR_WINDOW_SIZE:-}"
}
qv_unseen() {
    local size
    size=$(qv_unseen_size)
    if [ -n "$size" ]; then QVISTOR_WINDOW_SIZE="$size" "$@"; else "$@"; fi
}
qv_nothing_seen() {
    local size
    size=$(qv_unseen_size)
    if [ -n "$size" ]; then export QVISTOR_WINDOW_SIZE="$size"; fi
}
