#!/usr/bin/env bash
# The measuring, decorator and drawing tools by hand, over the scripted OpenVR runtime. The
# right hand takes each tool from the toolbar and points at the floor away from the menus:
# two measuring clicks 10 cm apart stored by hiding the measurements (the radial menu's up),
# an angle of three clicks after the radial menu's switch to angles, an arrow and a box of two
# clicks each, and two strokes: undo, redo and undo again leave the first. "annotations export
# measurements-csv" gives the length and the angle the CPU computes from where the hand was;
# the decorations come back when the project is opened again. In demo mode nothing is stored.
# usage: annotationtools_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
config="${QVISTOR_HOME:?}/LocalAppData/Qvistor/config.xml"
# Demo mode off whatever an earlier run left.
[ -f "$config" ] && sed -i 's|<bool name="demoMode" value="True" />|<bool name="demoMode" value="False" />|' "$config"

qv_sample_project

qv_place_controllers

# The hand at X Y Z (tracking space) pointing at the floor, and a trigger click there.
at() { echo "pose,right,$1,$2,$3,0,-1,0 press,right,trigger release,right,trigger"; }
steps=(
    click,right,1,MeasuringTool wait,0.3
    $(at 0.0 1.0 -0.3) $(at 0.1 1.0 -0.3) radial,right,0,0,0.1 wait,0.3
    radial,right,0,0,0.1 wait,0.3 radial,right,-0.1,0,0 wait,0.3
    $(at 0.3 1.0 -0.3) $(at 0.2 1.0 -0.3) $(at 0.2 1.0 -0.2)
    click,right,1,DecoratorTool wait,0.3
    $(at 0.0 1.0 -0.3) $(at 0.1 1.1 -0.3)
    radial,right,-0.1,0,0 wait,0.3
    $(at 0.2 1.0 -0.3) $(at 0.3 1.1 -0.2)
    click,right,1,DrawingTool wait,0.3
    pose,right,0.0,1.2,-0.5,0,-1,0 press,right,trigger pose,right,0.1,1.2,-0.5,0,-1,0 pose,right,0.2,1.2,-0.5,0,-1,0
    release,right,trigger
    pose,right,0.0,1.3,-0.5,0,-1,0 press,right,trigger pose,right,0.1,1.3,-0.5,0,-1,0 pose,right,0.2,1.3,-0.5,0,-1,0
    release,right,trigger wait,0.2
    radial,right,-0.1,0,0 wait,0.3 radial,right,0.1,0,0 wait,0.3 radial,right,-0.1,0,0 wait,0.3
)
$py "$here/menuaim.py" "$work/placed.log" "$work/script.txt" "${steps[@]}" || fail "aiming"
"$app" view "$project" --menu help --controllers "$work/script.txt" >"$work/tools.log" 2>&1 ||
    fail "tools run: $(tail -5 "$work/tools.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/tools.log" || fail "replay: $(grep 'Controller script' "$work/tools.log")"
grep -q "^Tools: right DrawingTool," "$work/tools.log" || fail "tool: $(grep '^Tools' "$work/tools.log")"
grep -q "^Measurements: 1 lengths, 1 angles, angle mode$" "$work/tools.log" || fail "measuring: $(grep '^Measurements' "$work/tools.log")"
grep -q "^Decorations: 1 arrows, 1 boxes$" "$work/tools.log" || fail "decorations: $(grep '^Decorations' "$work/tools.log")"
grep -q "^Strokes: 1 drawn, 1 undone$" "$work/tools.log" || fail "strokes: $(grep '^Strokes' "$work/tools.log")"

# The stored length and angle against what the hand did: anchors 10 cm apart along x, and an
# angle whose arms went 10 cm along x and 10 cm along z from the vertex. Whatever the project's
# placement (a similarity), the arms and the length come out equal and the angle right.
"$app" annotations "$project" export measurements-csv "$work/lengths.csv" >"$work/export.log" 2>&1 ||
    fail "export csv: $(cat "$work/export.log")"
"$app" annotations "$project" export measurements-json "$work/measurements.json" >>"$work/export.log" 2>&1 ||
    fail "export json: $(cat "$work/export.log")"
$py - "$work/lengths.csv" "$work/measurements.json" <<'PY' || fail "measurements: $(cat "$work/lengths.csv" "$work/measurements.json")"
import csv, json, math, sys
rows = [r for r in csv.reader(open(sys.argv[1]))][1:]
assert len(rows) == 1, rows
v = [float(x) for x in rows[0] if x != ""]
assert len(v) == 6, v
a, b = v[0:3], v[3:6]
length = math.dist(a, b)
angles = json.load(open(sys.argv[2]))["angles"]
assert len(angles) == 1, angles
p = lambda d: [d["x"], d["y"], d["z"]]
vertex, r1, r2 = p(angles[0]["position"]), p(angles[0]["ref1"]), p(angles[0]["ref2"])
u = [r1[i] - vertex[i] for i in range(3)]
w = [r2[i] - vertex[i] for i in range(3)]
cpu = math.degrees(math.acos(sum(u[i] * w[i] for i in range(3)) / (math.hypot(*u) * math.hypot(*w))))
assert length > 0, length
for arm in (math.hypot(*u), math.hypot(*w)):
    assert abs(arm - length) < 1e-3 * length, (arm, length)
assert abs(cpu - 90.0) < 0.01, cpu
assert abs(angles[0]["angle"] - cpu) < 0.01, (angles[0]["angle"], cpu)
# The vertex is the second click: the first arm runs back along x towards the first click.
assert u[0] > 0 and abs(u[1]) < 1e-3 * length, u
PY

# Opened again, the project shows the stored decorations and measurements (strokes live in
# memory only).
"$app" view "$project" --menu help --controllers "$work/still.txt" >"$work/reopen.log" 2>&1 ||
    fail "reopen: $(tail -5 "$work/reopen.log")"
grep -q "^Measurements: 1 lengths, 1 angles" "$work/reopen.log" || fail "reopened measuring: $(grep '^Measurements' "$work/reopen.log")"
grep -q "^Decorations: 1 arrows, 1 boxes$" "$work/reopen.log" || fail "reopened decorations: $(grep '^Decorations' "$work/reopen.log")"

# In demo mode the same hands store nothing: a fresh project opened again has no decorations.
[ -f "$config" ] || fail "no settings at $config"
sed -i 's|<bool name="demoMode" value="False" />|<bool name="demoMode" value="True" />|' "$config"
grep -q '<bool name="demoMode" value="True" />' "$config" || fail "demo mode not set"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" demo >/dev/null || fail "create-project demo"
"$app" view "$work/projects/demo" --menu help --controllers "$work/script.txt" >"$work/demo.log" 2>&1 ||
    fail "demo run: $(tail -5 "$work/demo.log")"
# (The radial menu stays shut in demo mode, so the box click pair makes a second arrow.)
grep -q "^Decorations: 2 arrows, 0 boxes$" "$work/demo.log" || fail "demo decorations: $(grep '^Decorations' "$work/demo.log")"
"$app" view "$work/projects/demo" --menu help --controllers "$work/still.txt" >"$work/demoreopen.log" 2>&1 ||
    fail "demo reopen: $(tail -5 "$work/demoreopen.log")"
sed -i 's|<bool name="demoMode" value="True" />|<bool name="demoMode" value="False" />|' "$config"
grep -q "^Decorations: 0 arrows, 0 boxes$" "$work/demoreopen.log" || fail "demo stored decorations: $(grep '^Decorations' "$work/demoreopen.log")"
echo ok
