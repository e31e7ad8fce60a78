#!/usr/bin/env bash
# The cut-plane tool by hand, over the scripted OpenVR runtime: a grip click swaps the right
# hand to the cut plane (its tool one step back), the hand points ahead at table height and
# holds the trigger; the plane follows it (the controller's downward axis as normal) and stays
# in the project when the trigger lets go. Opened again, the project has the same plane.
# usage: cutplanetool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project

cat >"$work/cut.txt" <<'SCRIPT'
0 right pose 0.2 1.2 -0.3 0 0 -1
0.3 right press grip
0.5 right release grip
0.8 right pose 0.0 1.0 -0.4 0 0 -1
1.0 right press trigger
1.3 right pose 0.0 1.05 -0.4 0 0 -1
1.6 right release trigger
1.8 right pose 0.0 1.4 -0.4 0 0 -1
SCRIPT
"$app" view "$project" --controllers "$work/cut.txt" >"$work/cut.log" 2>&1 || fail "cut run: $(tail -5 "$work/cut.log")"
grep -q "^Tools: right CutplaneTool," "$work/cut.log" || fail "tool: $(grep '^Tools' "$work/cut.log")"
[ "$(grep -c '^Cut plane: ' "$work/cut.log")" -eq 1 ] || fail "planes: $(grep '^Cut plane' "$work/cut.log")"
plane=$(grep '^Cut plane: ' "$work/cut.log")
# A horizontal hand cuts with a plane whose normal is the volume's vertical axis, up to sign.
/usr/bin/python3 - "$plane" <<'PY' || fail "plane: $plane"
import sys
a, b, c, d = (float(v) for v in sys.argv[1].split()[2:])
n = (a * a + b * b + c * c) ** 0.5
assert abs(n - 1) < 1e-3, n
assert max(abs(a), abs(b), abs(c)) > 0.99, (a, b, c)
PY
# The hand moved after the release: the plane stayed where the trigger let go.
echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
"$app" view "$project" --controllers "$work/still.txt" >"$work/again.log" 2>&1 || fail "reopen run"
[ "$(grep '^Cut plane: ' "$work/again.log")" = "$plane" ] || fail "reopened: $(grep '^Cut plane' "$work/again.log") not $plane"
echo ok
