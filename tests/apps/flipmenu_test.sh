#!/usr/bin/env bash
# The flip menu of `qvistor view PROJECT --controllers SCRIPT`: held pointing ahead, the right
# wrist keeps it closed; turned so that the watch faces the eyes, it opens with its four
# buttons; the left hand grabbing "Mute" mutes the microphone, whose button turns red; a
# second grab gives the voice back.
# usage: flipmenu_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_nothing_seen
qv_sample_project

# Ahead, then turned (pointing to the left, the watch's face turns up to the head).
cat >"$work/turn.txt" <<'EOF2'
0 right pose 0.2 1.2 -0.3 0 0 -1
0.3 right pose 0.2 1.2 -0.3 -1 0 0
0.8 right pose 0.2 1.2 -0.3 -1 0 0
EOF2
"$app" view "$project" --controllers "$work/turn.txt" >"$work/turn.log" 2>&1 || fail "turn run: $(tail -5 "$work/turn.log")"
grep -q "^Flip menu: open" "$work/turn.log" || fail "the turned wrist opened no menu: $(grep '^Flip menu' "$work/turn.log")"
[ "$(grep -c '^Flip menu: ' "$work/turn.log")" = 1 ] || fail "the menu opened more than once or closed: $(grep '^Flip menu: ' "$work/turn.log")"
for item in GrabMove Podium CutSurfaces Mute; do
    grep -q "^Flip menu item $item: " "$work/turn.log" || fail "no $item button"
done
grep -q "^Flip menu Mute: off, colour 0.235 0.235 0.235, microphone live$" "$work/turn.log" ||
    fail "the microphone before the grab: $(grep '^Flip menu Mute' "$work/turn.log")"

# The same turn, then the left hand grabs "Mute" once (muted, red), or twice (live again).
grab() {
    $py - "$here" "$work/turn.log" "$work/turn.txt" "$work/grab$1.txt" "$1" <<'PY' || fail "grab script"
import sys
sys.path.insert(0, sys.argv[1])
from menuaim import Placement
log = open(sys.argv[2]).read()
place = Placement(log)
at = [float(v) for v in [l for l in log.splitlines() if l.startswith("Flip menu item Mute:")][0].split(":")[1].split()]
lines = open(sys.argv[3]).read().splitlines()[:-1]
p = place.to_tracking(at)
t = 0.6
for _ in range(int(sys.argv[5])):
    lines += ["%.4f left pose %.6f %.6f %.6f 0 0 -1" % (t, p[0], p[1], p[2]),
              "%.4f left press grip" % (t + 0.2), "%.4f left release grip" % (t + 0.4),
              "%.4f left pose -0.2 1.2 -0.3 0 0 -1" % (t + 0.5)]
    t += 0.8
lines.append("%.4f right pose 0.2 1.2 -0.3 -1 0 0" % (t + 0.3))
open(sys.argv[4], "w").write("\n".join(lines) + "\n")
PY
    "$app" view "$project" --controllers "$work/grab$1.txt" >"$work/grab$1.log" 2>&1 || fail "grab run: $(tail -5 "$work/grab$1.log")"
}
grab 1
grep -q "^Flip menu Mute: on, colour 1.000 0.000 0.000, microphone muted$" "$work/grab1.log" ||
    fail "one grab: $(grep '^Flip menu' "$work/grab1.log")"
grab 2
grep -q "^Flip menu Mute: off, colour 0.235 0.235 0.235, microphone live$" "$work/grab2.log" ||
    fail "two grabs: $(grep '^Flip menu' "$work/grab2.log")"
echo ok
