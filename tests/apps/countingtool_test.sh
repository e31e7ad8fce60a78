#!/usr/bin/env bash
# The counting tool by hand, over the scripted OpenVR runtime: the right hand takes the
# Counting tool from the toolbar, points away from the menus and pulls the trigger at three
# places 10 cm apart, then holds the grip (the eraser) and pulls it again 1 cm from the third
# point. The project keeps two points, which "annotations export counts-csv" lists at the
# first two places; a trigger aimed at the menu placed none. On the panel's proofread tab,
# held buttons calculate the regions and start a session (start only once there are regions).
# usage: countingtool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project

qv_place_controllers
$py "$here/menuaim.py" "$work/placed.log" "$work/script.txt" click,right,1,CountingTool wait,0.3 || fail "aiming"
start=$(tail -1 "$work/script.txt" | cut -d' ' -f1)
# Pointing at the floor: the ray meets no band. The hand stands still between its moves.
$py - "$start" >>"$work/script.txt" <<'PY'
import sys
t = float(sys.argv[1]) + 0.2
def at(x, lines):
    global t
    out = [f"{t:.3f} right pose {x} 1.0 -0.3 0 -1 0"]
    t += 0.1
    for line in lines:
        out.append(f"{t:.3f} right {line}")
        t += 0.1
    print("\n".join(out))
for x in (0.0, 0.1, 0.2):
    at(x, ["press trigger", "release trigger"])
# The eraser: the grip held (longer than a click, which would swap the tool back) while the
# trigger is pulled 1 cm beside the third point.
at(0.21, ["press grip", "press trigger", "release trigger"])
print(f"{t + 0.4:.3f} right release grip")
PY
"$app" view "$project" --menu help --controllers "$work/script.txt" >"$work/count.log" 2>&1 ||
    fail "counting run: $(tail -5 "$work/count.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/count.log" || fail "replay: $(grep 'Controller script' "$work/count.log")"
grep -q "^Tools: right CountingTool," "$work/count.log" || fail "tool: $(grep '^Tools' "$work/count.log")"

"$app" annotations "$project" export counts-csv "$work/counts.csv" >"$work/export.log" 2>&1 ||
    fail "export: $(cat "$work/export.log")"
$py - "$work/counts.csv" <<'PY' || fail "counts: $(cat "$work/counts.csv")"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
assert len(rows) == 2, rows
assert all(r["color"] == "Red" for r in rows), rows
# The hand moved along x only: the points share y and z, and the two kept lie one step apart
# (the erased third would lie a second step further).
xs = sorted(float(r["x"]) for r in rows)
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
