#!/usr/bin/env bash
# The colour-switch menu of `qvistor view PROJECT`, driven with synthetic X input (xdotool) over
# a generated one-channel project (a bright ball, shown white): Ctrl opens the volume menu, its
# colour switch opens the colour-switch menu, the channel's end point is dragged onto the
# fourth slot, green, and dropped; the channel takes it, and the menu key closes the colour
# switch and the volume menu. (One channel is drawn through its palette, which the channel
# colour does not tint, so the picture is not compared here; the volume's tests draw projects
# of several channels in their colours.)
# usage: colorswitch_test.sh QVISTOR ARCHIVE_FOLDER WORK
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
pid=
fail() {
    echo "FAILED: $*"
    [ -f "$log" ] && tail -n 40 "$log"
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    exit 1
}
command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/install-deps.sh)"
[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
[ -n "${QVISTOR_HOME:-}" ] || fail "QVISTOR_HOME is not set"
rm -rf "$QVISTOR_HOME"
mkdir -p "$QVISTOR_HOME"
py=/usr/bin/python3

centre() {  # NAME: the centre of the last printed rectangle of that control
    grep "^Control $1 " "$log" | tail -1 | awk '{printf "%d %d\n", ($3 + $5) / 2, ($4 + $6) / 2}'
}
key() {
    xdotool windowfocus "$win" 2>/dev/null
    xdotool key --window "$win" "$1"
}

$py - "$work" <<'PY' || fail "writing the planes (scripts/install-deps.sh installs tifffile)"
import os, sys
import numpy, tifffile
work = sys.argv[1]
os.makedirs("%s/ball" % work)
z, y, x = numpy.mgrid[0:32, 0:32, 0:32]
ball = ((z - 16) ** 2 + (y - 16) ** 2 + (x - 16) ** 2 < 144)
for k in range(32):
    tifffile.imwrite("%s/ball/plane_%02d.tif" % (work, k), (ball[k] * 200).astype(numpy.uint8))
PY
"$app" create-project "$work/ball/plane_00.tif" "$work/projects" Ball >/dev/null 2>&1 || fail "create-project Ball"

: >"$log"
"$app" view --screenshot-key "$work/shot" "$work/projects/Ball" >"$log" 2>&1 &
pid=$!
view_window
await 0 "^Open project: Ball"
sleep 3
m=$(mark)
key Control_L
await "$m" "^Control ColorSwitchButton "
sleep 0.5
xdotool mousemove --window "$win" $(centre ColorSwitchButton)
sleep 0.3
m=$(mark)
xdotool click --window "$win" 1
await "$m" "^Colour switch: ids 7$"
await "$m" "^Control Slot3 "
read -r ex ey <<<"$(centre EndPoint1)"
read -r _ ty <<<"$(centre Slot3)"
tx=$((ex - 20))
# The end point follows a pointer that stays on it: small steps.
xdotool mousemove --window "$win" "$ex" "$ey"
sleep 0.3
xdotool mousedown --window "$win" 1
sleep 0.3
x=$ex
y=$ey
while [ "$x" -ne "$tx" ] || [ "$y" -ne "$ty" ]; do
    [ "$x" -gt "$tx" ] && x=$((x - 1))
    [ "$y" -lt "$ty" ] && y=$((y + 1))
    [ "$y" -gt "$ty" ] && y=$((y - 1))
    xdotool mousemove --window "$win" "$x" "$y"
    sleep 0.03
done
sleep 0.3
m=$(mark)
xdotool mouseup --window "$win" 1
await "$m" "^Colour switch: ids 3$"
# The menu key closes the colour switch, then the volume menu.
key Control_L
sleep 0.5
m=$(mark)
key Control_L
await "$m" "^Menu: 0 closed, 3 state(s)$"
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=
echo "PASSED"
