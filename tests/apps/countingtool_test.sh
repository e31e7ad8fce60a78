#!/usr/bin/env bash
# The counting tool by hand, over the scripted OpenVR runtime: the right hand takes the
# Counting tool from the toolbar, points away from the menus and pulls the trigger at three
# places 10 cm apart, picks Green on its panel and pulls it 1 cm from the second point (which
# turns green), then holds the grip (the eraser) and pulls it again 1 cm from the third point.
# The project keeps two points, red and green, which "annotations export counts-csv" lists at
# the first two places; a trigger aimed at the menu placed none. The same hands in a screenshot
# run (which saves nothing) leave the picture showing each exported point's mark, in its
# colour, where the printed projection puts it, and none where the erased one stood. On the
# panel's proofread tab, held buttons calculate the regions and start a session (start only
# once there are regions). On a volume of four bright balls the panel's held count, at full
# resolution, finds the points `qvistor auto-count` finds with the same settings.
# usage: countingtool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project

qv_place_controllers
# Pointing down, where the ray meets no band, the hand pulls the trigger at three places a
# little above the eye and 45 cm ahead of it (where the eye sees them past the menus' top edge);
# then it picks Green on the panel (the second column's second row of the colour grid) and
# pulls it 1 cm beside the second point, which turns green where it stands. The eraser is the
# grip held (longer than a click, which would swap the tool back) while the trigger is pulled
# 1 cm beside the third point. Last the hand goes down out of sight and its menu button closes
# the menus, which hide the project's marks while they are open.
at() { echo "pose,right,$1,1.62,-0.45,0,-1,0 ${2:-} press,right,trigger release,right,trigger"; }
$py "$here/menuaim.py" "$work/placed.log" "$work/script.txt" click,right,1,CountingTool wait,0.5 \
    $(at 0.0) $(at 0.1) $(at 0.2) click,right,2,UserContentRight,0.3065,0.366 wait,0.3 $(at 0.11) \
    $(at 0.21 press,right,grip) wait,0.4 release,right,grip pose,right,0.5,0.9,-0.3,0,-1,0 wait,0.3 \
    press,right,menu release,right,menu wait,1 || fail "aiming"
count_run() {  # NAME [view options]: the script replayed on the project
    local name="$1"
    shift
    "$app" view "$project" --menu help --controllers "$work/script.txt" "$@" >"$work/$name.log" 2>&1 ||
        fail "$name run: $(tail -5 "$work/$name.log")"
    grep -q "^Controller script: all .* steps replayed$" "$work/$name.log" || fail "$name replay: $(grep 'Controller script' "$work/$name.log")"
    grep -q "^Tools: right CountingTool," "$work/$name.log" || fail "$name tool: $(grep '^Tools' "$work/$name.log")"
    grep -q "Tool CountingTool (right hand) menu event: select_count_color 3" "$work/$name.log" || fail "$name: Green was not picked"
}
# First the screenshot run, which opens the project read-only: the export below shows it saved
# nothing; then the run that keeps the points.
count_run shot --screenshot "$work/shot.png" --print-projection
qv_unseen count_run count

"$app" annotations "$project" export counts-csv "$work/counts.csv" >"$work/export.log" 2>&1 ||
    fail "export: $(cat "$work/export.log")"
