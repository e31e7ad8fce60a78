#!/usr/bin/env bash
# The measuring, decorator and drawing tools by hand, over the scripted OpenVR runtime. The
# right hand takes each tool from the toolbar and points at the floor away from the menus:
# two measuring clicks 10 cm apart stored by hiding the measurements (the radial menu's up),
# an angle of three clicks after the radial menu's switch to angles, an arrow and a box of two
# clicks each, a label (a text the "labels" command added to the project) and two strokes: undo,
# redo and undo again leave the first. The picture the hands leave shows the measurement's
# dashes, the angle's degrees, the arrow and the kept stroke where the CPU projects them from
# the printed positions and matrix. "annotations export
# measurements-csv" gives the length and the angle the CPU computes from where the hand was;
# the decorations and the label come back when the project is opened again. In demo mode nothing
# is stored.
# usage: annotationtools_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
config="${QVISTOR_HOME:?}/LocalAppData/Qvistor/config.xml"
# Demo mode off whatever an earlier run left.
[ -f "$config" ] && sed -i 's|<bool name="demoMode" value="True" />|<bool name="demoMode" value="False" />|' "$config"

qv_sample_project
# The label tool places texts of the project's catalogue: one to place, one that stays.
"$app" labels "$project" add "Nucleus" >/dev/null || fail "labels add"
"$app" labels "$project" add "Axon" >/dev/null || fail "labels add"
"$app" labels "$project" >"$work/labels.log" || fail "labels list: $(cat "$work/labels.log")"
grep -qx "2 labels" "$work/labels.log" || fail "labels list: $(cat "$work/labels.log")"
# A blank text, an unknown verb or a text the project lacks are refused; the list stays.
for bad in "add| " "rename|Axon" "remove|Dendrite"; do
    "$app" labels "$project" "${bad%%|*}" "${bad#*|}" >/dev/null 2>&1 && fail "labels ${bad%%|*} '${bad#*|}' was taken"
done
[ "$("$app" labels "$project")" = "$(cat "$work/labels.log")" ] || fail "a refused labels call changed the list"

qv_place_controllers

# The hand at X Y Z (tracking space) pointing at the floor, and a trigger click there: the work
# stands 2 m ahead, beyond the menus' band (which would hide it in the picture).
at() { echo "pose,right,$1,$2,$3,0,-1,0 press,right,trigger release,right,trigger"; }
# A stroke of five nodes 5 cm apart along x at height Y (the brush shows from the second node
# to the last but one).
stroke() {
    echo "pose,right,0.0,$1,-2.2,0,-1,0 press,right,trigger"
    for x in 0.05 0.1 0.15 0.2; do echo "pose,right,$x,$1,-2.2,0,-1,0"; done
    echo "release,right,trigger"
}
# At the end the hands go aside and the head steps past the menus to look at the work, each
# piece apart from the others as seen from there.
look=(pose,right,0.7,0.5,-1.3,0,-1,0 pose,left,-0.7,0.5,-1.3,0,-1,0 head,0.05,1.15,-1.3 wait,0.5)
steps=(
    click,right,1,MeasuringTool wait,0.3
    $(at 0.0 1.0 -2.0) $(at 0.1 1.0 -2.0) radial,right,0,0,0.1 wait,0.3
    radial,right,0,0,0.1 wait,0.3 radial,right,-0.1,0,0 wait,0.3
    $(at 0.3 1.0 -2.0) $(at 0.2 1.0 -2.0) $(at 0.2 1.0 -1.9)
    click,right,1,DecoratorTool wait,0.3
    $(at -0.3 1.0 -2.0) $(at -0.2 1.1 -2.0)
    radial,right,-0.1,0,0 wait,0.3
    $(at 0.35 1.15 -2.0) $(at 0.45 1.25 -1.9)
    click,right,1,LabelTool wait,0.3
    $(at -0.1 1.25 -2.1)
    click,right,1,DrawingTool wait,0.3
    $(stroke 1.1) $(stroke 1.2) wait,0.2
    radial,right,-0.1,0,0 wait,0.3 radial,right,0.1,0,0 wait,0.3 radial,right,-0.1,0,0 wait,0.3
    "${look[@]}"
)
$py "$here/menuaim.py" "$work/placed.log" "$work/script.txt" "${steps[@]}" || fail "aiming"
$py "$here/menuaim.py" "$work/placed.log" "$work/look.txt" "${look[@]}" || fail "aiming"

