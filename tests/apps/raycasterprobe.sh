# Sourced by the ray caster's host tests (after hosttest.sh).

# slab_series: $work/series, 64 x 64 x 32 planes holding one bright slab 12 voxels thick
# (planes 10 to 21) in the dark. slab_project FOLDER: the project FOLDER/slab of it, of unit
# voxels, as $project.
slab_series() { qv_series "$work/series" slab 64 64 32 "30000 if 10 <= z < 22 else 0"; }
slab_project() {
    local out
    out=$("$app" create-project "$work/series/slab_0000.tif" "$1" slab "" 1,1,1 2>&1) || fail "create-project: $out"
    project="$1/slab"
}

# PROBE_SCRIPT OUT [MENU_STEPS...]: take the tool, lengthen the rays, cast down through the slab
# from above it; then the given menu steps (menuaim steps), where the word "cast" casts again
# from the same pose.
probe_script() {
    local out="$1"
    shift
    $py "$here/menuaim.py" "$work/placed.log" "$out" click,right,1,RayCasterTool wait,0.5 || fail "aiming"
    QV_SCRIPT_STEP="$(qv_script_step)" $py - "$here" "$work/placed.log" "$out" "$@" <<'PY' || fail "probe script"
import math, os, subprocess, sys
sys.path.insert(0, sys.argv[1])
from menuaim import apply, continued
place, model, lines, t = continued(sys.argv[2], sys.argv[3])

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
# The radial menu's up section held for 216 frames: the rays grow by a step each frame the
# pointer rests there, from 0.08 m to their longest 0.5 m in 168. Counted in frames of the
# run's script step, so that the hold is as long for the tool at any step (3.6 s at a sixtieth).
step = float(os.environ["QV_SCRIPT_STEP"])
held = 216 * step
lines.append(pose(t, p, f))
lines.append("%.4f right press pad" % (t + 0.2))
up = place.to_tracking([top[0], top[1], top[2] + 0.1])
lines.append(pose(t + 0.4, up, f))
lines.append("%.4f right release pad" % (t + 0.4 + held))
t += 0.7 + held
def cast(t):
    lines.append(pose(t, p, f))
    lines.append("%.4f right press trigger" % (t + 0.3))
    lines.append("%.4f right release trigger" % (t + 0.5))
    lines.append(pose(t + 2.5, p, f))
    return t + 3.0

t = cast(t)
# Menu steps after the cast, aimed from the same placement, a run of them at a time.
extra = sys.argv[4:]
while extra:
    run = extra[:extra.index("cast")] if "cast" in extra else extra
    extra = extra[len(run):]
    if run:
        subprocess.run([sys.executable, sys.argv[1] + "/menuaim.py", sys.argv[2], sys.argv[3] + ".menu"] + run, check=True)
        for line in open(sys.argv[3] + ".menu").read().splitlines():
            w = line.split(" ", 1)
            lines.append("%.4f %s" % (float(w[0]) + t, w[1]))
        t = float(lines[-1].split()[0]) + 0.3
    if extra:
        t = cast(t)
        extra = extra[1:]
open(sys.argv[3], "w").write("\n".join(lines) + "\n")
PY
}

