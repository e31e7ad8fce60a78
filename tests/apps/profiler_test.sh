#!/usr/bin/env bash
# `qvistor view PROJECT --log-input` under Xvfb: the splash stands while the engine starts and
# goes with the first frame; Alt+P (xdotool) opens "Qvistor profiler", Alt+P again leaves one
# such window; its settings file begins with the default placement of the panels.
# usage: profiler_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
app="$1"
cd "$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
log="$work/view.log"
fail() {
    echo "FAILED: $*"
    [ -f "$log" ] && tail -n 60 "$log"
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}
command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/install-deps.sh)"
[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
"$app" generate-sample "$work/series" 32 32 16 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"

"$app" view "$work/projects/sample" --log-input >"$log" 2>&1 &
pid=$!
win=""
for _ in $(seq 600); do
    # Only this view's window: an engine of an earlier test may still be closing on the display.
    win=$(xsearch --all --pid "$pid" --onlyvisible --name '^Qvistor$' | head -1)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the view ended early"
    sleep 0.1
done
[ -n "$win" ] || fail "no window"

# The splash was shown before the first frame and hidden by it.
show=$(grep -n "Show SplashScreen" "$log" | head -1 | cut -d: -f1)
hide=$(grep -n "Hide SplashScreen" "$log" | head -1 | cut -d: -f1)
[ -n "$show" ] && [ -n "$hide" ] && [ "$show" -lt "$hide" ] ||
    fail "splash lines: show '$show' hide '$hide'; the log began with: $(head -n 25 "$log")"
[ -z "$(xsearch --all --pid "$pid" --class '^SplashWindow$')" ] || fail "the splash window stayed"

count() { xsearch --all --pid "$pid" --onlyvisible --name '^Qvistor profiler$' | wc -l; }
await_count() {  # await_count N SECONDS
    for _ in $(seq $(($2 * 10))); do
        [ "$(count)" = "$1" ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the view ended while waiting for $1 profiler windows"
        sleep 0.1
    done
    fail "$(count) profiler windows, not $1"
}
xdotool windowfocus "$win" 2>/dev/null
# A key the layout names nothing GLFW knows (X keycode 100, Henkan_Mode) opens nothing.
xdotool key Henkan_Mode
sleep 2
[ "$(grep -c "Profiler hot key" "$log")" = 0 ] || fail "an unnamed key (X keycode 100) opened the profiler"
xdotool key alt+p
await_count 1 120
grep -q "^OpenGL .* GLSL: " "$log" || fail "the profiler's window thread printed no OpenGL line"
xdotool key alt+p
for _ in $(seq 100); do [ "$(grep -c "Profiler hot key" "$log")" -ge 2 ] && break; sleep 0.1; done
[ "$(grep -c "Profiler hot key" "$log")" -ge 2 ] || fail "the second Alt+P did not arrive"
sleep 2
await_count 1 120

ini=$(find "$QVISTOR_HOME" -name imgui.ini | head -1)
[ -n "$ini" ] || fail "no imgui.ini under $QVISTOR_HOME"
# Each start writes the default placement ahead of what ImGui saved; ImGui rewrites the file in
# its own order later, keeping every entry, so each default window is there either way.
/usr/bin/python3 - "$ini" <<'PY' || fail "imgui.ini lacks the default layout: $(cat "$ini")"
import sys
text = open(sys.argv[1]).read()
defaults = [("Debug##Default", "60,60", "400,400"), ("Stats", "25,34", "650,227"), ("Graphs", "699,35", "1084,803"),
            ("Threadpool LZ4 Compression ", "27,278", "297,298"), ("Threadpool Project IO ", "343,277", "183,96"),
            ("Threadpool ConversionDriver ", "25,594", "300,298")]
sys.exit(0 if all("[Window][%s]\nPos=%s\nSize=%s\n" % d in text for d in defaults) else 1)
PY

kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "PASSED"
