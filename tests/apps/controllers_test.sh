#!/usr/bin/env bash
# qvistor view PROJECT --controllers SCRIPT: the scripted OpenVR runtime replays both hands.
# A first run prints where the display and its controls stand; a script generated from that
# (menuaim.py computes the band points itself) aims the right hand at the Counting tool's
# button on the toolbar and clicks, clicks its panel's automated tab in the tool menu (the tool's
# handler hears it), opens the tool's radial menu with the touch pad and picks "Hide Points"
# (up) in it, and grabs the display's handle with the left hand: the display moves by
# the hand's move. A three-channel project shows three wrist boxes (view 3, 131 x 50);
# unchecking channel 2 there switches it off. A bad script line stops the replay with its
# number and the engine runs on; the script's clock steps as QVISTOR_CONTROLLER_STEP says or follows
# the wall clock; a missing script, a FIFO or a folder is refused before any
# window opens.
# usage: controllers_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_nothing_seen

qv_sample_project

qv_place_controllers
grep -q "^OpenVR: entered$" "$work/placed.log" || fail "not in the headset state: $(grep OpenVR "$work/placed.log")"
grep -q "^View 3: .*, hidden$" "$work/placed.log" || fail "one channel shows a wrist menu"
[ "$(grep -c '^Control 1 ' "$work/placed.log")" -eq 25 ] || fail "not 25 tool buttons"
# Where the placement run put something, against a tracking-space point: a printed matrix's
# translation within a tolerance of the point mapped by the printed tracking-to-world matrix.
placed_at() {
    $py - "$work/placed.log" "$@" <<'PY'
import sys
text = open(sys.argv[1]).read().splitlines()
prefix, point, tolerance = sys.argv[2], [float(v) for v in sys.argv[3:6]] + [1.0], float(sys.argv[6])
def matrix(name):
    values = [float(v) for v in [l for l in text if l.startswith(name + ":")][0].split(":")[1].split()]
    return [values[4 * c:4 * c + 4] for c in range(4)]
world = matrix("Tracking to world")
want = [sum(world[c][r] * point[c] for c in range(4)) for r in range(3)]
got = matrix(prefix)[3][:3]
assert all(abs(g - w) < tolerance for g, w in zip(got, want)), (got, want)
PY
}
# The display stands at the head (the scripted headset rests at 1.6 m), not at the floor, from
# the first frame in the headset on; within half the eyes' spacing, as it is placed from an eye.
placed_at "Display transform" 0 1.6 0 0.05 || fail "the display is not placed at the head"
# The watch is worn on the primary wrist hand (the right one by default), held at 0.2 1.2 -0.3;
# a headset of unknown make puts it at the wrist itself.
placed_at "Wristwatch at the end" 0.2 1.2 -0.3 0.001 || fail "the watch is not on the right wrist"

$py "$here/menuaim.py" "$work/placed.log" "$work/tools.txt" click,right,1,CountingTool wait,0.3 \
    click,right,2,UserContentRight,0.5,0.06 radial,right,0,0,0.1 grab,left,0.3,0,0.1 || fail "aiming"
"$app" view "$project" --menu help --controllers "$work/tools.txt" >"$work/tools.log" 2>&1 ||
    fail "tools run: $(tail -5 "$work/tools.log")"
grep -q "^Controller script: all 13 steps replayed$" "$work/tools.log" || fail "replay: $(grep 'Controller script' "$work/tools.log")"
# Each hand starts with the transformation tool (the cut plane one step back); the left hand's
# grab held the grip too long to swap tools.
grep -q "^Tools: right CountingTool, left transformTool$" "$work/tools.log" || fail "tool: $(grep '^Tools' "$work/tools.log")"
grep -q "Tool CountingTool (right hand) menu event: automatedTab" "$work/tools.log" ||
    fail "the tool's menu heard nothing"
# The touch pad opened the counting tool's radial menu; up and release hid the points.
grep -q "^Counting points: hidden$" "$work/tools.log" || fail "radial menu: $(grep '^Counting points' "$work/tools.log")"
$py - "$work/tools.log" <<'PY' || fail "the handle did not carry the display"
import sys
text = open(sys.argv[1]).read().splitlines()
start = [l for l in text if l.startswith("Display transform:")][0].split()[2:]
end = [l for l in text if l.startswith("Display transform at the end:")][0].split()[5:]
moved = [float(end[12 + i]) - float(start[12 + i]) for i in range(3)]
assert all(abs(m - e) < 1e-3 for m, e in zip(moved, (0.3, 0.0, 0.1))), moved
# The bands turned with nothing: only the position changed.
assert all(abs(float(a) - float(b)) < 1e-4 for a, b in zip(start[:12], end[:12])), (start, end)
PY

# A grip click of 0.2 s swaps the right hand back to its previous tool with a 200 us pulse; one
# of 0.3 s does not. The frames step by the script's clock, so the lengths are exact.
cat >"$work/grip.txt" <<'EOF'
0 right pose 0.2 1.2 -0.3 0 0 -1
0 left pose -0.2 1.2 -0.3 0 0 -1
0.5 right press grip
0.7 right release grip
1.0 left press grip
1.3 left release grip
EOF
"$app" view "$project" --controllers "$work/grip.txt" >"$work/grip.log" 2>&1 || fail "grip run: $(tail -5 "$work/grip.log")"
grep -q "^Tools: right CutplaneTool, left transformTool$" "$work/grip.log" || fail "grip: $(grep '^Tools' "$work/grip.log")"
grep -q "^Previous tools: right transformTool, left CutplaneTool$" "$work/grip.log" || fail "previous: $(grep '^Previous' "$work/grip.log")"
[ "$(grep -c '^Haptic pulse: device [0-9]* axis 0 200 us$' "$work/grip.log")" -eq 1 ] ||
    fail "pulses: $(grep '^Haptic' "$work/grip.log")"

