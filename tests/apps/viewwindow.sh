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

# Lines of the log after line $1 that match $2; the log's length now; waiting (up to $3
# seconds, 600 by default: frames are slow under a software renderer on a busy machine) for
# a line matching $2 after line $1.
since() { tail -n +"$(($1 + 1))" "$log" | grep -c -- "$2"; }
mark() { wc -l <"$log"; }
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
