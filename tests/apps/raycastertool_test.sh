#!/usr/bin/env bash
# The ray caster tool by hand, over the scripted OpenVR runtime, in a 64 x 64 x 32 volume of
# unit voxels holding one bright slab 12 voxels thick (planes 10 to 21): the right hand takes
# the Ray Caster from the toolbar, lengthens the rays on the radial menu (up, held), points
# down through the slab from above it and releases the trigger. The site is cast, measured and
# saved (skip-preview is on): its thickness is the slab's within a voxel, and the menu reads the
# thresholds' share of the site's depth; "export" on the menu writes the CSV of the site.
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

# After the cast, "export" on the menu (its button fills the menu's lower left).
probe_script "$work/cast.txt" click,right,2,UserContentRight,0.18,0.92 wait,1.0
"$app" view "$project" --menu help --controllers "$work/cast.txt" >"$work/cast.log" 2>&1 || fail "cast run: $(tail -5 "$work/cast.log")"
grep -q "^Controller script: all .* steps replayed$" "$work/cast.log" || fail "replay: $(grep 'Controller script' "$work/cast.log")"
grep -q "^Tools: right RayCasterTool," "$work/cast.log" || fail "tool: $(grep '^Tools' "$work/cast.log")"
grep -q "^Ray caster tool: .*max distance 0.5," "$work/cast.log" || fail "rays not lengthened: $(grep '^Ray caster' "$work/cast.log")"
site=$(grep '^Ray caster site 0: ' "$work/cast.log") || fail "no site saved: $(grep -i 'ray cast' "$work/cast.log")"
thickness=$(sed 's/.*thickness \([^ ]*\).*/\1/' <<<"$site")
$py -c "import sys; t = float(sys.argv[1]); sys.exit(0 if abs(t - 12.0) <= 1.0 else 1)" "$thickness" ||
    fail "the site measures $thickness, the slab is 12 voxels: $site"
# The menu reads the part of the site's depth that the distance thresholds keep (all of it until
# the user narrows them to the slab on the histogram), in the project's unit.
thresholds=$(sed -n 's/^Ray caster: .*thresholds \([^ ]*\) \([^ ]*\),.*/\1 \2/p' "$work/cast.log")
box=$(sed -n 's/^Ray caster site box: //p' "$work/cast.log")
shown=$(sed -n 's/^Ray caster menu ThicknessText: Thickness: //p' "$work/cast.log")
[ -n "$shown" ] && [ -n "$box" ] && [ -n "$thresholds" ] ||
    fail "the menu shows no thickness: $(grep '^Ray caster' "$work/cast.log")"
$py - "$shown" "$thresholds" "$box" <<'PY' || fail "the menu shows $shown for thresholds $thresholds and the site $box"
import math, sys
value, unit = sys.argv[1].split(" ", 1)
low, high = (float(v) for v in sys.argv[2].split())
box = [float(v) for v in sys.argv[3].split()]
depth = 2.0 * math.sqrt(sum(c * c for c in box[4:7]))  # the box is [-1, 1] along its y column
assert unit in ("units", "??"), unit
assert abs(float(value) - (high - low) * depth) <= 0.0051, (value, low, high, depth)
PY
# The export: one row for the saved site, its thickness as measured.
csv=$(sed -n 's/^Ray caster export: //p' "$work/cast.log")
[ -n "$csv" ] && [ -f "$csv" ] || fail "no export written: $(grep -i 'export\|ray cast' "$work/cast.log" | tail -5)"
$py - "$csv" "$thickness" <<'PY' || fail "export $csv: $(head -3 "$csv")"
import csv, sys
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="latin-1"), skipinitialspace=True))
assert len(rows) >= 2, rows
header, site = rows[0], rows[1]
column = [i for i, h in enumerate(header) if "hickness" in h][0]
assert abs(float(site[column]) - float(sys.argv[2])) < 1e-3, (header, site)
PY
echo ok
