#!/usr/bin/env bash
# The volume menu's commands in `qvistor view PROJECT`, driven with synthetic X input over a
# one-channel project made here: "Surface" switches to the second render, another option
# back to the first; dragging the "Contrast" handle along its track changes the value by the
# share of the track it moved, event by event, and lights the save icon; "Save" stores the settings, and a new
# view of the project shows the saved value; "close menu" said while U is held (espeak-ng,
# played as the microphone, over and over) closes the volume menu once and leaves the project
# open.
# usage: volumecommands_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
source "$here/viewwindow.sh"
cd "$2"  # the working folder holds data.kz
view_test_begin "$1" "$3"
for tool in espeak-ng sox; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done

$py - "$work" <<'PY' || fail "writing the stack (scripts/install-deps.sh installs tifffile)"
import os, sys
import numpy, tifffile
work = sys.argv[1]
os.makedirs("%s/ball" % work)
z, y, x = numpy.mgrid[0:16, 0:16, 0:16]
ball = ((z - 8) ** 2 + (y - 8) ** 2 + (x - 8) ** 2 < 36)
tifffile.imwrite("%s/ball/ball.tif" % work, (ball * 160).astype(numpy.uint8))
PY
"$app" create-project "$work/ball/ball.tif" "$work/projects" Ball >/dev/null 2>&1 || fail "create-project Ball"
espeak-ng -v en-us -w "$work/close-22k.wav" "close menu" &&
    sox "$work/close-22k.wav" -r 16000 -c 1 -b 16 "$work/close.wav" || fail "no speech"

centre() {  # KIND NAME: the centre of the last printed rectangle
    grep "^$1 $2 " "$log" | tail -1 | awk '{printf "%d %d\n", ($3 + $5) / 2, ($4 + $6) / 2}'
}
press() {  # CONTROL: a click at the centre of its last printed rectangle
    xdotool mousemove --window "$win" $(centre Control "$1")
    sleep 0.3
    xdotool click --window "$win" 1
}
# The shared start, with each input event logged.
start() {
    : >"$log"
    "$app" view --log-input --screenshot-key "$work/shot" "$@" >"$log" 2>&1 &
    pid=$!
    view_window
    sleep 1
}
contrast() {  # the Contrast value of the last render line
    grep "^Volume render: " "$log" | tail -1 | sed -n 's/.*, Contrast \([-0-9.]*\).*/\1/p'
}
open_menu() {
    local m
    m=$(mark)
    key Control_L
    await "$m" "^Menu: 3 open, 4 state(s)$"
    await "$m" "^Control Surface "
    sleep 1
}

# 1. Options, a drag, the save.
start "$work/projects/Ball" --voice-wav "$work/close.wav"
await 0 "^Open project: Ball"
open_menu
grep "^Volume render: " "$log" | tail -1 | grep -q "^Volume render: Emission Absorption, id 0, .*, saved$" ||
    fail "the menu does not open on the first render, saved"
m=$(mark)
press Surface
await "$m" "^Volume render: Maximum Intensity, id 1, .*, unsaved$"
# Any other option of the first render returns to it (the second render, not named
# "Surface", leaves its box unchecked).
sleep 1
m=$(mark)
press EMISSION
await "$m" "^Volume render: Emission Absorption, id 0, "
await "$m" "^Control EMISSION "
sleep 1
before=$(contrast)
read -r x0 y0 x1 y1 <<< "$(grep '^Slider Contrast ' "$log" | tail -1 | awk '{print int($3), int($4), int($5), int($6)}')"
[ -n "${x1:-}" ] || fail "no Contrast slider"
y=$(((y0 + y1) / 2))
m=$(mark)
xdotool mousemove --window "$win" $((x0 + 2)) $y
sleep 0.3
xdotool mousedown --window "$win" 1
for step in 1 2 3 4 5 6; do
    xdotool mousemove --window "$win" $((x0 + (x1 - x0) * step / 8)) $y
    sleep 0.2
done
sleep 0.5
held=$(since "$m" "^Volume render: ")
xdotool mouseup --window "$win" 1
sleep 1
[ "$held" -ge 2 ] || fail "the value did not follow the held handle ($held render lines)"
after=$(contrast)
grep "^Volume render: " "$log" | tail -1 | grep -q ", unsaved$" || fail "a drag left the settings saved"
# The track stands for 0.1 to 5 over its width: each eighth of it the pointer moved while
# held (after the first, which takes the handle) changed the value by 4.9 / 8.
tail -n +"$((m + 1))" "$log" | grep "^Volume render: " | sed -n 's/.*, Contrast \([-0-9.]*\).*/\1/p' >"$work/held.txt"
$py - "$work/held.txt" "$before" "$after" <<'PY' || fail "Contrast while held: $(tr '\n' ' ' <"$work/held.txt")"
import sys
values = [float(v) for v in open(sys.argv[1]).read().split()]
before, after = float(sys.argv[2]), float(sys.argv[3])
steps = [b - a for a, b in zip(values[1:], values[2:])]
assert len(steps) >= 3, values
for step in steps:
    assert abs(step - 4.9 / 8) <= 0.1 * 4.9 / 8, (step, values)
assert after == values[-1] and after > before + 2.5, (before, after, values)
PY
m=$(mark)
press SaveButton
await "$m" "^Volume render: Emission Absorption, id 0, .*, saved$"

# 2. "close menu", said over and over while U is held, closes the volume menu once.
m=$(mark)
xdotool windowfocus "$win" 2>/dev/null
no_speech_model
xdotool keydown --window "$win" u
await "$m" "TurnOnVoiceRecog"
await "$m" "^Menu: 0 closed, 3 state(s)$"
sleep 3
xdotool keyup --window "$win" u
await "$m" "TurnOffVoiceRecog"
sleep 1
[ "$(since "$m" "^Open project: none")" -eq 0 ] || fail "one spoken command closed the project too"
grep "^Menu: " "$log" | tail -1 | grep -q "^Menu: 0 closed, 3 state(s)$" || fail "the menus changed again after the close"
stop

# 3. A new view of the project shows the saved value.
start "$work/projects/Ball"
await 0 "^Open project: Ball"
open_menu
reopened=$(contrast)
$py - "$after" "$reopened" <<'PY' || fail "saved Contrast $after, reopened with $reopened"
import sys
assert abs(float(sys.argv[1]) - float(sys.argv[2])) < 1e-3
PY
stop
echo "volume commands: Surface and back, Contrast $before -> $after saved and reopened, spoken close once"