# The picture: the same hands (a screenshot run keeps the project's files as they were) and
# the same look at the untouched project, each with the matrix it was drawn with.
"$app" view "$project" --menu help --controllers "$work/look.txt" --screenshot "$work/none.png" --print-projection \
    >"$work/none.log" 2>&1 || fail "reference picture: $(tail -5 "$work/none.log")"
"$app" view "$project" --menu help --controllers "$work/script.txt" --screenshot "$work/tools.png" --print-projection \
    >"$work/picture.log" 2>&1 || fail "picture run: $(tail -5 "$work/picture.log")"
grep -q "^Measurements: 1 lengths, 1 angles" "$work/picture.log" || fail "picture run: $(grep '^Measurements' "$work/picture.log")"
QV_TEST_DIR="$here" $py "$here/annotationpicture.py" "$work/tools.png" "$work/none.png" "$work/picture.log" "$work/none.log" ||
    fail "the picture does not show the work where it projects"

qv_unseen "$app" view "$project" --menu help --controllers "$work/script.txt" >"$work/tools.log" 2>&1 ||
    fail "tools run: $(tail -5 "$work/tools.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/tools.log" || fail "replay: $(grep 'Controller script' "$work/tools.log")"
grep -q "^Tools: right DrawingTool," "$work/tools.log" || fail "tool: $(grep '^Tools' "$work/tools.log")"
grep -q "^Measurements: 1 lengths, 1 angles, angle mode$" "$work/tools.log" || fail "measuring: $(grep '^Measurements' "$work/tools.log")"
grep -q "^Decorations: 1 arrows, 1 boxes$" "$work/tools.log" || fail "decorations: $(grep '^Decorations' "$work/tools.log")"
grep -q "^Strokes: 1 drawn, 1 undone$" "$work/tools.log" || fail "strokes: $(grep '^Strokes' "$work/tools.log")"
grep -q '^Label: "Axon" at ' "$work/tools.log" || fail "label: $(grep '^Label' "$work/tools.log")"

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
qv_unseen "$app" view "$project" --menu help --controllers "$work/still.txt" >"$work/reopen.log" 2>&1 ||
    fail "reopen: $(tail -5 "$work/reopen.log")"
grep -q "^Measurements: 1 lengths, 1 angles" "$work/reopen.log" || fail "reopened measuring: $(grep '^Measurements' "$work/reopen.log")"
grep -q "^Decorations: 1 arrows, 1 boxes$" "$work/reopen.log" || fail "reopened decorations: $(grep '^Decorations' "$work/reopen.log")"
# The label where the hand left it.
[ "$(grep '^Label:' "$work/reopen.log")" = "$(grep '^Label:' "$work/tools.log")" ] ||
    fail "reopened label: $(grep '^Label' "$work/reopen.log" "$work/tools.log")"

# In demo mode the same hands store nothing: a fresh project opened again has no decorations.
[ -f "$config" ] || fail "no settings at $config"
sed -i 's|<bool name="demoMode" value="False" />|<bool name="demoMode" value="True" />|' "$config"
grep -q '<bool name="demoMode" value="True" />' "$config" || fail "demo mode not set"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" demo >/dev/null || fail "create-project demo"
"$app" labels "$work/projects/demo" add "Axon" >/dev/null || fail "labels add demo"
qv_unseen "$app" view "$work/projects/demo" --menu help --controllers "$work/script.txt" >"$work/demo.log" 2>&1 ||
    fail "demo run: $(tail -5 "$work/demo.log")"
# (The radial menu stays shut in demo mode, so the box click pair makes a second arrow.)
grep -q "^Decorations: 2 arrows, 0 boxes$" "$work/demo.log" || fail "demo decorations: $(grep '^Decorations' "$work/demo.log")"
qv_unseen "$app" view "$work/projects/demo" --menu help --controllers "$work/still.txt" >"$work/demoreopen.log" 2>&1 ||
    fail "demo reopen: $(tail -5 "$work/demoreopen.log")"
sed -i 's|<bool name="demoMode" value="True" />|<bool name="demoMode" value="False" />|' "$config"
grep -q "^Decorations: 0 arrows, 0 boxes$" "$work/demoreopen.log" || fail "demo stored decorations: $(grep '^Decorations' "$work/demoreopen.log")"
grep -q "^Labels placed: 0$" "$work/demoreopen.log" || fail "demo stored labels: $(grep '^Labels' "$work/demoreopen.log")"
echo ok
