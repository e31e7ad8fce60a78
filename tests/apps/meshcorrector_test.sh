#!/usr/bin/env bash
# The mesh corrector by hand, over the scripted OpenVR runtime: mesh "a" (a sphere imported
# from a.obj) is picked with the laser and cut by the disc held at the hand; accepted, the
# project lists "a_p" and "a_n" and no "a", also when opened again, and the exported parts are
# a.obj cut by the plane the tool reported (checked here by clipping the file's triangles);
# discarded, "a" stays alone. Merge and delete likewise: "a" and "b" become "a_m"; "b" goes.
# The last frame of the accepted cut shows the parts where a CPU rasteriser of their triangles
# does, and the hidden source nowhere else.
# usage: meshcorrector_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

"$app" generate-sample "$work/series" 40 40 40 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" cut "" 0.002,0.002,0.002 >/dev/null || fail "create-project"
project="$work/projects/cut"
# Two spheres in the volume's middle (it spans 0.08 from its corner), side by side.
$py - "$work" <<'PY' || fail "mesh files"
import math, sys
def sphere(path, cx, r, levels=2):
    t = (1 + 5 ** 0.5) / 2
    v = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
         (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    v = [tuple(c / math.sqrt(sum(x * x for x in p)) for c in p) for p in v]
    f = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2), (10, 7, 6),
         (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7),
         (9, 8, 1)]
    for _ in range(levels):
        mid, g = {}, []
        def m(a, b):
            k = (min(a, b), max(a, b))
            if k not in mid:
                p = [(v[a][i] + v[b][i]) / 2 for i in range(3)]
                n = math.sqrt(sum(c * c for c in p))
                v.append(tuple(c / n for c in p))
                mid[k] = len(v) - 1
            return mid[k]
        for a, b, c in f:
            ab, bc, ca = m(a, b), m(b, c), m(c, a)
            g += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        f = g
    with open(path, "w") as out:
        for p in v:
            out.write("v %.6f %.6f %.6f\n" % (cx[0] + r * p[0], cx[1] + r * p[1], cx[2] + r * p[2]))
        for a, b, c in f:
            out.write("f %d %d %d\n" % (a + 1, b + 1, c + 1))
sphere(sys.argv[1] + "/a.obj", (0.03, 0.04, 0.04), 0.012)
sphere(sys.argv[1] + "/b.obj", (0.055, 0.04, 0.04), 0.008, 1)
PY
cp -r "$project" "$work/bare"
out=$("$app" annotations "$project" import mesh "$work/a.obj" "$work/b.obj" 2>&1) || fail "mesh import: $out"
cp -r "$project" "$work/fresh"
restore() { rm -rf "$project" && cp -r "$work/fresh" "$project"; }

# The placement run also tells where the meshes stand in the room.
qv_place_controllers
grep -q "^Mesh a: .*, shown" "$work/placed.log" || fail "mesh a is not shown: $(grep '^Mesh ' "$work/placed.log")"
$py "$here/menuaim.py" "$work/placed.log" "$work/select.txt" click,right,1,MeshCorrectorTool wait,0.2 || fail "aiming"

