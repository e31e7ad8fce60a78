# Sourced by the host-program tests (after `here` is set).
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
    "$app" view "$project" --menu help --controllers "$work/still.txt" >"$work/placed.log" 2>&1 ||
        fail "placement run: $(tail -5 "$work/placed.log")"
}

# qv_room_with_peer PATTERN: after qv_sample_project, the room "Lab" (qv_serve_room) with the
# other engine joined: a view never touched, of its own copy of the sample project in a home of
# its own, whose output is $peer ($work/peer.log), its PID added to `pids`; waits (up to two
# minutes) for a line matching PATTERN there.
qv_room_with_peer() {
    peer="$work/peer.log"
    local peerhome="$work/peer-home"
    mkdir -p "$peerhome"
    QVISTOR_HOME="$peerhome" "$app" create-project "$work/series/sample_0000.tif" "$work/peer-projects" sample >/dev/null ||
        fail "the other engine's project"
    # A test may give the other engine's copy what its own project holds (qv_peer_prepare PROJECT).
    if declare -F qv_peer_prepare >/dev/null; then qv_peer_prepare "$work/peer-projects/sample"; fi
    qv_serve_room "Lab"
    QVISTOR_HOME="$peerhome" QVISTOR_IPC_ADDRESS="ipc://$work/peer.ipc" \
        "$app" view "$work/peer-projects/sample" --join "127.0.0.1:$udp" --screenshot-key "$work/peer" >"$peer" 2>&1 &
    pids+=($!)
    for _ in $(seq 1200); do grep -q "$1" "$peer" && break; sleep 0.1; done
    grep -q "$1" "$peer" || fail "the other engine did not join with the project: $(tail -5 "$peer")"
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
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done' EXIT
}
