#!/usr/bin/env bash
# The cut-plane tool by hand, over the scripted OpenVR runtime: a grip click swaps the right
# hand to the cut plane (its tool one step back), the hand points ahead at table height and
# holds the trigger; the plane follows it (the controller's downward axis as normal) and stays
# in the project when the trigger lets go. Opened again, the project has the same plane.
# usage: cutplanetool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project

cat >"$work/cut.txt" <<'SCRIPT'
0 right pose 0.2 1.2 -0.3 0 0 -1
0.3 right press grip
0.5 right release grip
0.8 right pose 0.0 1.0 -0.4 0 0 -1
1.0 right press trigger
1.3 right pose 0.0 1.05 -0.4 0 0 -1
1.6 right release trigger
1.8 right pose 0.0 1.4 -0.4 0 0 -1
SCRIPT
"$app" view "$project" --controllers "$work/cut.txt" >"$work/cut.log" 2>&1 || fail "cut run: $(tail -5 "$work/cut.log")"
grep -q "^Tools: right CutplaneTool," "$work/cut.log" || fail "tool: $(grep '^Tools' "$work/cut.log")"
[ "$(grep -c '^Cut plane: ' "$work/cut.log")" -eq 1 ] || fail "planes: $(grep '^Cut plane' "$work/cut.log")"
plane=$(grep '^Cut plane: ' "$work/cut.log")
# A horizontal hand cuts with a plane whose normal is the volume's vertical axis, up to sign.
/usr/bin/python3 - "$plane" <<'PY' || fail "plane: $plane"
import sys
a, b, c, d = (float(v) for v in sys.argv[1].split()[2:])
n = (a * a + b * b + c * c) ** 0.5
assert abs(n - 1) < 1e-3, n
assert max(abs(a), abs(b), abs(c)) > 0.99, (a, b, c)
PY
# The hand moved after the release: the plane stayed where the trigger let go.
echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
"$app" view "$project" --controllers "$work/still.txt" >"$work/again.log" 2>&1 || fail "reopen run"
[ "$(grep '^Cut plane: ' "$work/again.log")" = "$plane" ] || fail "reopened: $(grep '^Cut plane' "$work/again.log") not $plane"

# The tool's panel, the tool taken from the toolbar: its cuts tab lists the project's one plane
# (a row for plane 0, none for the empty slots); a click on the row selects it, and its delete
# button held with the trigger drops it, for good.
qv_place_controllers
tab() { echo "click,right,1,CutplaneTool wait,0.3 click,right,2,UserContentRight,0.75,0.06 wait,0.3"; }
$py "$here/menuaim.py" "$work/placed.log" "$work/list.txt" $(tab) || fail "aiming at the tab"
"$app" view "$project" --menu help --controllers "$work/list.txt" >"$work/list.log" 2>&1 || fail "list run: $(tail -5 "$work/list.log")"
grep -q "menu event: cutsTab" "$work/list.log" || fail "the cuts tab was not clicked"
[ "$(grep -c '^Control 2 item_root_' "$work/list.log")" -eq 1 ] || fail "rows: $(grep '^Control 2 item_' "$work/list.log")"
grep -q '^Control 2 item_root_0 ' "$work/list.log" || fail "no row for plane 0"
# The rows stand where that run left them: aim at them from its placement.
cat "$work/placed.log" <(grep '^Control 2 \(item_root\|delete_item\)_' "$work/list.log") >"$work/rows.log"
$py "$here/menuaim.py" "$work/rows.log" "$work/pick.txt" $(tab) click,right,2,item_root_0 wait,0.3 \
    aim,right,2,delete_item_0 press,right,trigger wait,0.8 release,right,trigger wait,0.3 || fail "aiming at the row"
"$app" view "$project" --menu help --controllers "$work/pick.txt" >"$work/pick.log" 2>&1 || fail "pick run: $(tail -5 "$work/pick.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/pick.log" || fail "replay: $(grep 'Controller script' "$work/pick.log")"
grep -q "menu event: select_cut 0" "$work/pick.log" || fail "the row was not clicked"
grep -q "button: delete_item 0" "$work/pick.log" || fail "the delete button was not pressed"
grep -q '^Cut plane: ' "$work/pick.log" && fail "the held delete kept the plane: $(grep '^Cut plane' "$work/pick.log")"
"$app" view "$project" --controllers "$work/still.txt" >"$work/deleted.log" 2>&1 || fail "reopen after the delete"
grep -q '^Cut plane: ' "$work/deleted.log" && fail "the deleted plane came back: $(grep '^Cut plane' "$work/deleted.log")"
echo ok
