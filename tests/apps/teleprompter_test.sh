#!/usr/bin/env bash
# The presenter's teleprompter by hand, in `qvistor view PROJECT --controllers SCRIPT`: the
# right wrist turned towards the eyes opens the flip menu, whose "Podium" item (taken by the
# left hand's grip) shows the podium; its "toggleTeleprompter" button shows the panel with the
# library's first script (its first line at the top), "resetTeleprompterPosition" brings it
# before the user and the teleprompter's handle drags it down from the ceiling. Auto scrolling
# ("autoScroll") moves the offset at the set speed, and the read-back 600 x 400 target shows
# the text moved up by 200 pixels per panel unit of offset against a run without scrolling;
# the window's picture shows that target on the panel's quad where the printed corners fall
# (a CPU placement of the target, tinted red as the quad is; red within 2 levels on average and
# 24 at the 99th percentile, off the quad's edge). The
# panel's position is kept in the configuration: a later run starts where the drag left it.
# Each run prints where the next one's hand must reach (teleprompteraim.py).
# usage: teleprompter_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
aim="$here/teleprompteraim.py"
# A home of the test's own: its scripts, and the configuration that keeps the panel's place.
[ -n "${QVISTOR_HOME:-}" ] || fail "QVISTOR_HOME is not set"
rm -rf "$QVISTOR_HOME"
mkdir -p "$QVISTOR_HOME"

qv_sample_project
# Two scripts; the first in the library's order is the one the panel opens with.
$py -c "print('\n'.join('Line %02d of the opening: the presenter reads on.' % i for i in range(1, 41)))" >"$work/opening.txt"
echo "Thank you all for coming." >"$work/closing.txt"
"$app" scripts teleprompter create Opening "$work/opening.txt" >/dev/null || fail "creating a script"
"$app" scripts teleprompter create Closing "$work/closing.txt" >/dev/null || fail "creating a script"
first=$("$app" scripts teleprompter list | head -1)
[ "$first" = "Opening" ] || fail "scripts listed as: $("$app" scripts teleprompter list | paste -sd' ')"

# run NAME [options]: the view of $work/NAME.txt into $work/NAME.log.
run() {
    local name="$1"
    shift
    "$app" view "$project" --controllers "$work/$name.txt" "$@" >"$work/$name.log" 2>&1 ||
        fail "$name run: $(tail -5 "$work/$name.log")"
    grep -q "^Controller script: all [0-9]* steps replayed$" "$work/$name.log" ||
        fail "$name replay: $(grep 'Controller script' "$work/$name.log")"
}
# extend FROM TO START STEPS...: TO's script is FROM's with steps from START seconds on, aimed
# from what the run of FROM (or of $log_of, when set) printed.
extend() {
    local from="$1" to="$2" start="$3"
    shift 3
    cp "$work/$from.txt" "$work/$to.txt"
    $py "$aim" script "$work/${log_of:-$from}.log" "$work/$to.txt" "$start" "$@" >/dev/null || fail "aiming $to"
}

# The wrist turned up opens the flip menu.
cat >"$work/flip.txt" <<'SCRIPT'
0 right pose 0.2 1.0 -0.3 0 -1 0
0 left pose -0.3 1.0 -0.3 0 -1 0
0.5 right pose 0.05 1.3 -0.35 -1 0 0
SCRIPT
qv_unseen run flip
grep -q "^Flip menu item Podium: " "$work/flip.log" || fail "the flip menu did not open: $(grep '^Flip' "$work/flip.log")"
grep -q "^Teleprompter at the start: .*, hidden, script \"$first\"" "$work/flip.log" ||
    fail "before it shows: $(grep '^Teleprompter at the start' "$work/flip.log")"
# Its podium item shows the podium.
extend flip podium 1.0 item:Podium unflip wait:0.5
qv_unseen run podium
grep -q "^Podium: shown$" "$work/podium.log" || fail "the podium did not show"
# Its button shows the teleprompter with the first script.
extend podium shown 2.5 button:toggleTeleprompter wait:0.5
qv_unseen run shown
grep -q "^Teleprompter: frame [0-9]*, shown, script \"$first\", offset 0.000000" "$work/shown.log" ||
    fail "shown: $(grep '^Teleprompter' "$work/shown.log")"