# script NAME STEPS...: the tool taken from the toolbar, then the steps into $work/NAME.txt:
# pick:MESH (laser and trigger), cut:MESH@UX,UY,UZ (the disc at its centre, facing U in the
# room), grab:OPTION (the prompt's), radial:SECTOR (2 left, 3 right), wait:SECONDS.
script() {
    local name="$1"
    shift
    $py - "$here" "$work" "$name" "$@" <<'PY' || fail "script $name"
import sys
sys.path.insert(0, sys.argv[1])
from handaim import Hands
from menuaim import Placement
work, name, steps = sys.argv[2], sys.argv[3], sys.argv[4:]
placed = Placement(open(work + "/placed.log").read())
hands = Hands(placed.world)
log = open(work + "/placed.log").read()
boxes = {}
for line in log.splitlines():
    if line.startswith("Mesh ") and "room box" in line:
        v = [float(x) for x in line.split("room box")[1].split()]
        boxes[line.split()[1].rstrip(":")] = v
prompt = {}
try:
    for line in open(work + "/" + name + ".prompts").read().splitlines():
        prompt[line.split('"')[1]] = [float(x) for x in line.split(":")[1].split()]
except OSError:
    pass
def centre(mesh):
    b = boxes[mesh]
    return [(b[i] + b[i + 3]) / 2 for i in range(3)]
lines = open(work + "/select.txt").read().splitlines()
t = float(lines[-1].split()[0]) + 0.1
out = list(lines) + ["%.3f head 0 0.05 0.2" % t]
t += 0.05
for step in steps:
    kind, _, rest = step.partition(":")
    if kind == "pick":  # laser at the mesh from 15 cm in front of it, trigger clicked
        c = centre(rest)
        tip = [c[0], c[1] + 0.05, c[2] + 0.15]
        out += ["%.3f right %s" % (t, hands.aim(tip, c)), "%.3f right press trigger" % (t + 0.1),
                "%.3f right release trigger" % (t + 0.15)]
        t += 0.2
    elif kind == "cut":  # the disc at the mesh's centre, facing along the given room direction
        mesh, _, up = rest.partition("@")
        c = centre(mesh)
        u = [float(x) for x in up.split(",")]
        out += ["%.3f right %s" % (t, hands.hold_up(c, u)), "%.3f right press trigger" % (t + 0.1),
                "%.3f right release trigger" % (t + 0.15)]
        t += 0.4
    elif kind == "grab":  # the prompt's option, by its text, held longer than a grip click (a tool swap)
        at = prompt[rest]
        out += ["%.3f right %s" % (t, hands.pose(at, [0, 0, -1])), "%.3f right press grip" % (t + 0.1),
                "%.3f right release grip" % (t + 0.45)]
        t += 0.6
    elif kind == "radial":  # the radial menu opened where the hand is; moved 10 cm to the left (2) or right (3)
        dx = -0.1 if rest == "2" else 0.1
        out += ["%.3f right pose 0.2 1.2 -0.3 0 0 -1" % t, "%.3f right press pad" % (t + 0.05),
                "%.3f right pose %.3f 1.2 -0.3 0 0 -1" % (t + 0.15, 0.2 + dx), "%.3f right release pad" % (t + 0.25)]
        t += 0.35
    elif kind == "wait":
        t += float(rest)
# At the end the hand points at the floor: its laser crosses no mesh.
out.append("%.3f right pose 0.2 1.0 -0.3 0 -1 0" % (t + 0.1))
open(work + "/" + name + ".txt", "w").write("\n".join(out) + "\n")
PY
}
# run NAME [view options]: the script's run on $project (or $viewed); its prompt positions are
# kept for a following grab.
run() {
    local name="$1"
    shift
    "$app" view "${viewed:-$project}" --menu help --controllers "$work/$name.txt" "$@" >"$work/$name.log" 2>&1 ||
        fail "$name run: $(tail -5 "$work/$name.log")"
    grep -q "^Controller script: all .* steps replayed$" "$work/$name.log" || fail "$name: $(grep 'Controller script' "$work/$name.log")"
    grep '^Prompt option' "$work/$name.log" >"$work/$name.prompts"
}
# The stored meshes as describe-project lists them, sorted: "a_n a_p b ".
meshes() { "$app" describe-project "$project" 2>&1 | grep -E '^  [A-Za-z0-9_]+: [0-9]+ vertices' | sed 's/:.*//' | tr -d ' ' | sort | tr '\n' ' '; }
# The meshes the run's last frame had in its set: "a:hidden a_n:shown ...".
shown() { grep -E '^Mesh [A-Za-z0-9_]+: [0-9]+ triangles' "$work/$1.log" | sed -E 's/^Mesh ([^:]*): [0-9]+ triangles, (shown|hidden).*/\1:\2/' | sort | tr '\n' ' '; }

# ---- split, looked at first: the prompt's place -------------------------------------------------
script split pick:a cut:a@1,0,0
qv_unseen run split
grep -q "Cutting mesh a by the plane through" "$work/split.log" || fail "no cut: $(grep -i 'mesh' "$work/split.log" | tail -8)"
grep -q "^Tools: right MeshCorrectorTool," "$work/split.log" || fail "tool: $(grep '^Tools' "$work/split.log")"
grep -q '^Prompt option 0 "Accept": ' "$work/split.log" || fail "no prompt: $(grep -i 'prompt\|mesh' "$work/split.log" | tail -5)"
[ "$(shown split)" = "a:hidden a_n:shown a_p:shown b:shown " ] || fail "the cut shows: $(shown split)"
[ "$(meshes)" = "a b " ] || fail "an unanswered cut stored: $(meshes)"
# The prompt floats before the head, which every run holds still: its place is known from now on.
cp "$work/split.prompts" "$work/prompt.positions"
for name in discard accept merge delete; do cp "$work/prompt.positions" "$work/$name.prompts"; done

