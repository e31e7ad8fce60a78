#!/usr/bin/env bash
# The help menu of `qvistor view --menu help`, clicked with synthetic X input (xdotool): the
# twelve tutorials are listed; "Measuring Tool" plays its shipped presentation and the help
# menu stays open while the presentation's scene fades out (2 s), at whose end the menus close
# with the projects, as for every presentation; a
# damaged tutorial file in the working folder is refused with a warning, nothing plays and the
# menu stays; the menu key closes it.
# usage: helpmenu_test.sh QVISTOR BUILD_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
source "$here/viewwindow.sh"
build="$2"
view_test_begin "$1" "$3"
# A working folder of the test's own, with the engine's archive (which holds the tutorials).
cp "$build/data.kz" "$work/" || fail "no data.kz in $build"
cd "$work"

tutorial() {  # INDEX: the centre of the last printed button of that tutorial
    grep "^Tutorial $1 " "$log" | tail -1 | awk '{printf "%d %d\n", ($3 + $5) / 2, ($4 + $6) / 2}'
}
click_tutorial() {
    local at
    at=$(tutorial "$1")
    [ -n "$at" ] || fail "no tutorial $1 in the output"
    local y=${at#* } height
    height=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
    [ "$y" -lt "${height:-0}" ] || fail "tutorial $1 lies below the window ($at, height $height)"
    xdotool mousemove --window "$win" $at
    sleep 0.3
    xdotool click --window "$win" 1
}

# 1. The list in its order; "Measuring Tool" plays and the menu stays.
start --menu help
await 0 "^Menu: 6 open, 2 state(s)$"
await 0 "^Tutorial 11 "
titles=$(grep "^Tutorial " "$log" | head -12 | cut -d' ' -f7- | paste -sd'|')
[ "$titles" = "Intro to Controls|Transformation Tool|Cutting Plane Tool|Visualization Settings|Watching Narrations|Measuring Tool|Decorate Data Tool|Studio Tool|Camera Tool|Label Tool|Narration Tool|Raycaster Tool" ] ||
    fail "tutorials listed as: $titles"
# Each row 85 points below the one before: equal steps on screen, measured at the rows' middles
# (the row under the resting pointer is lit, and grows about its middle).
grep "^Tutorial " "$log" | head -12 | awk '{print ($4 + $6) / 2}' | /usr/bin/python3 -c '
import sys
tops = [float(x) for x in sys.stdin.read().split()]
steps = [b - a for a, b in zip(tops, tops[1:])]
assert steps[0] > 0 and all(abs(s - steps[0]) < 1.0 for s in steps), steps
' || fail "the rows are not evenly stepped"
m=$(mark)
click_tutorial 5
await "$m" "^Presentation: playing training/MeasureTool.qvp$" 120
played=$(date +%s.%N)
[ "$(since "$m" "^Menu: ")" -eq 0 ] || fail "the press closed the help menu: $(tail -n +"$((m + 1))" "$log" | grep '^Menu: ')"
# It stays open through the fade-out; the fade's end closes the menus.
await "$m" "^Menu: 0 closed, 1 state(s)$" 120
closed=$(date +%s.%N)
/usr/bin/python3 -c "import sys; assert float(sys.argv[2]) - float(sys.argv[1]) >= 1.5" "$played" "$closed" ||
    fail "the help menu closed $played -> $closed, before the presentation's fade-out ended"
stop

# 2. A damaged tutorial in the working folder comes first: refused, nothing plays, no crash.
mkdir -p "$work/training"
printf 'not a presentation' >"$work/training/MeasureTool.qvp"
start --menu help
await 0 "^Tutorial 5 "
m=$(mark)
click_tutorial 5
await "$m" "The tutorial \"training/MeasureTool.qvp\" could not be played" 120
[ "$(since "$m" "^Presentation: playing")" -eq 0 ] || fail "a damaged tutorial played"
[ "$(since "$m" "^Menu: ")" -eq 0 ] || fail "the menu changed after a refused tutorial"
# The menu key closes the help menu.
m=$(mark)
xdotool windowfocus "$win" 2>/dev/null
xdotool key --window "$win" Control_L
await "$m" "^Menu: 0 closed, 1 state(s)$" 120
stop
echo "help menu: tutorials listed, played and refused as expected"
