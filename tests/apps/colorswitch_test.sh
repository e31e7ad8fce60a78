#!/usr/bin/env bash
# The colour-switch menu of `qvistor view PROJECT`, driven with synthetic X input (xdotool) over
# a generated one-channel project (a bright ball, shown white): Ctrl opens the volume menu, its
# colour switch opens the colour-switch menu, the channel's end point is dragged (in the few
# long steps of a mouse) onto the fourth slot, green, and dropped on it; the channel takes it, and the menu key closes the colour
# switch and the volume menu. (One channel is drawn through its palette, which the channel
# colour does not tint.) Then the same over a two-channel project, whose picture after the
# drop (beside the green slot, in the gap) is compared with the one the CPU predicts from the
# picture before it.
# usage: colorswitch_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
source "$here/viewwindow.sh"
cd "$2"  # the working folder holds data.kz
view_test_begin "$1" "$3"

centre() {  # NAME: the centre of the last printed rectangle of that control
    grep "^Control $1 " "$log" | tail -1 | awk '{printf "%d %d\n", ($3 + $5) / 2, ($4 + $6) / 2}'
}
# Ctrl, the volume menu's colour switch, channel 0 dropped on green at WHERE (see
# drop_on_green; the ids said before and after match IDS_BEFORE, IDS_AFTER), then the menu key
# closes the colour switch and the volume menu.
recolour_to_green() {
    m=$(mark)
    key Control_L
    await "$m" "^Control ColorSwitchButton "
    sleep 0.5
    xdotool mousemove --window "$win" $(centre ColorSwitchButton)
    sleep 0.3
    m=$(mark)
    xdotool click --window "$win" 1
    await "$m" "^Colour switch: ids $1$"
    await "$m" "^Control Slot3 "
    drop_on_green "$3"
    await "$m" "^Colour switch: ids $2$"
    key Control_L
    sleep 0.5
    m=$(mark)
    key Control_L
    await "$m" "^Menu: 0 closed, 3 state(s)$"
}
# drop_on_green WHERE: drags channel 0's end point as a mouse does (eight steps, each longer
# than the end point is wide) and lets go (after a mark): "swatch" on the green slot itself,
# "beside" in the gap 20 pixels left of the end point, at the green slot's height.
drop_on_green() {
    local ex ey tx ty
    read -r ex ey <<<"$(centre EndPoint1)"
    read -r tx ty <<<"$(centre Slot3)"
    [ "$1" = beside ] && tx=$((ex - 20))
    drag "$ex" "$ey" "$tx" "$ty"
    m=$(mark)
    xdotool mouseup --window "$win" 1
}

# A bright ball in one channel (Ball), and in channel 0 of two with channel 1 empty (Pair).
$py - "$work" <<'PY' || fail "writing the planes (scripts/install-deps.sh installs tifffile)"
import os, sys
import numpy, tifffile
work = sys.argv[1]
os.makedirs("%s/ball" % work)
os.makedirs("%s/pair" % work)
z, y, x = numpy.mgrid[0:32, 0:32, 0:32]
ball = ((z - 16) ** 2 + (y - 16) ** 2 + (x - 16) ** 2 < 144)
for k in range(32):
    tifffile.imwrite("%s/ball/plane_%02d.tif" % (work, k), (ball[k] * 200).astype(numpy.uint8))
    plane = numpy.stack([ball[k] * 200, numpy.zeros((32, 32))], axis=-1).astype(numpy.uint8)
    tifffile.imwrite("%s/pair/plane_%02d.tif" % (work, k), plane, photometric="minisblack", planarconfig="contig")
PY
"$app" create-project "$work/ball/plane_00.tif" "$work/projects" Ball >/dev/null 2>&1 || fail "create-project Ball"
"$app" create-project "$work/pair/plane_00.tif" "$work/projects" Pair >/dev/null 2>&1 || fail "create-project Pair"

: >"$log"
"$app" view --screenshot-key "$work/shot" "$work/projects/Ball" >"$log" 2>&1 &
pid=$!
view_window
await 0 "^Open project: Ball"
sleep 3
recolour_to_green "7" "3" swatch
stop

# Two channels, the ball in channel 0 (red): dropped on the green slot, the ball turns green.
# The CPU's prediction of the picture after the drop is the picture before it with its red and
# green swapped where the ball shows (the colour matrix maps channel 0 to red, then to green,
# over a background drawn the same); elsewhere it stays as it was.
shot() {  # the window's picture (F12), its path printed
    local m
    m=$(mark)
    key F12
    await "$m" "^Wrote $work/pair-[0-9]*.png"
    tail -n +"$((m + 1))" "$log" | grep -o "^Wrote $work/pair-[0-9]*.png" | head -1 | cut -c7-
}
: >"$log"
"$app" view --screenshot-key "$work/pair" "$work/projects/Pair" >"$log" 2>&1 &
pid=$!
view_window
await 0 "^Open project: Pair"
sleep 3
before=$(shot)
recolour_to_green "0 [0-9]" "3 [0-9]" beside
sleep 2
after=$(shot)
$py - "$here" "$before" "$after" <<'PY' || fail "the picture after the drop is not the predicted one"
import sys
sys.path.insert(0, sys.argv[1])
from pngrows import decode
import numpy


def load(path):
    width, height, rows = decode(path)
    return numpy.array([list(row) for row in rows], dtype=float).reshape(height, width, 3)


before, after = load(sys.argv[2]), load(sys.argv[3])
ball = before[..., 0] - before[..., 1] > 30
predicted = before.copy()
predicted[ball] = before[ball][:, [1, 0, 2]]
error = numpy.abs(after - predicted)
print("ball %d pixels; error: ball mean %.2f, all mean %.3f, p99 %.1f, max %.0f; green in the ball %.1f"
      % (ball.sum(), error[ball].mean(), error.mean(), numpy.percentile(error, 99), error.max(), after[ball][:, 1].mean()))
assert ball.sum() > 400, "no red ball before the drop"
assert after[ball][:, 1].mean() > 100, "the ball did not turn green"
assert error[ball].mean() < 4 and numpy.percentile(error, 99.5) < 8, "the picture differs from the prediction"
PY
stop
echo "PASSED"