# ---- split discarded: a is back alone --------------------------------------------------------------
script discard pick:a cut:a@1,0,0 grab:Discard
qv_unseen run discard
[ "$(shown discard)" = "a:shown b:shown " ] || fail "after the discard: $(shown discard)"
[ "$(meshes)" = "a b " ] || fail "after the discard, stored: $(meshes)"

# ---- split accepted: a_p and a_n replace a, stored; the export is a.obj cut by the plane --------
script accept pick:a cut:a@1,0,0 grab:Accept wait:0.3
qv_unseen run accept
[ "$(shown accept)" = "a_n:shown a_p:shown b:shown " ] || fail "after the accept: $(shown accept)"
[ "$(meshes)" = "a_n a_p b " ] || fail "after the accept, stored: $(meshes)"
grep -q "^Mesh corrector right: mode 0, 0 selected, 2 new meshes made" "$work/accept.log" ||
    fail "the tool did not return to picking: $(grep '^Mesh corrector' "$work/accept.log")"
plane=$(grep -o "Cutting mesh a by the plane through .*" "$work/accept.log" | head -1)
rm -rf "$work/export" && mkdir -p "$work/export"
out=$("$app" annotations "$project" export mesh "$work/export" 2>&1) || fail "export: $out"
$py - "$work/a.obj" "$work/export/a_p" "$work/export/a_n" "$plane" <<'PY' || fail "the parts are not a.obj cut by the plane"
import re, sys
def read(path):
    v, f = [], []
    for line in open(path):
        w = line.split()
        if w and w[0] == "v": v.append([float(x) for x in w[1:4]])
        if w and w[0] == "f": f.append([int(x) - 1 for x in w[1:4]])
    return v, f
nums = [float(x) for x in re.findall(r"-?\d+(?:\.\d+)?(?:e-?\d+)?", sys.argv[4])]
p, n = nums[0:3], nums[3:6]
side = lambda x: sum((x[i] - p[i]) * n[i] for i in range(3))
def area(tri):
    a, b, c = tri
    u = [b[i] - a[i] for i in range(3)]; w = [c[i] - a[i] for i in range(3)]
    x = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]]
    return sum(c * c for c in x) ** 0.5 / 2
def clip(poly, keep):  # Sutherland-Hodgman against one plane
    out = []
    for i in range(len(poly)):
        a, b = poly[i], poly[(i + 1) % len(poly)]
        da, db = side(a), side(b)
        if keep(da): out.append(a)
        if keep(da) != keep(db):
            t = da / (da - db)
            out.append([a[k] + t * (b[k] - a[k]) for k in range(3)])
    return out
def poly_area(poly):
    return sum(area([poly[0], poly[i], poly[i + 1]]) for i in range(1, len(poly) - 1))
v, f = read(sys.argv[1])
want = {"p": 0.0, "n": 0.0}
for t in f:
    tri = [v[i] for i in t]
    want["p"] += poly_area(clip(tri, lambda d: d > 0))
    want["n"] += poly_area(clip(tri, lambda d: d <= 0))
for key, path in (("p", sys.argv[2]), ("n", sys.argv[3])):
    pv, pf = read(path)
    got = sum(area([pv[i] for i in t]) for t in pf)
    # every vertex on its side (cut vertices on the plane, to the written precision)
    worst = max((-side(x) if key == "p" else side(x)) for x in pv) / sum(c * c for c in n) ** 0.5
    print("part %s: area %.9f, clipped a.obj %.9f, worst side %.2g" % (key, got, want[key], worst))
    assert abs(got - want[key]) < 1e-3 * want[key], (got, want[key])
    assert worst < 2e-6, worst
PY

