#!/usr/bin/env bash
# The cut-plane tool in a loopback room (`serve-room`; two engines joined with their own copies
# of the sample project): the scripted hand cuts with a held trigger, and the other engine,
# never touched, holds the same plane in its project.
# usage: cutplaneroom_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_room_begin
# No check reads a picture of this room's engines: their windows are small (a paced script keeps
# the room's wall clock).
qv_nothing_seen

qv_sample_project
qv_room_with_peer "^Room cut planes:"
grep -q "^Room cut planes:$" "$peer" || fail "the other engine did not join with an uncut project: $(tail -5 "$peer")"

# A grip click swaps the right hand to the cut plane; the hand held level cuts.
cat >"$work/cut.txt" <<'SCRIPT'
0 right pose 0.2 1.2 -0.3 0 0 -1
0.3 right press grip
0.5 right release grip
0.8 right pose 0.0 0.1 -0.4 0 0 -1
1.0 right press trigger
1.3 right pose 0.0 0.1 -0.4 0 0 -1
1.6 right release trigger
SCRIPT
"$app" view "$project" --join "127.0.0.1:$udp" --controllers "$work/cut.txt" >"$work/cut.log" 2>&1 ||
    fail "cut run: $(tail -5 "$work/cut.log")"
grep -q "^Tools: right CutplaneTool," "$work/cut.log" || fail "tool: $(grep '^Tools' "$work/cut.log")"
# In the room the script's clock kept to the wall clock, however quick the small window's frames.
clock=$(sed -n 's/^Controller script clock: \([0-9.]*\) s over .*/\1/p' "$work/cut.log")
wall=$(sed -n 's/^Controller script wall time: \([0-9.]*\) s$/\1/p' "$work/cut.log")
$py -c "import sys; c, w = map(float, sys.argv[1:]); sys.exit(0 if c >= 2.0 and w >= c - 1 / 60 else 1)" "$clock" "$wall" ||
    fail "the script ran ahead of the wall clock: clock '$clock' s, wall '$wall' s"
plane=$(grep '^Cut plane: ' "$work/cut.log") || fail "no plane cut"
[ "$(wc -l <<<"$plane")" -eq 1 ] || fail "planes: $plane"

seen=""
for _ in $(seq 600); do
    seen=$(grep '^Room cut planes: ' "$peer" | tail -1)
    [ -n "$seen" ] && break
    sleep 0.1
done
[ -n "$seen" ] || fail "the other engine holds no plane: $(grep -i 'cut' "$peer" | tail -3)"
$py - "$plane" "$seen" <<'PY' || fail "the other engine holds '$seen', the cut was '$plane'"
import sys
cut = [float(v) for v in sys.argv[1].split()[2:6]]
held = [[float(v) for v in p.split()] for p in sys.argv[2].split(":", 1)[1].split(";") if p.strip()]
assert len(held) == 1, held
assert all(abs(a - b) < 1e-3 * max(1.0, abs(a)) for a, b in zip(cut, held[0])), (cut, held)
PY
echo ok
