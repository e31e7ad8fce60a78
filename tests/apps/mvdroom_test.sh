#!/usr/bin/env bash
# The multivariate data tool in a loopback room (`serve-room`; two engines joined, each with
# its own copy of the sample project and the same imported table). The scripted hand takes the
# tool from the toolbar and ticks the "colour" column's X box: the column leaves the colour
# axis for X (axes 3 1 2 -1). The other engine, never touched, shows its plot with those axes;
# `render-project --plot 1` of the hand's project then draws the same mapping, each row where
# the CPU projection of its columns on those axes puts it.
# usage: mvdroom_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_room_begin
# No check reads a picture of this room's engines: their windows are small (a paced script keeps
# the room's wall clock).
qv_nothing_seen

qv_sample_project
# Twelve rows: x runs with the row and the colour against it, y and z jump about.
$py - "$work/cells.csv" <<'PY'
import sys
rows = ["x,y,z,colour,name"]
for i in range(12):
    rows.append(f"{i},{(i * 7) % 12},{(i * 5) % 12}.5,{11 - i},cell{i}")
open(sys.argv[1], "w").write("\n".join(rows) + "\n")
PY
"$app" annotations "$project" import mvd "$work/cells.csv" >/dev/null || fail "import"
qv_peer_prepare() {
    QVISTOR_HOME="$work/peer-home" "$app" annotations "$1" import mvd "$work/cells.csv" >/dev/null || fail "import into $1"
}
qv_room_with_peer "^Room plot: source 1, axes 0 1 2 3, 12 points"

# Where the toolbar stands, then where the tool's column boxes stand once it is held.
qv_place_controllers
$py "$here/menuaim.py" "$work/placed.log" "$work/take.txt" click,right,1,MultivariateTool wait,0.5 || fail "aiming at the toolbar"
"$app" view "$project" --menu help --controllers "$work/take.txt" >"$work/take.log" 2>&1 || fail "take run: $(tail -5 "$work/take.log")"
grep -q "^Tools: right MultivariateTool," "$work/take.log" || fail "tool: $(grep '^Tools' "$work/take.log")"
grep -q "^Control 2 x_checkbox_colour " "$work/take.log" || fail "no column boxes: $(grep '^Plot' "$work/take.log")"

# In the room: the tool taken again and the box ticked.
$py "$here/menuaim.py" "$work/take.log" "$work/pick.txt" click,right,1,MultivariateTool wait,0.5 \
    click,right,2,x_checkbox_colour wait,0.5 || fail "aiming at the box"
"$app" view "$project" --join "127.0.0.1:$udp" --menu help --controllers "$work/pick.txt" >"$work/pick.log" 2>&1 ||
    fail "pick run: $(tail -5 "$work/pick.log")"
grep -q "menu event: var_x colour" "$work/pick.log" || fail "the box was not ticked"
grep -q "^Plot: source 1, axes 3 1 2 -1, 12 points$" "$work/pick.log" || fail "plot: $(grep '^Plot' "$work/pick.log")"
for _ in $(seq 600); do grep -q "^Room plot: source 1, axes 3 1 2 -1, 12 points$" "$peer" && break; sleep 0.1; done
grep -q "^Room plot: source 1, axes 3 1 2 -1, 12 points$" "$peer" ||
    fail "the other engine's plot: $(grep '^Room plot' "$peer" | tail -2)"

out=$("$app" render-project "$project" "$work/plot.png" --size 640x480 --plot 1 --azimuth -90 --elevation 0 2>&1) ||
    fail "render-project --plot 1: $out"
grep -qx "Plot axes: 3 1 2 -1" <<<"$out" || fail "the stored mapping: $out"
matrix=$(sed -n 's/^Plot view-projection: //p' <<<"$out")
$py - "$work/cells.csv" "$work/plot.png" "$matrix" "$here" <<'PY' || fail "the points are not where the chosen axes put them"
import sys
sys.path.insert(0, sys.argv[4])
from plotpoints import missed
lost = missed(sys.argv[1], sys.argv[2], sys.argv[3], axes=(3, 1, 2, -1))
# The mapping before the choice puts them elsewhere: the check tells the two apart.
before = missed(sys.argv[1], sys.argv[2], sys.argv[3], axes=(0, 1, 2, -1))
print("missed", len(lost), "of 12; with the old axes", len(before))
assert not lost, lost
assert len(before) >= 6, before
PY
echo ok
