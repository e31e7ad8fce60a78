#!/usr/bin/env bash
# The time-lapse tools by hand, over the scripted OpenVR runtime, on a ten-frame project.
# The right hand takes the Point Tracer from the toolbar and pulls the trigger at three places
# 10 cm apart: after the first it turns the touch-pad dial an eighth of a turn clockwise (one
# frame step forward), after the second it picks "Next Frame" on the radial menu. The traces
# export as three red points on three different frames, in time order (the view plays the
# frames on meanwhile). Then the Onion Tracker starts a series away from every point and drags
# it 10 cm while the trigger is held: the series exports in red, its points where the drag
# ended. Last the tracker's menu picks "Green" and "Recolour series", and a trigger click on the
# series' point recolours the whole series.
# usage: timelapsetools_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_nothing_seen
mkdir -p "$work/series"

$py "$here/timeseries.py" "$work/series" 10 || fail "series"
out=$("$app" create-project "$work/series/time_0000.tif" "$work/projects" timelapse "" 0.002,0.002,0.002 2>&1) ||
    fail "create-project: $out"
project="$work/projects/timelapse"

echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
"$app" view "$project" --menu help --controllers "$work/still.txt" >"$work/placed.log" 2>&1 ||
    fail "placement run: $(tail -5 "$work/placed.log")"

# Pointing at the floor, away from the menus. TOOL: the toolbar's button to take first.
run() {  # NAME TOOL MOVES...
    local name="$1" tool="$2"
    shift 2
    $py "$here/menuaim.py" "$work/placed.log" "$work/$name.txt" "click,right,1,$tool" wait,0.3 || fail "aiming $name"
    local start
    start=$(tail -1 "$work/$name.txt" | cut -d' ' -f1)
    $py - "$start" "$@" >>"$work/$name.txt" <<'PY'
import math, sys
t = float(sys.argv[1]) + 0.2
out = []
def step(line, dt=0.1):
    global t
    out.append(f"{t:.3f} right {line}")
    t += dt
def pose(x):
    step(f"pose {x} 1.0 -0.3 0 -1 0")
for move in sys.argv[2:]:
    kind, _, arg = move.partition(":")
    if kind == "at":  # the hand still at x
        pose(float(arg))
    elif kind == "click":
        step("press trigger")
        step("release trigger")
    elif kind == "dial":  # a finger turning clockwise by ARG radians from the pad's top
        a, end = math.pi / 2, math.pi / 2 - float(arg)
        step("axis 0.0 0.9", 0.05)
        step("touch pad", 0.05)
        while a > end:
            a = max(end, a - 0.05)
            step(f"axis {0.9 * math.cos(a):.4f} {0.9 * math.sin(a):.4f}", 0.03)
        step("untouch pad", 0.05)
        step("axis 0 0", 0.5)  # the load waits for its tenth of a second
    elif kind == "next":  # the radial menu's right section
        step("axis 0 0", 0.05)
        step("press pad", 0.2)
        x0 = float(arg)
        step(f"pose {x0 + 0.12} 1.0 -0.3 0 -1 0", 0.2)
        step("release pad", 0.6)
        step(f"pose {x0} 1.0 -0.3 0 -1 0")
    elif kind == "drag":  # trigger held while the hand moves 10 cm along x from ARG
        x0 = float(arg)
        step("press trigger")
        for i in range(1, 11):
            step(f"pose {x0 + 0.01 * i:.3f} 1.0 -0.3 0 -1 0", 0.05)
        step(f"pose {x0 + 0.1:.3f} 1.0 -0.3 0 -1 0", 1.5)  # held still while the frames go round
        step("release trigger", 0.3)
print("\n".join(out))
PY
    "$app" view "$project" --menu help --controllers "$work/$name.txt" >"$work/$name.log" 2>&1 ||
        fail "$name run: $(tail -5 "$work/$name.log")"
    grep -q "^Controller script: all .* steps replayed$" "$work/$name.log" ||
        fail "$name replay: $(grep 'Controller script' "$work/$name.log")"
    grep -q "^Tools: right $tool," "$work/$name.log" || fail "$name tool: $(grep '^Tools' "$work/$name.log")"
}