$py - "$here" "$work/counts.csv" "$work/shot.log" "$work/shot.png" <<'PY' || fail "counts: $(cat "$work/counts.csv")"
import csv, sys
import numpy as np
sys.path.insert(0, sys.argv[1])
from pngstats import decode
rows = list(csv.DictReader(open(sys.argv[2])))
assert len(rows) == 2, rows
# The hand moved along x only: the points share y and z, and the two kept lie one step apart
# (the erased third would lie a second step further); the second is the green one.
rows.sort(key=lambda r: float(r["x"]))
assert [r["color"] for r in rows] == ["Red", "Green"], rows
points = np.array([[float(r[k]) for k in "xyz"] for r in rows])
assert points[1, 0] - points[0, 0] > 0.5, points
assert len({(r["y"], r["z"]) for r in rows}) == 1, rows
# The screenshot run placed the same two (its report), though it saved none.
log = open(sys.argv[3]).read().splitlines()
shown = [l.split()[2:] for l in log if l.startswith("Counting point: ")]
assert [s[0] for s in shown] == ["Red", "Green"], shown
assert np.abs(np.array([[float(v) for v in s[1:]] for s in shown]) - points).max() < 1e-3, (shown, points)
# Where the picture shows each: the window mirrors eye 0 across its width and the eye's middle
# half across its height. Each colour's vivid pixels gather within 2 pixels of its point's
# projection (a mark is a few pixels across), none of them elsewhere: the erased third point,
# a step past the green one, left no mark.
m = np.array([float(v) for v in [l for l in log if l.startswith("Project to clip:")][-1].split(":")[1].split()]).reshape(4, 4).T
w, h, pixels = decode(sys.argv[4])
img = np.array([list(r) for r in pixels], dtype=int).reshape(h, w, 3)
r, g, b = img[..., 0], img[..., 1], img[..., 2]
vivid = {"Red": (r > 150) & (g < 90) & (b < 90), "Green": (g > 150) & (r < 90) & (b < 90)}
def pixel(p):
    c = m @ np.append(p, 1.0)
    return np.array([(c[0] / c[3] + 1) * w / 2, (0.5 - c[1] / c[3]) * h])
erased = pixel(2 * points[1] - points[0])
for name, p in zip(("Red", "Green"), points):
    want = pixel(p)
    ys, xs = np.nonzero(vivid[name])
    assert len(xs) >= 10, (name, "no mark", len(xs), want)
    spread = np.hypot(xs + 0.5 - want[0], ys + 0.5 - want[1])
    print("%s mark: %d pixels, centre %.2f px from the projection, farthest %.1f px" % (
        name, len(xs), np.hypot(xs.mean() + 0.5 - want[0], ys.mean() + 0.5 - want[1]), spread.max()))
    assert np.hypot(xs.mean() + 0.5 - want[0], ys.mean() + 0.5 - want[1]) <= 2.0, (name, xs.mean(), ys.mean(), want)
    assert spread.max() <= 8.0, (name, "a mark away from the point", spread.max())
    assert np.hypot(xs + 0.5 - erased[0], ys + 0.5 - erased[1]).min() > 8.0, (name, "a mark where the erased point stood")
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
qv_unseen "$app" view "$project" --menu help --controllers "$work/tab.txt" >"$work/tab.log" 2>&1 || fail "tab run: $(tail -5 "$work/tab.log")"
grep -q "Tool CountingTool (right hand) menu event: automatedTab" "$work/tab.log" || fail "the panel's automated tab was not clicked"
grep -q "Tool CountingTool (right hand) menu event: proofreadTab" "$work/tab.log" || fail "the panel's proofread tab was not clicked"
[ "$(grep -c "Tool CountingTool (right hand) button: start_proofread" "$work/tab.log")" -eq 1 ] ||
    fail "start pressed $(grep -c 'button: start_proofread' "$work/tab.log") times, not once (after the regions)"
grep -q "Tool CountingTool (right hand) button: setup_proofread" "$work/tab.log" || fail "calculate regions was not pressed"
grep -q "^Counting proofreading: running, 1 regions, stride 1$" "$work/tab.log" ||
    fail "proofreading: $(grep '^Counting proofreading' "$work/tab.log")"
