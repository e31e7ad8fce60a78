#!/usr/bin/env bash
# The desktop's VR panel of `qvistor view`, clicked with synthetic X input (xdotool): "VR"
# asks for a device in white, "OpenVR" without a headset runtime answers in red, "Picture"
# writes a 2560 x 1440 PNG into the pictures folder (with a project open, a card with that
# picture), "Full screen" fills the screen and Escape gives the window back its size and
# place. The status line is read from the window's own pictures; with a project open the scale
# bar stands clear of the panel.
# usage: vrpanel_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
source "$here/viewwindow.sh"
app="$1"
cd "$2"  # the working folder holds data.kz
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
[ -n "${QVISTOR_HOME:-}" ] || fail "QVISTOR_HOME is not set"
pictures="$QVISTOR_HOME/Pictures"
rm -rf "$QVISTOR_HOME"  # no pictures nor cards of an earlier run
mkdir -p "$QVISTOR_HOME"

"$app" view --screenshot-key "$work/shot" >"$log" 2>&1 &
pid=$!
view_window
eval "$(xdotool getwindowgeometry --shell "$win")"
w=$WIDTH
h=$HEIGHT

# click LEFT_PERCENT: the panel's button whose left edge is there, 13 % wide, on the row at
# 92-98 % of the window's height.
click() {
    local x=$((w * ($1 * 10 + 65) / 1000)) y=$((h * 95 / 100))
    xdotool mousemove --window "$win" "$x" "$y"
    sleep 0.5
    xdotool click --window "$win" 1
    sleep 1
}
shots=0
shot() {
    local m file="$work/shot-$shots.png"
    m=$(mark)
    xdotool windowfocus "$win" 2>/dev/null
    xdotool key --window "$win" F12
    await "$m" "^Wrote $file"
    shots=$((shots + 1))
}
sleep 3
m=$(mark)
click 1     # VR
await "$m" "^VR status: Select VR device:$"
shot        # 0: "Select VR device:"
m=$(mark)
click 29    # OpenVR, shown only while choosing
await "$m" "^VR status: No HMD detected$"
shot        # 1: "No HMD detected"
m=$(mark)
click 43    # Picture
await "$m" "^VR status: Saving image...$"
for _ in $(seq 1200); do
    found=$(find "$pictures" -name '*.png' 2>/dev/null | head -1)
    [ -n "$found" ] && break
    sleep 0.1
done
[ -n "${found:-}" ] || fail "no picture in $pictures"

QV_TEST_DIR="$here" /usr/bin/python3 - "$work" "$found" <<'PY' || fail "pictures"
import os, struct, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
work, picture = sys.argv[1], sys.argv[2]
size = struct.unpack(">II", open(picture, "rb").read()[16:24])
assert size == (2560, 1440), f"the picture is {size}"
def status(name):
    w, h, rows = decode(os.path.join(work, name))
    white = red = 0
    for y in range(int(h * 0.83), int(h * 0.91)):
        for x in range(0, int(w * 0.7)):
            r, g, b = rows[y][3 * x:3 * x + 3]
            white += r > 200 and g > 200 and b > 200
            red += r > 180 and g < 90 and b < 90
    return white, red
white, red = status("shot-0.png")
assert white > 30 and red == 0, f"choosing: white {white}, red {red}"
white, red = status("shot-1.png")
assert red > 30 and white < 10, f"no headset: white {white}, red {red}"
PY

# Away from the corner first, so that the place it comes back to is its own.
xdotool windowmove --sync "$win" 37 21
sleep 0.5
before=$(xdotool getwindowgeometry --shell "$win" | grep -E "^(X|Y|WIDTH|HEIGHT)=" | tr '\n' ' ')
m=$(mark)
click 71    # Full screen
await "$m" "Full screen on"
eval "$(xdotool getwindowgeometry --shell "$win")"
screen=$(xdotool getdisplaygeometry)
[ "$WIDTH $HEIGHT" = "$screen" ] || fail "full screen: the window is ${WIDTH}x$HEIGHT, the screen $screen"
# Escape leaves the mode: the window goes back to its size and place from before.
m=$(mark)
xdotool windowfocus "$win" 2>/dev/null
xdotool key --window "$win" Escape
await "$m" "Full screen off"
after=""
for _ in $(seq 50); do
    after=$(xdotool getwindowgeometry --shell "$win" | grep -E "^(X|Y|WIDTH|HEIGHT)=" | tr '\n' ' ')
    [ "$after" = "$before" ] && break
    sleep 0.1
done
[ "$after" = "$before" ] || fail "after full screen the window is at $after, before it was at $before"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

# With a project open the picture becomes a card: the snapshot itself (2560 x 1440) in the
# project's picture folder and as the card's picture in the card database.
"$app" generate-sample "$work/series" 64 48 24 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"
rm -rf "$pictures"
"$app" view "$work/projects/sample" --screenshot-key "$work/project-shot" >"$log" 2>&1 &
pid=$!
view_window
eval "$(xdotool getwindowgeometry --shell "$win")"
w=$WIDTH
h=$HEIGHT
sleep 3
# The scale bar keeps clear of the panel: its red and blue axes show above the panel's strip
# and nowhere on the strip or the button row below it.
m=$(mark)
xdotool windowfocus "$win" 2>/dev/null
xdotool key --window "$win" F12
await "$m" "^Wrote $work/project-shot-0.png"
QV_TEST_DIR="$here" /usr/bin/python3 - "$work/project-shot-0.png" <<'PY' || fail "the scale bar and the panel"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, rows = decode(sys.argv[1])
def axes(y0, y1):
    red = blue = 0
    for y in range(y0, y1):
        for x in range(w):
            r, g, b = rows[y][3 * x:3 * x + 3]
            red += r > 180 and g < 80 and b < 80
            blue += b > 180 and r < 80 and g < 80
    return red, blue
top = int(h * 0.82)
above, panel = axes(0, top), axes(top, h)
assert above[0] > 20 and above[1] > 20, f"no scale bar above the panel: red, blue {above}"
assert panel == (0, 0), f"the scale bar reaches into the panel: red, blue {panel}"
print(f"scale bar above the panel: red, blue {above}")
PY
m=$(mark)
click 43    # Picture
await "$m" "^VR status: Saving image...$"
found=""
for _ in $(seq 1200); do
    found=$(find "$pictures" -mindepth 2 -name '*.png' 2>/dev/null | head -1)
    [ -n "$found" ] && break
    sleep 0.1
done
[ -n "$found" ] || fail "no card picture in a project folder under $pictures"
sleep 1  # the card is stored by the same task, after the picture
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
size=$(/usr/bin/python3 -c 'import struct, sys; print("%dx%d" % struct.unpack(">II", open(sys.argv[1], "rb").read()[16:24]))' "$found")
[ "$size" = "2560x1440" ] || fail "the card's picture is $size"
listed=$("$app" cards sample) || fail "cards: $listed"
[ "$(grep -c "picture [1-9]" <<<"$listed")" -eq 1 ] || fail "one card with a picture: $listed"
echo ok