run tracer PointTracerTool at:0.0 click dial:0.85 at:0.1 click next:0.1 at:0.2 click
# The controller's display, drawn by the text engine: the dial's frame and the colour.
grep -Eq '^Controller display: Frame: <c#a0a010ff>[0-9]</c> \| Color: <c#a0a010ff>Red</c>$' "$work/tracer.log" ||
    fail "display: $(grep '^Controller display' "$work/tracer.log")"
"$app" annotations "$project" export trace-csv "$work/traces.csv" >"$work/export.log" 2>&1 ||
    fail "trace export: $(cat "$work/export.log")"
$py - "$work/traces.csv" <<'PY' || fail "traces: $(cat "$work/traces.csv")"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
print("trace rows:", rows)
assert len(rows) == 3, rows
assert all(r["series"] == "Red" for r in rows), rows
# Each click on a frame of its own, the frames forward in time (the dial and the radial menu
# only go forward here).
frames = [int(r["frame"]) for r in rows]
assert frames == sorted(set(frames)) and all(0 <= f < 10 for f in frames), frames
PY

run onion OnionTrackerTool at:0.3 drag:0.3
"$app" annotations "$project" export onion-csv "$work/onion.csv" >"$work/export.log" 2>&1 ||
    fail "onion export: $(cat "$work/export.log")"
$py - "$work/onion.csv" "$work/traces.csv" <<'PY' || fail "onion: $(cat "$work/onion.csv")"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
print("onion rows:", rows)
# One series, red; the view plays the frames on, and the held point is written on every frame
# the drag passed, each time where the hand then was: all end where the drag ended, 10 cm on
# from its start (the traces give the project's x of the hand's x: the world stays put).
assert rows and {r["SERIES"] for r in rows} == {"1"}, rows
assert all(r["COLOR"] == "Red" for r in rows), rows
assert len({(r["X"], r["Y"], r["Z"]) for r in rows}) == 1, rows
traces = [float(r["x"]) for r in csv.DictReader(open(sys.argv[2]))]  # clicks at x 0, 0.1 and 0.2
want = min(traces) + (max(traces) - min(traces)) / 0.2 * 0.4
assert abs(float(rows[0]["X"]) - want) < 1e-4, (rows[0]["X"], want)
PY
cp "$work/onion.csv" "$work/dragged.csv"

# The menu's colour option 3 (Green) and the recolour box, then a click at the drag's end.
grep -q "^Control 2 onion_color_3 " "$work/onion.log" || fail "no colour options: $(grep '^Control 2' "$work/onion.log")"
$py "$here/menuaim.py" "$work/onion.log" "$work/recolour.txt" click,right,1,OnionTrackerTool wait,0.5 \
    click,right,2,onion_color_3 wait,0.3 click,right,2,color_series_checkbox wait,0.3 || fail "aiming at the onion menu"
$py - "$(tail -1 "$work/recolour.txt" | cut -d' ' -f1)" >>"$work/recolour.txt" <<'PY'
import sys
t = float(sys.argv[1]) + 0.3
for line in ("pose 0.4 1.0 -0.3 0 -1 0", "press trigger", "release trigger", "pose 0.6 1.0 -0.3 0 -1 0"):
    print(f"{t:.3f} right {line}")
    t += 0.2
PY
"$app" view "$project" --menu help --controllers "$work/recolour.txt" >"$work/recolour.log" 2>&1 ||
    fail "recolour run: $(tail -5 "$work/recolour.log")"
grep -q "menu event: select_onion_color 3" "$work/recolour.log" || fail "the colour was not picked"
grep -q "menu event: onion_color_series" "$work/recolour.log" || fail "the recolour box was not ticked"
"$app" annotations "$project" export onion-csv "$work/onion.csv" >"$work/export.log" 2>&1 ||
    fail "onion export: $(cat "$work/export.log")"
$py - "$work/onion.csv" "$work/dragged.csv" <<'PY' || fail "recolour: $(cat "$work/onion.csv")"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
before = list(csv.DictReader(open(sys.argv[2])))
print("recoloured rows:", rows)
# The same series and points, all of them green now; no series was added.
assert [(r["SERIES"], r["FRAME"], r["X"], r["Y"], r["Z"]) for r in rows] == \
    [(r["SERIES"], r["FRAME"], r["X"], r["Y"], r["Z"]) for r in before], (rows, before)
assert {r["COLOR"] for r in rows} == {"Green"}, rows
PY
echo ok
