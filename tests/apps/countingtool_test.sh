#!/usr/bin/env bash
# The counting tool by hand, over the scripted OpenVR runtime: the right hand takes the
# Counting tool from the toolbar, points away from the menus and pulls the trigger at three
# places 10 cm apart, picks Green on its panel and pulls it 1 cm from the second point (which
# turns green), then holds the grip (the eraser) and pulls it again 1 cm from the third point.
# The project keeps two points, red and green, which "annotations export counts-csv" lists at
# the first two places; a trigger aimed at the menu placed none. On the panel's proofread tab,
# held buttons calculate the regions and start a session (start only once there are regions).
# usage: countingtool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project

qv_place_controllers
# Pointing at the floor, where the ray meets no band, the hand pulls the trigger at three
# places; then it picks Green on the panel (the second column's second row of the colour grid)
# and pulls it 1 cm beside the second point, which turns green where it stands. The eraser is
# the grip held (longer than a click, which would swap the tool back) while the trigger is
# pulled 1 cm beside the third point.
at() { echo "pose,right,$1,1.0,-0.3,0,-1,0 ${2:-} press,right,trigger release,right,trigger"; }
$py "$here/menuaim.py" "$work/placed.log" "$work/script.txt" click,right,1,CountingTool wait,0.5 \
    $(at 0.0) $(at 0.1) $(at 0.2) click,right,2,UserContentRight,0.3065,0.366 wait,0.3 $(at 0.11) \
    $(at 0.21 press,right,grip) wait,0.4 release,right,grip || fail "aiming"
"$app" view "$project" --menu help --controllers "$work/script.txt" >"$work/count.log" 2>&1 ||
    fail "counting run: $(tail -5 "$work/count.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/count.log" || fail "replay: $(grep 'Controller script' "$work/count.log")"
grep -q "^Tools: right CountingTool," "$work/count.log" || fail "tool: $(grep '^Tools' "$work/count.log")"
grep -q "Tool CountingTool (right hand) menu event: select_count_color 3" "$work/count.log" || fail "Green was not picked"

"$app" annotations "$project" export counts-csv "$work/counts.csv" >"$work/export.log" 2>&1 ||
    fail "export: $(cat "$work/export.log")"
$py - "$work/counts.csv" <<'PY' || fail "counts: $(cat "$work/counts.csv")"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
assert len(rows) == 2, rows
# The hand moved along x only: the points share y and z, and the two kept lie one step apart
# (the erased third would lie a second step further); the second is the green one.
rows.sort(key=lambda r: float(r["x"]))
assert [r["color"] for r in rows] == ["Red", "Green"], rows
xs = [float(r["x"]) for r in rows]
assert xs[1] - xs[0] > 0.5, xs
assert len({(r["y"], r["z"]) for r in rows}) == 1, rows
PY
# The tool's panel: its automated tab (the middle third of the header row), then its proofread
# tab (the right third), where the calculate-regions button (left, half way down the page) and
# then the start button beside it are held with the trigger: the project's two points make one
# region, and a session runs. Start stays grey, and deaf, until the regions are there.
$py "$here/menuaim.py" "$work/placed.log" "$work/tab.txt" click,right,1,CountingTool wait,0.3 \
    click,right,2,UserContentRight,0.5,0.06 wait,0.3 click,right,2,UserContentRight,0.83,0.06 wait,0.3 \
    aim,right,2,UserContentRight,0.74,0.6 press,right,trigger wait,1.3 release,right,trigger wait,0.3 \
    aim,right,2,UserContentRight,0.26,0.6 press,right,trigger wait,1.3 release,right,trigger wait,0.3 \
    aim,right,2,UserContentRight,0.74,0.6 press,right,trigger wait,1.3 release,right,trigger wait,0.3 ||
    fail "aiming at the tabs"
"$app" view "$project" --menu help --controllers "$work/tab.txt" >"$work/tab.log" 2>&1 || fail "tab run: $(tail -5 "$work/tab.log")"
grep -q "Tool CountingTool (right hand) menu event: automatedTab" "$work/tab.log" || fail "the panel's automated tab was not clicked"
grep -q "Tool CountingTool (right hand) menu event: proofreadTab" "$work/tab.log" || fail "the panel's proofread tab was not clicked"
[ "$(grep -c "Tool CountingTool (right hand) button: start_proofread" "$work/tab.log")" -eq 1 ] ||
    fail "start pressed $(grep -c 'button: start_proofread' "$work/tab.log") times, not once (after the regions)"
grep -q "Tool CountingTool (right hand) button: setup_proofread" "$work/tab.log" || fail "calculate regions was not pressed"
grep -q "^Counting proofreading: running, 1 regions, stride 1$" "$work/tab.log" ||
    fail "proofreading: $(grep '^Counting proofreading' "$work/tab.log")"
echo ok
