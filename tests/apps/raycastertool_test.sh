#!/usr/bin/env bash
# The ray caster tool by hand, over the scripted OpenVR runtime, in a 64 x 64 x 32 volume of
# unit voxels holding one bright slab 12 voxels thick (planes 10 to 21): the right hand takes
# the Ray Caster from the toolbar, lengthens the rays on the radial menu (up, held), points
# down through the slab from above it and releases the trigger. The site is cast, measured and
# saved (skip-preview is on): its thickness is the slab's within a voxel, and so is the menu's
# once its thresholds are set from the histogram; "export" writes the CSV of the site.
# usage: raycastertool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
mkdir -p "$work/series"
rm -rf "$QVISTOR_HOME/Documents/Qvistor/RayCaster" 2>/dev/null

QV_TEST_DIR="$here" $py - "$work/series" <<'PY' || fail "series"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from writeseries import write_plane
for z in range(32):
    value = 30000 if 10 <= z < 22 else 0
    write_plane(os.path.join(sys.argv[1], "slab_%04d.tif" % z), 64, 64, [value] * (64 * 64))
PY
out=$("$app" create-project "$work/series/slab_0000.tif" "$work/projects" slab "" 1,1,1 2>&1) || fail "create-project: $out"
project="$work/projects/slab"
qv_place_controllers

# PROBE_SCRIPT OUT [MENU_STEPS...]: take the tool, lengthen the rays, cast down through the slab
# from above it; then the given menu steps (menuaim steps).
probe_script() {
    local out="$1"
    shift
    $py "$here/menuaim.py" "$work/placed.log" "$out" click,right,1,RayCasterTool wait,0.5 || fail "aiming"
    $py - "$here" "$work/placed.log" "$out" "$@" <<'PY' || fail "probe script"
import math, subprocess, sys
sys.path.insert(0, sys.argv[1])
from menuaim import Placement, apply, from_columns
log = open(sys.argv[2]).read()
place = Placement(log)
model = from_columns([float(v) for v in [l for l in log.splitlines() if l.startswith("Project transform:")][0].split(":")[1].split()])
lines = open(sys.argv[3]).read().splitlines()
t = float(lines[-1].split()[0]) + 0.3

def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return [c / n for c in v]

def rays_for(f):
    """Where the tool's rays run (tracking space) for a hand pointing along f: the controller's
    -y after the grip tilt of -30 degrees about its x axis, in the script's frame (x = f x up,
    y = x x f, z = -f)."""
    f = unit(f)
    up = [0, 1, 0] if abs(f[1]) <= 0.999 else [0, 0, 1]
    x = unit([f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]])
    y = [x[1] * f[2] - x[2] * f[1], x[2] * f[0] - x[0] * f[2], x[0] * f[1] - x[1] * f[0]]
    c, s = math.cos(math.radians(30)), math.sin(math.radians(30))
    return [-c * y[i] - s * f[i] for i in range(3)]

# The rays go down the project's z axis, from local z = +14 (8 voxels above the slab's top).
top = apply(model, [0, 0, 14, 1])[:3]
below = apply(model, [0, 0, -14, 1])[:3]
p, want = place.to_tracking(top, [below[i] - top[i] for i in range(3)])
want = unit(want)
best = None
for a in range(0, 360, 2):
    for b in range(-88, 90, 2):
        f = [math.cos(math.radians(b)) * math.sin(math.radians(a)), math.sin(math.radians(b)),
             -math.cos(math.radians(b)) * math.cos(math.radians(a))]
        err = sum((r - w) ** 2 for r, w in zip(rays_for(f), want))
        if best is None or err < best[0]:
            best = (err, f)
f = best[1]
for _ in range(200):  # refine
    step = 0.002
    for i in range(3):
        for sgn in (1, -1):
            g = list(f)
            g[i] += sgn * step
            g = unit(g)
            err = sum((r - w) ** 2 for r, w in zip(rays_for(g), want))
            if err < best[0]:
                best = (err, g)
                f = g
assert best[0] < 1e-4, best
pose = lambda t, q, d: "%.4f right pose %.6f %.6f %.6f %.6f %.6f %.6f" % (t, q[0], q[1], q[2], d[0], d[1], d[2])
# The radial menu's up section held for 3.5 s: the rays grow to their longest.
lines.append(pose(t, p, f))
lines.append("%.4f right press pad" % (t + 0.2))
up = place.to_tracking([top[0], top[1], top[2] + 0.1])
lines.append(pose(t + 0.4, up, f))
lines.append("%.4f right release pad" % (t + 4.0))
t += 4.3
lines.append(pose(t, p, f))
lines.append("%.4f right press trigger" % (t + 0.3))
lines.append("%.4f right release trigger" % (t + 0.5))
lines.append("%.4f right pose %.6f %.6f %.6f %.6f %.6f %.6f" % ((t + 2.5,) + tuple(p) + tuple(f)))
open(sys.argv[3], "w").write("\n".join(lines) + "\n")
extra = sys.argv[4:]
if extra:
    # Menu steps after the cast, aimed from the same placement.
    subprocess.run([sys.executable, sys.argv[1] + "/menuaim.py", sys.argv[2], sys.argv[3] + ".menu"] + extra, check=True)
    later = open(sys.argv[3] + ".menu").read().splitlines()
    shift = t + 3.0
    with open(sys.argv[3], "a") as out:
        for line in later:
            w = line.split(" ", 1)
            out.write("%.4f %s\n" % (float(w[0]) + shift, w[1]))
PY
}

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
