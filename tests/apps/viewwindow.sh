# Sourced by the window tests that drive a running `qvistor view` (its process in $pid, its
# output in $log, and a `fail` function: view_test_begin's or the test's own).

# view_test_begin APP WORK: the usual start of a window test. Sets $app, $work (emptied), $log,
# $pid and $py; defines `fail`, which prints the log's last 40 lines (without those matching
# $view_log_skip, when the test sets it) and stops the view; checks for xdotool, an X display
# and QVISTOR_HOME, which it empties.
view_test_begin() {
    app="$1"
    work="$2"
    rm -rf "$work"
    mkdir -p "$work"
    log="$work/view.log"
    pid=
    py=/usr/bin/python3
    fail() {
        echo "FAILED: $*"
        if [ -f "$log" ]; then
            if [ -n "${view_log_skip:-}" ]; then
                grep -v "$view_log_skip" "$log" | tail -n 40
            else
                tail -n 40 "$log"
            fi
        fi
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
        exit 1
    }
    command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/install-deps.sh)"
    [ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
    [ -n "${QVISTOR_HOME:-}" ] || fail "QVISTOR_HOME is not set"
    rm -rf "$QVISTOR_HOME"
    mkdir -p "$QVISTOR_HOME"
}

# view_window: waits for the view's window and sets $win to it.
view_window() {
    win=""
    for _ in $(seq 600); do
        # Only this view's window: an engine of an earlier test may still be closing on the display.
        win=$(xsearch --all --pid "$pid" --onlyvisible --name '^Qvistor$' | head -1)
        [ -n "$win" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the view ended early"
        sleep 0.1
    done
    fail "no window"
}

# start ARGS...: `qvistor view ARGS...` with F12 writing screenshots to $work/shot-N.png, its
# process in $pid and its window in $win; stop: ends it.
start() {
    : >"$log"
    "$app" view --screenshot-key "$work/shot" "$@" >"$log" 2>&1 &
    pid=$!
    view_window
    sleep 1
}
stop() {
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    pid=
}

# key NAME: the key pressed in the view's window.
key() {
    xdotool windowfocus "$win" 2>/dev/null
    xdotool key --window "$win" "$1"
}

# cube_mesh_project SERIES: the project $work/projects/Meshes (40 x 40 x 40 voxels of 2 um)
# made from a sample series written to $work/SERIES, with the mesh of a small cube, "Cube",
# imported into it.
cube_mesh_project() {
    "$app" generate-sample "$work/$1" 40 40 40 >/dev/null || fail "generate-sample"
    "$app" create-project "$work/$1/sample_0000.tif" "$work/projects" Meshes "" 0.002,0.002,0.002 >/dev/null ||
        fail "create-project Meshes"
    $py - "$work/Cube.obj" <<'PY'
import sys
v = [(x, y, z) for x in (0.03, 0.05) for y in (0.03, 0.05) for z in (0.03, 0.05)]
f = [(1, 3, 4), (1, 4, 2), (5, 6, 8), (5, 8, 7), (1, 2, 6), (1, 6, 5), (3, 7, 8), (3, 8, 4), (1, 5, 7), (1, 7, 3), (2, 4, 8), (2, 8, 6)]
open(sys.argv[1], "w").write("\n".join(["v %g %g %g" % p for p in v] + ["f %d %d %d" % t for t in f]) + "\n")
PY
    local out
    out=$("$app" annotations "$work/projects/Meshes" import mesh "$work/Cube.obj" 2>&1) || fail "mesh import: $out"
}

# Lines of the log after line $1 that match $2; the log's length now; waiting (up to $3
# seconds, 600 by default: frames are slow under a software renderer on a busy machine) for
# a line matching $2 after line $1.
since() { tail -n +"$(($1 + 1))" "$log" | grep -c -- "$2"; }
mark() { wc -l <"$log"; }
# no_speech_model: fails at once, naming the cause, when the view said its voice commands are off
# (a voice step would otherwise wait out its whole limit for an event that cannot come).
no_speech_model() {
    local said
    said=$(grep -m1 "Voice commands are off" "$log")
    [ -z "$said" ] || fail "the engine has no speech model ($said): scripts/install-deps.sh links it"
}

await() {
    local until=$((SECONDS + ${3:-600}))
    while [ "$SECONDS" -lt "$until" ]; do
        [ "$(since "$1" "$2")" -gt 0 ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the view ended while waiting for '$2'"
        sleep 0.1
    done
    fail "no '$2' in the log"
}

# settle PATTERN: waits (up to 600 s) until no new line matches PATTERN for a second, so that
# a moving list or slider has come to rest before its printed place is used.
settle() {
    local until=$((SECONDS + 600)) count last
    last=$(grep -c -- "$1" "$log")
    while [ "$SECONDS" -lt "$until" ]; do
        sleep 1
        count=$(grep -c -- "$1" "$log")
        [ "$count" = "$last" ] && return 0
        last=$count
        kill -0 "$pid" 2>/dev/null || fail "the view ended while waiting for '$1' to settle"
    done
    fail "'$1' never settled"
}

# drag X0 Y0 X1 Y1: presses at the first point and moves to the second in eight steps; the
# button stays down (the caller lets go with `xdotool mouseup --window "$win" 1`).
drag() {
    xdotool mousemove --window "$win" "$1" "$2"
    sleep 0.3
    xdotool mousedown --window "$win" 1
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove --window "$win" $(($1 + ($3 - $1) * step / 8)) $(($2 + ($4 - $2) * step / 8))
        sleep 0.2
    done
    sleep 0.5
}
