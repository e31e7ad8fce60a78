#!/usr/bin/env bash
# Two engines in a loopback room (`serve-room`, two `view --join` of the same project), one
# driven with synthetic X input. The volume menu: a "Contrast" handle dragged and released in
# the driven engine changes the other's render to the same value, with the shared uniforms
# (field 502) sent once for the release and not while the handle is held, and none for an
# attached project (503); "Close" while in the room clears the shared project fields (500 to
# 503 sent once each), and both engines follow the room and close the project. The
# transfer-function editor: an opacity anchor added and dragged, and a colour stop
# added and its anchor dragged, reach the other engine with the same stops, the stops (fields
# 517, 518) sent once per release.
# usage: volumeroom_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
source "$here/xsearch.sh"
source "$here/viewwindow.sh"
app="$1"
cd "$2"  # the working folder holds data.kz
work="$3"
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
log="$work/driven.log"
peer="$work/peer.log"
pid=
pids=()
fail() {
    echo "FAILED: $*"
    [ -f "$log" ] && grep -v "^Transfer function raster\|^Transfer function table" "$log" | tail -n 30
    echo "---- the other engine"
    [ -f "$peer" ] && tail -n 15 "$peer"
    exit 1
}
trap 'qv_stop $pid "${pids[@]}"' EXIT
command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/install-deps.sh)"
[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"
[ -n "${QVISTOR_HOME:-}" ] || fail "QVISTOR_HOME is not set"
rm -rf "$QVISTOR_HOME"
mkdir -p "$QVISTOR_HOME"
py=/usr/bin/python3

qv_sample_project
# The other engine: joined, never touched, with its own copy of the project (one engine at a
# time may hold a project's metadata). It only reports what the room gave it: a small window.
qv_unseen qv_room_with_peer "^Room render: "

: >"$log"
"$app" view "$work/projects/sample" --join "127.0.0.1:$udp" --screenshot-key "$work/shot" >"$log" 2>&1 &
pid=$!
view_window
await 0 "^Joined room"
await 0 "^Open project: sample"
await 0 "^Room sent: "
sleep 1

rect() { grep "^$1 $2 " "$log" | tail -1 | awk '{print int($3), int($4), int($5), int($6)}'; }
centre() { grep "^$1 $2 " "$log" | tail -1 | awk '{printf "%d %d\n", ($3 + $5) / 2, ($4 + $6) / 2}'; }
key() {
    xdotool windowfocus "$win" 2>/dev/null
    xdotool key --window "$win" "$1"
}
press() {
    xdotool mousemove --window "$win" $(centre Control "$1")
    sleep 0.3
    xdotool click --window "$win" 1
}
# sent FIELD: how many records of the field the driven engine sent so far.
sent() { grep "^Room sent: " "$log" | tail -1 | tr ' ' '\n' | sed -n "s/^$1x//p"; }
# peer_wait PATTERN: the other engine's last line matching PATTERN (waits up to 60 s).
peer_wait() {
    for _ in $(seq 600); do grep -q -- "$1" "$peer" && break; sleep 0.1; done
    grep -- "$1" "$peer" | tail -1
}

# 1. A slider released in the driven engine changes the other's render, shared once.
m=$(mark)
key Control_L
await "$m" "^Menu: 3 open"
await "$m" "^Slider Contrast "
sleep 1
read -r x0 y0 x1 y1 <<< "$(rect Slider Contrast)"
y=$(((y0 + y1) / 2))
uniforms=$(sent 502)
attached=$(sent 503)
drag $((x0 + 2)) $y $((x0 + (x1 - x0) * 5 / 8)) $y
held=$(sent 502)
released=$(mark)
xdotool mouseup --window "$win" 1
sleep 3
contrast=$(grep "^Volume render: " "$log" | tail -1 | sed -n 's/.*, Contrast \([-0-9.]*\).*/\1/p')
# The room's states that arrive before it holds the release are older: they do not undo it.
reverted=$(tail -n +"$((released + 1))" "$log" | grep "^Volume render: " | grep -vc ", Contrast $contrast,")
[ "$reverted" = 0 ] || fail "the room's older state undid the drag for a while: $(tail -n +"$((released + 1))" "$log" | grep "^Volume render: " | sed -n 's/.*, Contrast \([-0-9.]*\).*/\1/p' | tr '\n' ' ')"
[ "$held" = "$uniforms" ] || fail "the uniforms were sent while the handle was held ($uniforms -> $held)"
[ "$(sent 502)" = "$((uniforms + 1))" ] || fail "the release sent the uniforms $(( $(sent 502) - uniforms )) time(s), not once"
[ "$(sent 503)" = "$attached" ] || fail "the attached project's uniforms were sent without an attached project"
seen=$(peer_wait "^Room render: .*, Contrast $contrast,")
[ -n "$seen" ] || fail "the other engine's Contrast did not become $contrast: $(grep '^Room render: ' "$peer" | tail -1)"
grep "^Room shared: " "$peer" | tail -1 | grep -q "^Room shared: project 'sample', uniforms [1-9][0-9]* byte(s)" ||
    fail "the other engine holds no shared uniforms"

# 2. The transfer-function editor: anchors added and dragged reach the other engine.
m=$(mark)
press TFCheckBox
await "$m" "^Menu: 5 open"
await "$m" "^Control TransferFunctionHistogram "
await "$m" "^Control ColorSlider "
sleep 1
read -r hx0 hy0 hx1 hy1 <<< "$(rect Control TransferFunctionHistogram)"
colors=$(sent 517)
opacity=$(sent 518)
# An opacity anchor at 30 % across and 40 % up (a press with a small move), dragged to 70 %, 80 %.
px=$((hx0 + (hx1 - hx0) * 30 / 100)); qy=$((hy1 - (hy1 - hy0) * 40 / 100))
drag $px $qy $((px + 1)) $qy
xdotool mouseup --window "$win" 1
sleep 1
drag $((px + 1)) $qy $((hx0 + (hx1 - hx0) * 70 / 100)) $((hy1 - (hy1 - hy0) * 80 / 100))
during=$(sent 518)
released=$(mark)
xdotool mouseup --window "$win" 1
sleep 3
# Once the function shows the released stops here, the room's older states do not take them
# back: the function this engine shows never returns to stops it left.
$py - "$log" "$released" <<'PY' || fail "the room's older state undid the anchor's drag for a while"
import sys
lines = [l for l in open(sys.argv[1]).read().splitlines() if l.startswith("Room transfer function: ")]
before = len([l for l in open(sys.argv[1]).read().splitlines()[:int(sys.argv[2])] if l.startswith("Room transfer function: ")])
shown = lines[max(before - 1, 0):]
runs = [v for i, v in enumerate(shown) if i == 0 or v != shown[i - 1]]
assert len(runs) == len(set(runs)), runs
PY
[ "$during" = "$((opacity + 1))" ] || fail "opacity stops sent while dragging: $opacity -> $during"
[ "$(sent 518)" = "$((opacity + 2))" ] || fail "two releases sent the opacity stops $(( $(sent 518) - opacity )) time(s)"
[ "$(sent 517)" = "$((colors + 2))" ] || fail "two releases sent the colour stops $(( $(sent 517) - colors )) time(s)"
# The same stops there as here (the room's state may lag a frame behind here: the last
# line each engine says of its own function is compared).
same_function() {
    local here_stops
    for _ in $(seq 300); do
        here_stops=$(grep "^Room transfer function: " "$log" | tail -1)
        [ "$(grep "^Room transfer function: " "$peer" | tail -1)" = "$here_stops" ] && return 0
        sleep 0.1
    done
    fail "$1: here '$here_stops', there '$(grep '^Room transfer function: ' "$peer" | tail -1)'"
}
same_function "the opacity anchor did not reach the other engine"
grep "^Room transfer function: " "$log" | tail -1 | grep -q "opacity 0.69[0-9]*,0.79[0-9]*$" ||
    fail "the dragged anchor is not where it was let go: $(grep '^Room transfer function: ' "$log" | tail -1)"
# A colour stop: the colour panel's "Add" puts its anchor at the slider's right end; dragged
# to the middle, the other engine gets the same stop at the same place.
m=$(mark)
press AddColorButton
await "$m" "^Control AddButton "
sleep 0.5
colors=$(sent 517)
m=$(mark)
press AddButton
await "$m" "^Room transfer function: colours [0-9]"
sleep 1
[ "$(sent 517)" = "$((colors + 1))" ] || fail "adding a colour sent the stops $(( $(sent 517) - colors )) time(s)"
read -r sx0 sy0 sx1 sy1 <<< "$(rect Control ColorSlider)"
sy=$(((sy0 + sy1) / 2))
colors=$(sent 517)
drag $((sx1 - 1)) $sy $(((sx0 + sx1) / 2)) $sy
during=$(sent 517)
xdotool mouseup --window "$win" 1
sleep 2
[ "$during" = "$colors" ] || fail "colour stops sent while the colour anchor was held: $colors -> $during"
[ "$(sent 517)" = "$((colors + 1))" ] || fail "the colour anchor's release sent the stops $(( $(sent 517) - colors )) time(s)"
here_colour=$(grep "^Room transfer function: " "$log" | tail -1 | sed 's/, opacity.*//; s/^Room transfer function: //')
$py - "$here_colour" <<'PY' || fail "the colour anchor did not move toward the middle: $here_colour"
import sys
stops = sys.argv[1].split()[1:]
assert len(stops) == 1, stops
position = float(stops[0].split(":")[0])
assert 0.3 < position < 0.7, position
PY
same_function "the colour stop did not reach the other engine"
m=$(mark)
press ExitButton
await "$m" "^Menu: 3 open"
sleep 1

# 3. "Close" while in the room clears the shared project fields, once each; the room's state
# then names no project, and both engines follow it and close theirs.
before=()
for field in 500 501 502 503; do before+=("$(sent $field)"); done
m=$(mark)
press CloseButton
await "$m" "^Room sent: "
sleep 1
i=0
for field in 500 501 502 503; do
    [ "$(sent $field)" = "$((before[i] + 1))" ] || fail "closing sent field $field $(( $(sent $field) - before[i] )) time(s)"
    i=$((i + 1))
done
peer_wait "^Room shared: project '.n', uniforms 0 byte(s), attached uniforms 0 byte(s)$" | grep -q . ||
    fail "the room still holds the project: $(grep '^Room shared: ' "$peer" | tail -1)"
peer_wait "^Open project: none" | grep -q . || fail "the other engine kept the project the room closed"
await "$m" "^Open project: none" 60
echo "volume and transfer-function menus in a room: OK"