# Brought before the user, then dragged 0.4 m down (the handle is a joystick: 0.2 m held for
# 2 s), under the room's ceiling. Without scrolling, then with it.
log_of=shown extend shown placed 3.7 button:resetTeleprompterPosition wait:0.3 drag:0,0,-0.2,2 wait:0.3
start=$(tail -1 "$work/placed.txt" | cut -d' ' -f1)
cp "$work/placed.txt" "$work/still.txt"
echo "$start right pose 0.2 1.0 -0.3 0 -1 0" >>"$work/still.txt"
qv_unseen run still --screenshot "$work/still.png" --print-projection
log_of=shown extend placed scrolled "$start" button:autoScroll wait:1.5
run scrolled --screenshot "$work/scrolled.png" --print-projection
[ -s "$work/still.png.teleprompter.png" ] && [ -s "$work/scrolled.png.teleprompter.png" ] || fail "no target pictures"

# Auto scrolling ran from the press to the end at the set speed, by the script's clock: a step
# of it each frame.
$py - "$work/scrolled.log" <<'PY' || fail "the scroll offset"
import re, sys
log = open(sys.argv[1]).read()
on = [l for l in log.splitlines() if l.startswith("Teleprompter: ") and "auto on" in l]
end = [l for l in log.splitlines() if l.startswith("Teleprompter at the end:")][0]
frames = int(re.search(r"^Ran (\d+) frames$", log, re.M).group(1))
step = float(re.search(r"^Controller script step: ([\d.]+) s$", log, re.M).group(1))
def field(line, name):
    return float(re.search(name + r" (-?[\d.]+)", line).group(1))
assert on, "auto scrolling never started"
start, offset, speed = int(re.search(r"frame (\d+)", on[0]).group(1)), field(end, "offset"), field(end, "speed")
assert "auto on" in end, "auto scrolling stopped early: " + end
expected = (frames - start) * speed * step
assert abs(offset - expected) <= 1.01 * speed * step, (offset, expected)
print(offset, expected)
PY
offset=$(grep "^Teleprompter at the end:" "$work/scrolled.log" | sed 's/.*offset \([-0-9.]*\),.*/\1/')
still_offset=$(grep "^Teleprompter at the end:" "$work/still.log" | sed 's/.*offset \([-0-9.]*\),.*/\1/')
[ "$still_offset" = "0.000000" ] || fail "the still panel scrolled to $still_offset"
# The script opens at its first line: text in the target's top rows without scrolling.
$py - "$work/still.png.teleprompter.png" <<'PY' || fail "the first line is not at the top"
import sys
import numpy as np
from skimage.io import imread
image = imread(sys.argv[1])[..., :3].mean(axis=2)
rows = np.nonzero(image.max(axis=1) > 128)[0]
assert rows.size and rows[0] < 30, rows[:5]
PY
$py "$aim" shift "$work/still.png.teleprompter.png" "$work/scrolled.png.teleprompter.png" "$offset" || fail "the text's move"
$py "$aim" quad "$work/scrolled.log" "$work/scrolled.png" "$work/scrolled.png.teleprompter.png" || fail "the panel's picture"

# The position is kept: a new run starts where the drag left the panel, away from where the
# reset put it.
moved=$(grep "^Teleprompter at the end:" "$work/scrolled.log" | sed 's/.*position //')
echo "0 right pose 0.2 1.0 -0.3 0 -1 0" >"$work/again.txt"
qv_unseen run again --frames 5
again=$(grep "^Teleprompter at the start:" "$work/again.log" | sed 's/.*position //')
[ "$again" = "$moved" ] || fail "restarted at $again, left at $moved"
# The reset put it at the height of the user's centre; the drag took it 0.4 m lower.
centre=$(grep "^World at the end:" "$work/scrolled.log" | sed 's/.*centre //')
$py -c "
import sys
a, c = [float(v) for v in sys.argv[1].split()], [float(v) for v in sys.argv[2].split()]
assert abs(a[2] - (c[2] - 0.4)) < 0.05, (a, c)" "$moved" "$centre" || fail "the drag did not lower the panel: $moved"
echo ok