# The panel's held count against `qvistor auto-count`, on a zero volume of 64 x 64 x 32 voxels
# with four bright balls (each peaking at a known voxel). The hand takes the tool, opens the
# automated tab, picks the "High" resolution (the second option's box: auto-count reads the full
# resolution) and holds "Hold: count"; the view reports what the count ran with and the points it
# left. auto-count, given the threshold the panel counted at (the render's), takes the rest from
# the same settings (channel, kernel), reports the same, and finds the same points: one a ball.
mkdir -p "$work/balls"
QV_TEST_DIR="$here" $py - "$work/balls" >"$work/balls.txt" <<'PY' || fail "balls series"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from writeseries import write_plane
centres = [(12, 14, 10), (40, 20, 16), (24, 44, 20), (50, 50, 8)]
for z in range(32):
    plane = []
    for y in range(64):
        for x in range(64):
            near = min((x - cx) ** 2 + (y - cy) ** 2 + (z - cz) ** 2 for cx, cy, cz in centres)
            plane.append(int(30000 * max(0.0, 1 - near / 25.0)))
    write_plane(os.path.join(sys.argv[1], "balls_%04d.tif" % z), 64, 64, plane)
for c in centres:
    print("Ball at %d %d %d" % c)
PY
"$app" create-project "$work/balls/balls_0000.tif" "$work/projects" balls >/dev/null || fail "create-project balls"
balls="$work/projects/balls"
$py "$here/menuaim.py" "$work/placed.log" "$work/auto.txt" click,right,1,CountingTool wait,0.3 \
    click,right,2,UserContentRight,0.5,0.06 wait,0.3 click,right,2,UserContentRight,0.641,0.237 wait,0.3 \
    aim,right,2,UserContentRight,0.26,0.67 press,right,trigger wait,1.3 release,right,trigger wait,3 ||
    fail "aiming at the count"
qv_unseen "$app" view "$balls" --menu help --controllers "$work/auto.txt" >"$work/auto.log" 2>&1 || fail "count run: $(tail -5 "$work/auto.log")"
grep -q "Tool CountingTool (right hand) menu event: select_count_res 1" "$work/auto.log" || fail "the High resolution was not picked"
grep -q "Tool CountingTool (right hand) button: run_tiled" "$work/auto.log" || fail "the count button was not held"
settings=$(sed -n 's/^Automatic count: done, \(.*\), [0-9]* points$/\1/p' "$work/auto.log")
[ -n "$settings" ] || fail "the panel's count: $(grep '^Automatic count:' "$work/auto.log")"
threshold=$(sed -n 's/^threshold \([0-9.]*\),.*/\1/p' <<<"$settings")
"$app" auto-count "$balls" --threshold "$threshold" >"$work/autocount.log" 2>&1 || fail "auto-count: $(tail -5 "$work/autocount.log")"
grep -qxF "Count settings: $settings" "$work/autocount.log" ||
    fail "auto-count counted with \"$(grep '^Count settings' "$work/autocount.log")\", the panel with \"$settings\""
$py - "$work/balls.txt" "$work/auto.log" "$work/autocount.log" <<'PY' || fail "the panel's and auto-count's points differ"
import sys
import numpy as np
balls = np.array([[float(v) for v in l.split()[2:5]] for l in open(sys.argv[1]) if l.startswith("Ball at")])
panel = np.array([[float(v) for v in l.split(":")[1].split()] for l in open(sys.argv[2]) if l.startswith("Automatic count point:")])
found = np.array([[float(v) for v in l.split()] for l in open(sys.argv[3]) if l.startswith("  ")])
# Project coordinates: voxel i's centre at i + 0.5 less half the extent.
centres = balls + 0.5 - np.array([32.0, 32.0, 16.0])
assert len(panel) == len(found) == len(balls), (panel, found)
for a, b in ((panel, found), (panel, centres), (found, centres)):
    gap = np.linalg.norm(a[:, None, :] - b[None, :, :], axis=2)
    # Each point of one within a voxel of a different point of the other.
    assert (gap.min(axis=1) <= 1.0).all() and len(set(gap.argmin(axis=1))) == len(a), gap.round(2)
print("panel and auto-count: %d points each, at the balls" % len(panel))
PY
echo ok
