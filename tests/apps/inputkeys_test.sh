#!/usr/bin/env bash
# `qvistor view PROJECT --log-input` under synthetic X input (xdotool): key presses, repeats
# and releases, buttons 1-5, the wheel and the window's close button arrive as the engine's
# input records; Alt+P reaches the hot key while another window has the focus; N hides the
# room and the spoken word "room" (espeak-ng, played as the microphone) with U held brings it
# back, as the window's own pictures show.
# usage: inputkeys_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
app="$1"
cd "$2"  # the working folder holds data.kz; "../data/Sphinx_Language/" is the speech model
work="$3"
rm -rf "$work"
mkdir -p "$work"
log="$work/view.log"
fail() {
    echo "FAILED: $*"
    [ -f "$log" ] && tail -n 80 "$log"
    [ -n "${other:-}" ] && kill "$other" 2>/dev/null
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
    exit 1
}
for tool in xdotool espeak-ng sox; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
done
[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"

espeak-ng -v en-us -w "$work/room-22k.wav" room && sox "$work/room-22k.wav" -r 16000 -c 1 -b 16 "$work/room.wav" ||
    fail "no speech"
"$app" generate-sample "$work/series" 48 48 24 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"

"$app" view "$work/projects/sample" --log-input --screenshot-key "$work/shot" --voice-wav "$work/room.wav" \
    >"$log" 2>&1 &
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
focus() {
    for _ in $(seq 100); do
        xdotool windowfocus "$win" 2>/dev/null
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ] && return 0
        sleep 0.1
    done
    fail "the window does not take the focus"
}
focus

# Lines of the log after line $1 that match $2 (frames are slow under a software renderer on a
# busy machine: each wait allows minutes).
since() { tail -n +"$(($1 + 1))" "$log" | grep -c -- "$2"; }
mark() { wc -l <"$log"; }
# Fails at once, naming the cause, when the view said its voice commands are off (a voice step
# would otherwise wait out its whole limit for an event that cannot come).
no_speech_model() {
    local said
    said=$(grep -m1 "Voice commands are off" "$log")
    [ -z "$said" ] || fail "the engine has no speech model ($said): scripts/install-deps.sh links it"
}
await() {  # await FROM PATTERN [SECONDS]
    local until=$((SECONDS + ${3:-900}))
    while [ "$SECONDS" -lt "$until" ]; do
        [ "$(since "$1" "$2")" -gt 0 ] && return 0
        kill -0 "$pid" 2>/dev/null || fail "the view ended while waiting for '$2'"
        sleep 0.1
    done
    fail "no '$2' in the log"
}

# Keys: W pressed and released, then held long enough to repeat.
m=$(mark)
xdotool key w
await "$m" "^input key 3 87 2$"
[ "$(since "$m" "^input key 3 87 1$")" = 1 ] || fail "W's press"
m=$(mark)
xdotool keydown w
sleep 1.5
xdotool keyup w
await "$m" "^input key 3 87 2$"
[ "$(since "$m" "^input key 3 87 4$")" -gt 0 ] || fail "no repeats of a held W"
# Keys without a code: no key record, though their characters still arrive. The marker key
# (Page Down, code 43) comes after them, so they have been handled when it arrives.
m=$(mark)
xdotool key Return shift_R 5 Next
await "$m" "^input key 43 267 2$"
[ "$(since "$m" "^input key ")" = 2 ] || fail "Return, Right Shift or 5 made a key record"
[ "$(since "$m" "^input char 53$")" = 1 ] || fail "the character 5 did not arrive"

# Buttons 1-5 (X buttons 1, 2, 3, 8, 9: left, middle, right, back, forward) and the wheel
# (X buttons 4 and 5; 6 is the horizontal wheel).
xdotool mousemove --window "$win" 120 80
m=$(mark)
for b in 1 2 3 8 9 4 5 6; do xdotool click "$b"; done
await "$m" "^input scroll 0 1 0$"
expected="input button 0 1
input button 0 2
input button 2 1
input button 2 2
input button 1 1
input button 1 2
input button -1 1
input button -1 2
input button -1 1
input button -1 2
input scroll 1 1 0
input scroll -1 1 0
input scroll 0 1 0"
got=$(tail -n +"$((m + 1))" "$log" | grep -E "^input (button|scroll) ")
[ "$got" = "$expected" ] || fail "buttons and wheel: got
$got"
[ "$(grep -c "^input move 120 80 " "$log")" -gt 0 ] || fail "no move record at 120,80"

# Alt+P while another window has the focus: the hot key, and no key record of P.
/usr/bin/python3 "$here/xwindow.py" focus 600 >"$work/other.txt" &
other=$!
for _ in $(seq 100); do [ -s "$work/other.txt" ] && break; sleep 0.1; done
[ "$(xdotool getwindowfocus)" = "$(head -1 "$work/other.txt")" ] || fail "the other window has no focus"
m=$(mark)
xdotool key alt+p
await "$m" "Profiler hot key"
[ "$(since "$m" "^input key 15 ")" = 0 ] || fail "Alt+P made a key record"
kill "$other" 2>/dev/null
wait "$other" 2>/dev/null
other=""
focus

shots=0
shot() {
    local m file="$work/shot-$shots.png"
    m=$(mark)
    xdotool key F12
    await "$m" "^Wrote $file"
    shots=$((shots + 1))
}
sleep 4
shot  # 0: the room
m=$(mark)
xdotool key n
await "$m" "^input key 27 78 2$"
shot  # 1: no room
# Push-to-talk: U held while the microphone says "room" over and over.
m=$(mark)
no_speech_model
xdotool keydown u
await "$m" "TurnOnVoiceRecog"
await "$m" "^voice event 5 \[room\] \[room\]$"
xdotool keyup u
await "$m" "TurnOffVoiceRecog"
shot  # 2: the room again

QV_TEST_DIR="$here" /usr/bin/python3 - "$work" <<'PY' || fail "pictures"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
work = sys.argv[1]
w, h, with_room = decode(os.path.join(work, "shot-0.png"))
_, _, without = decode(os.path.join(work, "shot-1.png"))
_, _, spoken = decode(os.path.join(work, "shot-2.png"))
def changed(a, b):
    return sum(1 for y in range(0, h, 2) for x in range(0, w, 2)
               if sum(abs(a[y][3 * x + k] - b[y][3 * x + k]) for k in range(3)) > 24)
total = ((h + 1) // 2) * ((w + 1) // 2)
hidden, back, same = changed(with_room, without), changed(without, spoken), changed(with_room, spoken)
print("N: %d of %d pixels changed; \"room\": %d changed back; first and last differ in %d" % (hidden, total, back, same))
assert hidden > total // 20, "N did not hide the room"
assert back > total // 20, "the spoken word did not bring the room back"
assert same < hidden // 4, "the room that came back is not the room"
PY

# The close button (a window manager's WM_DELETE_WINDOW) closes the window: the view ends.
/usr/bin/python3 "$here/xwindow.py" close "$win"
for _ in $(seq 1200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the close button did not close the window"
wait "$pid"
status=$?
[ "$status" = 0 ] || fail "the view ended with $status"
grep -q "^Ran [0-9]* frames" "$log" || fail "the view did not finish its run"
echo ok
