#!/usr/bin/env bash
# The script step `aim CONTROL` by hand, over the scripted OpenVR runtime: a control of a tab
# that is not shown is refused with the line and the reason (aiming at its place would click the
# shown tab's control there), and reached once its tab is clicked; with the counting tool in both
# hands, each hand's `aim` at a name both panels hold reaches its own panel.
# usage: controlaim_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project
# click HAND TIME CONTROL: the hand aimed at CONTROL, a trigger click 0.2 s later.
click() { printf '%s %s aim %s\n%s %s press trigger\n%s %s release trigger\n' "$2" "$1" "$3" \
    "$(awk -v t="$2" 'BEGIN { print t + 0.2 }')" "$1" "$(awk -v t="$2" 'BEGIN { print t + 0.3 }')" "$1"; }

# The Meshes tab's launch while the General tab is shown: refused, the steps after it not replayed.
{ echo "0.2 right press menu"; echo "0.3 right release menu"; click right 1.0 tool:RoiTool; click right 1.6 launch_countdown_button
  click right 2.2 meshesTab; } >"$work/hidden.txt"
qv_unseen "$app" view "$project" --controllers "$work/hidden.txt" >"$work/hidden.log" 2>&1 || fail "hidden run: $(tail -5 "$work/hidden.log")"
grep -q "^Tools: right RoiTool," "$work/hidden.log" || fail "tool: $(grep '^Tools' "$work/hidden.log")"
grep -q 'Controller script line 6: cannot aim at "launch_countdown_button": it is hidden' "$work/hidden.log" ||
    fail "a hidden control was not refused: $(grep 'Controller script' "$work/hidden.log")"
grep -q "menu event: meshesTab" "$work/hidden.log" && fail "steps after the refused line were replayed"

# After the tab's click the same control is there (its hold starts the surfaces' countdown).
{ echo "0.2 right press menu"; echo "0.3 right release menu"; click right 1.0 tool:RoiTool; click right 1.6 meshesTab
  click right 2.2 launch_countdown_button; } >"$work/shown.txt"
qv_unseen "$app" view "$project" --controllers "$work/shown.txt" >"$work/shown.log" 2>&1 || fail "shown run: $(tail -5 "$work/shown.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/shown.log" || fail "replay: $(grep 'Controller script' "$work/shown.log")"
grep -q "(right hand) menu event: meshesTab" "$work/shown.log" || fail "the tab was not clicked: $(grep 'menu event' "$work/shown.log")"

# Both hands take the counting tool; each clicks the automated tab of its own panel.
{ echo "0.2 right press menu"; echo "0.3 right release menu"; click left 1.0 tool:CountingTool; click right 1.6 tool:CountingTool
  click right 2.2 automatedTab; click left 2.8 proofreadTab; } >"$work/hands.txt"
qv_unseen "$app" view "$project" --controllers "$work/hands.txt" >"$work/hands.log" 2>&1 || fail "hands run: $(tail -5 "$work/hands.log")"
grep -q "^Tools: right CountingTool, left CountingTool$" "$work/hands.log" || fail "tools: $(grep '^Tools' "$work/hands.log")"
grep -q "(right hand) menu event: automatedTab" "$work/hands.log" ||
    fail "the right hand's aim missed its panel: $(grep 'menu event' "$work/hands.log")"
grep -q "(left hand) menu event: proofreadTab" "$work/hands.log" ||
    fail "the left hand's aim missed its panel: $(grep 'menu event' "$work/hands.log")"
echo ok
