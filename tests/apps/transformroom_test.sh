#!/usr/bin/env bash
# The transformation tool's surfaces-only mode in a loopback room (`serve-room`; two engines
# joined with their own copies of the sample project and its mesh): the scripted right hand
# switches the mode on its radial menu and carries the mesh with the grip. The mesh set turns
# with the hand while the volume stays where it opened, and the other engine, never touched,
# holds the same set transform. (How exactly a grab follows the hand is the unit tests' part.)
# usage: transformroom_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_room_begin
# No check reads a picture of this room's engines: their windows are small (a paced script keeps
# the room's wall clock).
qv_nothing_seen

qv_sample_project
# A small tetrahedron in the volume.
printf 'v 0.2 0.2 0.2\nv 0.6 0.2 0.2\nv 0.2 0.6 0.2\nv 0.2 0.2 0.5\nf 1 3 2\nf 1 2 4\nf 1 4 3\nf 2 3 4\n' >"$work/tet.obj"
qv_peer_prepare() { "$app" annotations "$1" import mesh "$work/tet.obj" >/dev/null || fail "the other engine's mesh"; }
qv_peer_prepare "$project"

start="0.0 1.0 -0.4 0 0 -1"
end="0.15 1.05 -0.45 0.5 0.2 -1"
qv_room_with_peer "^Room mesh set transform:"
grep -q "^Room mesh set transform: 1.00000 0.00000 0.00000 0.00000 0.00000 1.00000 0.00000 0.00000 0.00000 0.00000 1.00000 0.00000 0.00000 0.00000 0.00000 1.00000$" "$peer" ||
    fail "the other engine's set did not start in place: $(grep '^Room mesh set' "$peer")"
# The head at the data's height; the pad pressed, the hand moved 10 cm right (section 3,
# "Transform Surfaces Only") and the pad released; then the grip carries the mesh.
cat >"$work/grab.txt" <<SCRIPT
0 head 0.3 0.25 0.2
0 right pose 0.2 1.2 -0.3 0 0 -1
0.3 right press pad
0.45 right pose 0.3 1.2 -0.3 0 0 -1
0.6 right release pad
1.0 right pose $start
1.4 right press grip
1.8 right pose 0.1 1.1 -0.5 0.3 0.1 -1
2.2 right pose $end
3.0 right release grip
3.5 right pose $end
SCRIPT
"$app" view "$project" --join "127.0.0.1:$udp" --controllers "$work/grab.txt" >"$work/grab.log" 2>&1 ||
    fail "grab run: $(tail -5 "$work/grab.log")"
grep -q "^Tools: right transformTool," "$work/grab.log" || fail "tool: $(grep '^Tools' "$work/grab.log")"
grep -q "^Haptic pulse: .* 500 us" "$work/grab.log" || fail "the grab did not travel"
final=$(grep '^Mesh set transform at the end:' "$work/grab.log") || fail "no set transform: $(tail -3 "$work/grab.log")"
$py - "$work/grab.log" <<'PY' || fail "the grab did not carry the mesh set alone"
import sys
import numpy as np
def matrix(what):
    for line in open(sys.argv[1]):
        if line.startswith(what + ":"):
            return np.array([float(v) for v in line.split(":")[1].split()]).reshape(4, 4).T
    raise SystemExit(f"no {what}")
moved = matrix("Mesh set transform at the end")
# Turned (the hand turned) and still a rotation: the carry adds no scale or shear.
r = moved[:3, :3]
assert np.abs(r - np.eye(3)).max() > 0.1, moved
assert np.allclose(r @ r.T, np.eye(3), atol=1e-4), r
model = matrix("Project model matrix at the end")
assert np.allclose(model[:3, :3], np.eye(3) * model[0, 0], atol=1e-6) and np.isclose(model[2, 3], 1.2), \
    ("the volume moved", model)
PY

# The other engine takes the set transform from the room.
seen=""
for _ in $(seq 600); do
    seen=$(grep '^Room mesh set transform: ' "$peer" | tail -1)
    $py - "$final" "$seen" <<'PY' 2>/dev/null && break
import sys
want = [float(v) for v in sys.argv[1].split(":")[1].split()]
got = [float(v) for v in sys.argv[2].split(":")[1].split()]
assert len(got) == 16 and all(abs(a - b) < 1e-4 * max(1.0, abs(a)) for a, b in zip(want, got)), (want, got)
PY
    seen="differs: $seen"
    sleep 0.1
done
[[ "$seen" != differs* ]] || fail "the other engine holds '$seen', the mover ended with '$final'"
echo ok
