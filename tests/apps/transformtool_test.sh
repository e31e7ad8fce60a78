#!/usr/bin/env bash
# The transformation tool by hand, over the scripted OpenVR runtime: the right hand (which
# starts with the tool) grips the data, moves and turns, and lets go; the project's model
# matrix ends as the hand's motion applied to where it was (the hand's frames read from runs
# that only hold the hand at the two poses), the picture is drawn with that matrix, the data
# stays when the free hand moves on, and the grab's travel is felt in haptic pulses.
# usage: transformtool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project
# The scale bar stands beside the box and moves with it: the pictures compare the data alone.
qv_bool_setting scaleBar False

start="0.0 1.0 -0.4 0 0 -1"
end="0.15 1.05 -0.45 0.5 0.2 -1"
run() {  # name script-lines...
  local name="$1"; shift
  # The head at the data's height, looking ahead at it.
  printf '%s\n' "0 head 0.3 0.25 0.2" "$@" >"$work/$name.txt"
  "$app" view "$project" --controllers "$work/$name.txt" "${extra[@]}" >"$work/$name.log" 2>&1 ||
    fail "$name run: $(tail -5 "$work/$name.log")"
  grep -q "^Tools: right transformTool," "$work/$name.log" || fail "$name tool: $(grep '^Tools' "$work/$name.log")"
}
away="0.3 1.3 -0.2 0 0 -1"
extra=()
qv_unseen run before "0 right pose $start" "1.0 right pose $start"
qv_unseen run after "0 right pose $end" "1.0 right pose $end"
extra=(--print-projection --screenshot "$work/still.png")
run still "0 right pose $start" "2.4 right pose $away" "3.0 right pose $away"
extra=(--print-projection --screenshot "$work/grab.png")
run grab "0 right pose $start" "0.4 right press grip" "0.8 right pose 0.1 1.1 -0.5 0.3 0.1 -1" \
  "1.2 right pose $end" "2.0 right release grip" "2.4 right pose $away" "3.0 right pose $away"
[ -s "$work/grab.png" ] && [ -s "$work/still.png" ] || fail "no screenshot"
grep -q "^Haptic pulse: .* 500 us" "$work/grab.log" || fail "no travel pulse: $(grep '^Haptic' "$work/grab.log" | head -3)"

/usr/bin/python3 - "$work" <<'PY' || fail "the grab did not carry the project"
import sys
import numpy as np
work = sys.argv[1]
def matrix(log, what):
    for line in open(f"{work}/{log}.log"):
        if line.startswith(what + ":"):
            return np.array([float(v) for v in line.split(":")[1].split()]).reshape(4, 4).T
    raise SystemExit(f"{log}: no {what}")
m0 = matrix("before", "Project model matrix at the end")
a = matrix("before", "Right hand frame at the end")
b = matrix("after", "Right hand frame at the end")
m1 = matrix("grab", "Project model matrix at the end")
expected = b @ np.linalg.inv(a) @ m0
assert not np.allclose(m1, m0, atol=1e-3), "the project did not move"
err = np.abs(m1 - expected).max()
assert err < 1e-3 * max(1.0, np.abs(expected).max()), (err, m1, expected)
# The picture is drawn with the expected matrix: the printed projection maps the box's corners
# within 2 pixels of where the expected model matrix puts them. Between the picture without the
# grab and the one after it (the hand at the same place) only the data moved: every changed
# pixel lies within 2 pixels of the box's outline before or after, and the box after it holds
# changed pixels.
import subprocess
world_to_clip = matrix("grab", "World to clip")
project_to_clip = matrix("grab", "Project to clip")
def rgb(name):
    w, h = (int(v) for v in subprocess.check_output(["identify", "-format", "%w %h", f"{work}/{name}.png"]).split())
    raw = subprocess.check_output(["convert", f"{work}/{name}.png", "-depth", "8", "rgb:-"])
    return np.frombuffer(raw, np.uint8).reshape(h, w, 3).astype(int)
still, grab = rgb("still"), rgb("grab")
h, w = grab.shape[:2]
for line in open(f"{work}/grab.log"):
    if line.startswith("Project box:"):
        box = [float(v) for v in line.split(":")[1].split()]
corners = np.array([[x, y, z, 1.0] for x in (box[0], box[3]) for y in (box[1], box[4]) for z in (box[2], box[5])])
def pixels(m):
    c = corners @ m.T
    # The window mirrors eye 0 across its width and the eye's middle half across its height.
    return np.stack([(c[:, 0] / c[:, 3] + 1) * w / 2, (0.5 - c[:, 1] / c[:, 3]) * h], axis=1)
assert np.abs(pixels(project_to_clip) - pixels(world_to_clip @ expected)).max() <= 2.0
def inside(p):  # rows, columns within the corners' bounding rectangle grown by 2 pixels
    lo, hi = p.min(axis=0) - 2, p.max(axis=0) + 2
    ys, xs = np.mgrid[0:h, 0:w]
    return (xs >= lo[0]) & (xs <= hi[0]) & (ys >= lo[1]) & (ys <= hi[1])
changed = np.abs(grab - still).max(axis=2) > 24
after, before = inside(pixels(world_to_clip @ expected)), inside(pixels(world_to_clip @ m0))
assert changed.sum() > 50, changed.sum()
outside = changed & ~(after | before)
assert outside.sum() == 0, (outside.sum(), np.argwhere(outside)[:5])
assert (changed & after).sum() > 50, (changed & after).sum()
print("grab error", err, "changed pixels", int(changed.sum()))
PY
echo ok