# Three channels: three wrist boxes on a 131 x 50 view; the left hand unchecks channel 2.
$py "$here/writeseries.py" channels "$work/rgb" || fail "writing the three-channel series (tifffile)"
"$app" create-project "$work/rgb/plane_00.tif" "$work/projects" rgb >/dev/null || fail "create-project rgb"
echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
"$app" view "$work/projects/rgb" --menu help --controllers "$work/still.txt" >"$work/rgbplaced.log" 2>&1 ||
    fail "rgb placement run"
grep -q "^View 3: .*target 131 x 50, shown$" "$work/rgbplaced.log" || fail "wrist: $(grep '^View 3' "$work/rgbplaced.log")"
[ "$(grep -c '^Control 3 Checkbox' "$work/rgbplaced.log")" -eq 3 ] || fail "not three wrist boxes"
$py "$here/menuaim.py" "$work/rgbplaced.log" "$work/wrist.txt" wrist,0.2,1.2,-0.3 click,left,3,Checkbox2 ||
    fail "aiming at the wrist"
"$app" view "$work/projects/rgb" --menu help --controllers "$work/wrist.txt" >"$work/wrist.log" 2>&1 || fail "wrist run"
grep -q "Wrist menu: channel 2 off" "$work/wrist.log" || fail "channel 2 stayed on"
grep -q "Wrist menu: channel [01]" "$work/wrist.log" && fail "another channel changed"

# A bad line stops the replay with its number; the frames go on.
printf '0 right pose 0 1 0 0 0 -1\n0.01 right press trigger\n0.02 right pose 0 1 0 0 0 0\n0.03 right release trigger\n' \
    >"$work/bad.txt"
"$app" view "$project" --menu help --controllers "$work/bad.txt" --frames 40 >"$work/bad.log" 2>&1 || fail "bad script run"
grep -q "^Controller script line 3: a pose points nowhere" "$work/bad.log" || fail "message: $(grep 'script' "$work/bad.log")"
grep -q "^Ran 40 frames$" "$work/bad.log" || fail "the engine stopped"

# The script's clock: a fixed step replays two seconds of script in frames of that step (its
# half-second tail included) however long they take; "wall" and "0" follow the wall clock, which
# cannot run ahead of the run's own time; a step out of range is refused and the sixtieth kept.
printf '0 right pose 0.2 1.2 -0.3 0 0 -1\n2 right pose 0.2 1.2 -0.2 0 0 -1\n' >"$work/late.txt"
for case in "0.1|0.1 s" "wall|wall clock" "0|wall clock" "0.5|0.0166666667 s"; do
    step="${case%%|*}" said="${case#*|}"
    started=$(date +%s.%N)
    QVISTOR_CONTROLLER_STEP="$step" "$app" view "$project" --menu help --controllers "$work/late.txt" \
        >"$work/step.log" 2>&1 || fail "step $step run: $(tail -5 "$work/step.log")"
    took=$($py -c "import sys; print(float(sys.argv[2]) - float(sys.argv[1]))" "$started" "$(date +%s.%N)")
    grep -q "^Controller script: all 2 steps replayed$" "$work/step.log" || fail "step $step: not every step replayed"
    clock=$(sed -n 's/^Controller script clock: \(.*\)$/\1/p' "$work/step.log")
    case "$step" in
    0.1) [ "$clock" = "2.400 s over 25 frames" ] || fail "step 0.1: clock $clock" ;;
    0.5)
        grep -q "QVISTOR_CONTROLLER_STEP \"0.5\" is no step from 0.001 to 0.1 seconds" "$work/step.log" ||
            fail "step 0.5 was not refused"
        [ "$clock" = "2.483 s over 150 frames" ] || fail "step 0.5 kept no sixtieth: clock $clock" ;;
    *)
        $py - "$clock" "$took" <<'PY' || fail "step $step: clock $clock over a run of $took s"
import sys
seconds = float(sys.argv[1].split()[0])
assert 2.5 <= seconds <= float(sys.argv[2]), sys.argv[1:]
PY
        ;;
    esac
    [ -z "$said" ] || grep -q "^Controller script step: $said$" "$work/step.log" || fail "step $step: $(grep step "$work/step.log")"
done

# No script, or one that is no regular file: refused before a window opens, at once (a FIFO
# without a writer held the start, and a stop signal did not end the wait).
mkfifo "$work/fifo.txt" && mkdir "$work/folder.txt" || fail "making the FIFO and the folder"
for script in "absent.txt:No such file" "fifo.txt:not a regular file" "folder.txt:not a regular file"; do
    err=$(timeout -k 2 20 "$app" view "$project" --controllers "$work/${script%%:*}" 2>&1 >/dev/null) &&
        fail "${script%%:*} was replayed"
    grep -q "cannot read the controller script $work/${script%%:*} (${script#*:}" <<<"$err" || fail "${script%%:*}: $err"
done
echo ok