# Opened again (a screenshot run changes nothing), the parts are shown and a is not.
script reopen wait:0.2
run reopen --screenshot "$work/reopen.png"
[ "$(shown reopen)" = "a_n:shown a_p:shown b:shown " ] || fail "opened again: $(shown reopen)"
# The same frames on a copy without meshes: the pictures differ where the parts and b, rasterised
# here from the export with the printed matrices, cover pixels, and nowhere else.
cp "$work/reopen.txt" "$work/bare.txt"
viewed="$work/bare" run bare --screenshot "$work/bare.png"
$py - "$here" "$work" <<'PY' || fail "the picture does not show the parts where they project"
import sys
sys.path.insert(0, sys.argv[1])
from pngrows import decode
work = sys.argv[2]
w, h, shot = decode(work + "/reopen.png")
w2, h2, bare = decode(work + "/bare.png")
assert (w, h) == (w2, h2)
log = open(work + "/reopen.log").read().splitlines()
matrix = lambda name: [float(v) for v in [l for l in log if l.startswith(name + ":")][0].split(":")[1].split()]
clip, world = matrix("Eye 0 world to clip at the end"), matrix("Mesh set to world")
apply = lambda m, q: [m[r] * q[0] + m[4 + r] * q[1] + m[8 + r] * q[2] + m[12 + r] * q[3] for r in range(4)]
assert "Mirror: eye 0 across the window" in log
def pixel(v):  # the mirror's blit of eye 0 (as handpicture.py maps it)
    c = apply(clip, apply(world, v + [1.0]))
    return ((c[0] / c[3] + 1) / 2 * w, h - h * (c[1] / c[3] + 0.5))
cover = [[False] * w for _ in range(h)]
for name in ("a_p", "a_n", "b"):
    vs, fs = [], []
    for line in open(work + "/export/" + name):
        p = line.split()
        if p and p[0] == "v": vs.append(pixel([float(x) for x in p[1:4]]))
        if p and p[0] == "f": fs.append([int(x) - 1 for x in p[1:4]])
    for f in fs:
        (x0, y0), (x1, y1), (x2, y2) = (vs[i] for i in f)
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if area == 0: continue
        for y in range(max(0, int(min(y0, y1, y2))), min(h, int(max(y0, y1, y2)) + 1)):
            for x in range(max(0, int(min(x0, x1, x2))), min(w, int(max(x0, x1, x2)) + 1)):
                px, py = x + 0.5, y + 0.5
                e0 = ((x1 - x0) * (py - y0) - (y1 - y0) * (px - x0)) / area
                e1 = ((x2 - x1) * (py - y1) - (y2 - y1) * (px - x1)) / area
                e2 = ((x0 - x2) * (py - y2) - (y0 - y2) * (px - x2)) / area
                if e0 >= 0 and e1 >= 0 and e2 >= 0: cover[y][x] = True
def changed(x, y):
    return sum(abs(shot[y][3 * x + k] - bare[y][3 * x + k]) for k in range(3)) > 24
def near(x, y, r, value):
    return any(cover[j][i] == value for j in range(max(0, y - r), min(h, y + r + 1)) for i in range(max(0, x - r), min(w, x + r + 1)))
inside = [(x, y) for y in range(h) for x in range(w) if cover[y][x] and not near(x, y, 1, False)]
outside = [(x, y) for y in range(h) for x in range(w) if not near(x, y, 2, True)]
shown = sum(changed(x, y) for x, y in inside) / max(1, len(inside))
stray = sum(changed(x, y) for x, y in outside)
print("meshes cover %d pixels: %.1f%% of them changed; %d changed pixels away from them" % (len(inside), 100 * shown, stray))
assert len(inside) > 200 and shown > 0.9 and stray < 0.002 * w * h
PY

# ---- merge: a (picked first) and b become a_m, stored in their place --------------------------
restore
script merge radial:3 pick:a pick:b grab:Accept wait:0.3
qv_unseen run merge
[ "$(shown merge)" = "a_m:shown " ] || fail "after the merge: $(shown merge)"
[ "$(meshes)" = "a_m " ] || fail "after the merge, stored: $(meshes)"
grep -q "^  a_m: 204 vertices, 400 triangles" <<<"$("$app" describe-project "$project")" ||
    fail "a_m is not a and b: $("$app" describe-project "$project" | grep a_m)"

# ---- delete: b goes, a stays -----------------------------------------------------------------------
restore
script delete radial:2 pick:b grab:Accept wait:0.3
qv_unseen run delete
[ "$(shown delete)" = "a:shown " ] || fail "after the delete: $(shown delete)"
[ "$(meshes)" = "a " ] || fail "after the delete, stored: $(meshes)"
echo "mesh corrector: split, discard, accept, merge and delete by hand"
