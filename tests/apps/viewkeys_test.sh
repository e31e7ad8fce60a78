#!/usr/bin/env bash
# qvistor view PROJECT under synthetic X key presses (xdotool): F6 turns the project, F9 stops
# it, Backspace puts it back where it was. The window's own pictures (F12 with
# --screenshot-key) are compared: turned differs from the start in the middle of the view,
# put back matches the start, and the room's display shows the project's status lines.
# usage: viewkeys_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
app="$1"
cd "$2"  # the working folder holds data.kz
work="$3"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; [ -f "$work/view.log" ] && cat "$work/view.log"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }
command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/install-deps.sh)"
[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"

"$app" generate-sample "$work/series" 64 64 32 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"

"$app" view "$work/projects/sample" --screenshot-key "$work/shot" >"$work/view.log" 2>&1 &
pid=$!
win=""
for _ in $(seq 200); do
    # Only this view's window: an engine of an earlier test may still be closing on the display.
    win=$(xsearch --all --pid "$pid" --onlyvisible --name '^Qvistor$' | head -1)
    [ -n "$win" ] && break
    kill -0 "$pid" 2>/dev/null || fail "the view ended early"
    sleep 0.1
done
[ -n "$win" ] || fail "no window"
# Keys go to the focused window (there is no window manager under Xvfb).
for _ in $(seq 100); do
    xdotool windowfocus "$win" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ] && break
    sleep 0.1
done
[ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ] || fail "the window does not take the focus"

# One picture: F12, then wait until the view says it wrote it (frames are slow under a
# software renderer on a busy machine: seconds, even a minute each).
shots=0
shot() {
    xdotool key F12
    local file="$work/shot-$shots.png"
    for _ in $(seq 12000); do grep -q "^Wrote $file" "$work/view.log" && break; sleep 0.05; done
    grep -q "^Wrote $file" "$work/view.log" || fail "no picture $file"
    shots=$((shots + 1))
}

# The volume streams and the bounding box fades out (5 s of frames) before the pictures.
sleep 6
shot                  # 0: streaming, dropped
sleep 2
shot                  # 1: at rest
xdotool key F6
sleep 1
shot                  # 2: turning about x (the picture is drawn after a turned frame)
xdotool key F9 BackSpace
sleep 1
shot                  # 3: stopped and put back
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

QV_TEST_DIR="$here" /usr/bin/python3 - "$work" <<'PY' || fail "pictures"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
def changed(a, b, w, h):
    n = total = 0
    for y in range(h // 4, 3 * h // 4):
        for x in range(w // 4, 3 * w // 4):
            total += 1
            if sum(abs(a[y][3 * x + k] - b[y][3 * x + k]) for k in range(3)) > 24:
                n += 1
    return n, total
work = sys.argv[1]
w, h, rest = decode(os.path.join(work, "shot-1.png"))
_, _, turned = decode(os.path.join(work, "shot-2.png"))
_, _, back = decode(os.path.join(work, "shot-3.png"))
t, total = changed(rest, turned, w, h)
r, _ = changed(rest, back, w, h)
print("turned: %d of %d middle pixels changed; put back: %d" % (t, total, r))
assert t > total // 50, "F6 did not turn the project"
assert r < max(t // 10, total // 500), "Backspace did not put the project back"
# The room's display shows the project's status lines: the project's name and shader in
# their yellow (#a0a010), a colour nothing else in the room or the grey volume has; the
# volume framed in front of the display dims it.
yellow = sum(1 for y in range(h) for x in range(w)
             if rest[y][3 * x] - rest[y][3 * x + 2] > 30 and rest[y][3 * x + 1] - rest[y][3 * x + 2] > 30)
print("status-line pixels: %d" % yellow)
assert yellow > 30, "no status lines on the room's display"
PY
echo ok
