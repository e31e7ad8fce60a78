#!/usr/bin/env bash
# The drawing tool in a loopback room (`serve-room`; two engines joined with their own copies
# of the sample project): the scripted hand draws two strokes, then erases the first with the
# grip held. The other engine, never touched, builds both strokes node by node from what the
# room streams, with as many nodes as the hand drew, and then sees the erased one go: it draws
# one stroke, the kept one, at the drawing engine's places.
# usage: drawingroom_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_room_begin
# No check reads a picture of this room's engines: their windows are small (a paced script keeps
# the room's wall clock).
qv_nothing_seen

qv_sample_project
qv_room_with_peer "^Room strokes:"
grep -q "^Room strokes:$" "$peer" || fail "the other engine did not join without strokes: $(tail -5 "$peer")"

echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
"$app" view "$project" --join "127.0.0.1:$udp" --menu help --controllers "$work/still.txt" >"$work/placed.log" 2>&1 ||
    fail "placement run: $(tail -5 "$work/placed.log")"

# Each pose is a sample; the eraser, pulled on the first stroke's middle node, reaches the first
# stroke only (strokes 10 cm apart, brush 5 cm). The grip held longer than a click (which would
# swap the tool back); it also holds the project, so the hand's small move keeps the tip there.
# Half a second between the hand's moves: a software-drawn frame under load can take longer
# than the script's step, and steps within one frame make one sample.
w=wait,0.5
steps=(
    click,right,1,DrawingTool wait,0.3
    pose,right,0.0,1.2,-0.5,0,-1,0 press,right,trigger $w pose,right,0.1,1.2,-0.5,0,-1,0 $w
    pose,right,0.2,1.2,-0.5,0,-1,0 $w release,right,trigger $w
    pose,right,0.0,1.3,-0.5,0,-1,0 press,right,trigger $w pose,right,0.1,1.3,-0.5,0,-1,0 $w
    pose,right,0.2,1.3,-0.5,0,-1,0 $w pose,right,0.3,1.3,-0.5,0,-1,0 $w release,right,trigger $w
    pose,right,0.1,1.2,-0.5,0,-1,0 press,right,grip $w press,right,trigger $w pose,right,0.1,1.21,-0.5,0,-1,0 $w
    release,right,trigger $w release,right,grip wait,1.5
)
$py "$here/menuaim.py" "$work/placed.log" "$work/draw.txt" "${steps[@]}" || fail "aiming"
"$app" view "$project" --join "127.0.0.1:$udp" --menu help --controllers "$work/draw.txt" >"$work/draw.log" 2>&1 ||
    fail "drawing run: $(tail -5 "$work/draw.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/draw.log" || fail "replay: $(grep 'Controller script' "$work/draw.log")"
grep -q "^Tools: right DrawingTool," "$work/draw.log" || fail "tool: $(grep '^Tools' "$work/draw.log")"
grep -q "^Strokes: 1 drawn, 0 undone$" "$work/draw.log" || fail "strokes here: $(grep '^Strok' "$work/draw.log")"
grep -q "^Stroke nodes: 4$" "$work/draw.log" || fail "strokes here: $(grep '^Strok' "$work/draw.log")"

# The other engine's view of the room over time: both strokes whole (3 and 4 nodes), then the
# second alone.
for _ in $(seq 300); do grep -q "^Room strokes: slot [0-9]*: 4;$" "$peer" && break; sleep 0.1; done
$py - "$peer" <<'PY' || fail "the other engine's strokes: $(grep '^Room strokes' "$peer")"
import re, sys
seen = [l.split(":", 1)[1].strip() for l in open(sys.argv[1]) if l.startswith("Room strokes:")]
lists = []
for entry in seen:
    m = re.fullmatch(r"(?:slot (\d+):((?: \d+)+);)?", entry)
    assert m, entry
    lists.append([int(n) for n in m.group(2).split()] if m.group(1) else [])
assert [3, 4] in lists, lists
assert lists[-1] == [4], lists
assert lists.index([3, 4]) < len(lists) - 1
PY
# What the other engine drew: two strokes, then one; and the one left stands node for node
# where the drawing engine's kept stroke does (the erased first stroke is gone, not the second).
for _ in $(seq 100); do [ "$(grep '^Room strokes drawn:' "$peer" | tail -n 1)" = "Room strokes drawn: 1" ] && break; sleep 0.1; done
$py - "$peer" "$work/draw.log" <<'PY' || fail "the other engine's drawn strokes: $(grep '^Room stroke' "$peer" | tail -4)"
import math, sys
peer = open(sys.argv[1]).read().splitlines()
drawn = [int(l.split(":")[1]) for l in peer if l.startswith("Room strokes drawn:")]
assert 2 in drawn and drawn[-1] == 1 and drawn.index(2) < len(drawn) - 1, drawn
places = [l.split(":", 1)[1] for l in peer if l.startswith("Room stroke places:")]
strokes = [s for s in places[-1].split(";") if s.strip()]
assert len(strokes) == 1, places[-1]
there = [[float(v) for v in node.split()] for node in strokes[0].split(",") if node.strip()]
kept = [l for l in open(sys.argv[2]) if l.startswith("Stroke at:")]
assert len(kept) == 1, kept
here = [[float(v) for v in node.split()] for node in kept[0].split(":", 1)[1].split("colour")[0].split(";") if node.strip()]
assert len(there) == len(here) == 4, (there, here)
for a, b in zip(there, here):
    assert math.dist(a, b) < 1e-3, (a, b)
PY
echo ok
