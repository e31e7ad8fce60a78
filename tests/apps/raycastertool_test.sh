#!/usr/bin/env bash
# The ray caster tool by hand, over the scripted OpenVR runtime, in a 64 x 64 x 32 volume of
# unit voxels holding one bright slab 12 voxels thick (planes 10 to 21): the right hand takes
# the Ray Caster from the toolbar, lengthens the rays on the radial menu (up, held), points
# down through the slab from above it and releases the trigger. The site is cast, measured and
# saved (skip-preview is on): its thickness is the slab's within a voxel; "export" on the menu
# writes the CSV of the site. Then the user turns the preview on, casts again and drags the
# distance thresholds' handles onto the slab's faces: the held site's thickness on the menu
# (the thresholds' share of its depth) is the slab's within a voxel.
# usage: raycastertool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
source "$here/raycasterprobe.sh"
qv_begin "$@"
rm -rf "$QVISTOR_HOME/Documents/Qvistor/RayCaster" 2>/dev/null

slab_series
slab_project "$work/projects"
qv_place_controllers

# After the first cast: "export" (its button fills the menu's lower left), the "Skip preview"
# box, a second cast from the same pose; then each handle of the thresholds' slider is pressed
# where it stands (the lower at 0, the upper at 1), dragged along the slider to the slab's face
# and released. The rays, at their longest, run 1 m of the world down from the controller (the
# project's z = 14); the slab's faces stand at z = 6 and -6.
read -r slab steps <<<"$($py - "$work/placed.log" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
model = [float(v) for v in [l for l in lines if l.startswith("Project transform:")][0].split(":")[1].split()]
left, top, right, bottom = [float(v) for v in [l for l in lines if l.startswith("Control 2 UserContentRight ")][0].split()[3:7]]
aspect = (top - bottom) / (right - left)
depth = 1.0 / model[0]
low, high = (14 - 6) / depth, (14 + 6) / depth
menu = lambda fx, fy: "UserContentRight,%.6f,%.6f" % (fx, fy)
# The check box: a square 6 % of the menu's height high at 35 %, 77 %.
steps = ["click,right,2," + menu(0.18, 0.92), "click,right,2," + menu(0.35 + 0.03 * aspect, 0.80), "cast"]
# The slider spans 3 % to 63 % of the menu's width at 33 % to 37 % of its height; its square
# handles are as high as it is. A value v puts a handle's centre v of the way between the
# centres at the two ends.
half = 0.02 * aspect
at = lambda v: 0.03 + half + v * (0.60 - 2 * half)
for start, end in ((0.0, low), (1.0, high)):
    steps += ["aim,right,2," + menu(at(start), 0.35), "press,right,trigger", "aim,right,2," + menu(at(end), 0.35),
              "release,right,trigger", "wait,0.3"]
steps.append("aim,right,2," + menu(0.5, 0.6))
print("%.6f,%.6f" % (low, high), " ".join(steps))
PY
)"
[ -n "$slab" ] || fail "no menu steps"
probe_script "$work/cast.txt" $steps
# The checks read what the run prints, no picture: a small window.
qv_unseen "$app" view "$project" --menu help --controllers "$work/cast.txt" >"$work/cast.log" 2>&1 || fail "cast run: $(tail -5 "$work/cast.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/cast.log" || fail "replay: $(grep 'Controller script' "$work/cast.log")"
grep -q "^Tools: right RayCasterTool," "$work/cast.log" || fail "tool: $(grep '^Tools' "$work/cast.log")"
grep -q "^Ray caster tool: .*max distance 0.5," "$work/cast.log" || fail "rays not lengthened: $(grep '^Ray caster' "$work/cast.log")"
site=$(grep '^Ray caster site 0: ' "$work/cast.log") || fail "no site saved: $(grep -i 'ray cast' "$work/cast.log")"
# The trigger that clicks and drags on the menu is the menu's: its release casts nothing. The
# second cast is held for its preview.
grep -q '^Ray caster: 1 saved sites, active yes, measured yes, .*skip preview off' "$work/cast.log" ||
    fail "not one saved and one held site: $(grep '^Ray caster' "$work/cast.log")"
thickness=$(sed 's/.*thickness \([^ ]*\).*/\1/' <<<"$site")
$py -c "import sys; t = float(sys.argv[1]); sys.exit(0 if abs(t - 12.0) <= 1.0 else 1)" "$thickness" ||
    fail "the site measures $thickness, the slab is 12 voxels: $site"
# The menu reads the part of the held site's depth that the distance thresholds keep, in the
# project's unit: once they are dragged onto the slab's faces, the slab's thickness as both
# sites measure it.
held=$(sed -n 's/^Ray caster measurement: thickness \([^ ]*\) .*/\1/p' "$work/cast.log")
thresholds=$(sed -n 's/^Ray caster: .*thresholds \([^ ]*\) \([^ ]*\),.*/\1 \2/p' "$work/cast.log")
box=$(sed -n 's/^Ray caster site box: //p' "$work/cast.log")
shown=$(sed -n 's/^Ray caster menu ThicknessText: Thickness: //p' "$work/cast.log")
[ -n "$shown" ] && [ -n "$box" ] && [ -n "$thresholds" ] && [ -n "$held" ] ||
    fail "the menu shows no thickness: $(grep '^Ray caster' "$work/cast.log")"
$py - "$shown" "$thresholds" "$box" "$slab" "$thickness" "$held" <<'PY' ||
import math, sys
value, unit = sys.argv[1].split(" ", 1)
low, high = (float(v) for v in sys.argv[2].split())
box = [float(v) for v in sys.argv[3].split()]
aimed = [float(v) for v in sys.argv[4].split(",")]
depth = 2.0 * math.sqrt(sum(c * c for c in box[4:7]))  # the box is [-1, 1] along its y column
assert unit == "units", unit  # the project stored no unit
# The thresholds follow the handles to where they were dragged (within a quarter voxel each).
assert abs(low - aimed[0]) * depth <= 0.25 and abs(high - aimed[1]) * depth <= 0.25, (low, high, aimed, depth)
assert abs(float(value) - (high - low) * depth) <= 0.0051, (value, low, high, depth)
for measured in sys.argv[5:7]:
    assert abs(float(value) - float(measured)) <= 1.0, (value, measured)
PY
    fail "the menu shows $shown for thresholds $thresholds (dragged to $slab), the site $box, saved and held, measures $thickness $held"
# The export: one row for the saved site, its thickness as measured.
csv=$(sed -n 's/^Ray caster export: //p' "$work/cast.log")
[ -n "$csv" ] && [ -f "$csv" ] || fail "no export written: $(grep -i 'export\|ray cast' "$work/cast.log" | tail -5)"
$py - "$csv" "$thickness" <<'PY' || fail "export $csv: $(head -3 "$csv")"
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8"), skipinitialspace=True))
assert len(rows) >= 2, rows
header, site = rows[0], rows[1]
assert "Average Thickness (Unknown Unit)" in header and not any("??" in h for h in header), header
column = [i for i, h in enumerate(header) if "hickness" in h][0]
assert abs(float(site[column]) - float(sys.argv[2])) < 1e-3, (header, site)
PY
echo ok
