#!/usr/bin/env bash
# What `qvistor view PROJECT --controllers SCRIPT` shows in its window, grabbed from the X
# server: a three-channel project seen from a step back, the right hand held still (the wrist
# menu hangs on it). Two runs differ only in a click of the left hand on the wrist's channel 2
# box: the second picture loses the channel's colour (blue) and keeps the others. A third run
# opens the help menu with the head lowered to the toolbar and the left hand on the toolbar's
# panel: the first tool button stands where the layout puts it on the band, and the laser dot
# where the ray meets it (menuwindow.py projects both with the eye's printed matrix; the dot
# within 3 pixels).
# usage: controllerswindow_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
app="$1"
cd "$2"  # the working folder holds data.kz
work="$3"
rm -rf "$work"
mkdir -p "$work"
py=/usr/bin/python3
fail() { echo "FAILED: $*"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null; exit 1; }
command -v xdotool >/dev/null || fail "xdotool is not installed (scripts/install-deps.sh)"
[ -n "${DISPLAY:-}" ] || fail "no X display (run under xvfb-run)"

$py "$here/writeseries.py" channels "$work/rgb" || fail "writing the three-channel series (tifffile)"
"$app" create-project "$work/rgb/plane_00.tif" "$work/projects" rgb >/dev/null || fail "create-project"
project="$work/projects/rgb"

echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
"$app" view "$project" --controllers "$work/still.txt" >"$work/placed.log" 2>&1 || fail "placement run"
grep -q "^View 3: .*, shown$" "$work/placed.log" || fail "no wrist menu: $(grep "^View 3" "$work/placed.log")"

# The head stands back from the volume (a metre's cube at the tracking point 1.22 0 0),
# looking at it; the right hand is held still, the left one aims at the wrist's channel 2
# box and clicks it, or only aims.
$py "$here/menuaim.py" "$work/placed.log" "$work/on.txt" wrist,0.2,1.2,-0.3 aim,left,3,Checkbox2 wait,0.6 ||
    fail "aiming"
$py "$here/menuaim.py" "$work/placed.log" "$work/off.txt" wrist,0.2,1.2,-0.3 click,left,3,Checkbox2 ||
    fail "aiming"
for script in on off; do
    { echo "0.05 head 1.22 0 2.0"; cat "$work/$script.txt"
      # A last still pose: the replay's end is printed once the hands have rested a while.
      echo "$(awk 'END { print $1 + 1.0 }' "$work/$script.txt") right pose 0.2 1.2 -0.3 0 0 -1"; } >"$work/$script.tmp"
    mv "$work/$script.tmp" "$work/$script.txt"
done

# Runs a script and grabs the window once it is replayed; the window is closed then.
grab() {
    "$app" view "$project" --controllers "$work/$1.txt" --frames 100000 "${@:2}" >"$work/$1.log" 2>&1 &
    pid=$!
    win=""
    for _ in $(seq 3000); do
        win=$(xsearch --all --pid "$pid" --onlyvisible --name '^Qvistor$' | head -1)
        [ -n "$win" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the view ended early: $(tail -3 "$work/$1.log")"
        sleep 0.1
    done
    [ -n "$win" ] || fail "no window"
    for _ in $(seq 3000); do
        grep -q "^Controller script: all .* steps replayed$" "$work/$1.log" && break
        kill -0 "$pid" 2>/dev/null || fail "the view ended before the replay did"
        sleep 0.1
    done
    grep -q "^Controller script: all .* steps replayed$" "$work/$1.log" || fail "the replay did not end"
    $py "$here/xgrab.py" "$win" "$work/$1.png" || fail "grabbing the window"
    $py "$here/xwindow.py" close "$win"
    wait "$pid" || fail "the view of $1 ended with $?"
    pid=""
}
grab on
grab off
"$app" view "$project" --menu help --controllers "$work/still.txt" >"$work/menuplaced.log" 2>&1 || fail "menu placement run"
dot="-4.0 -0.5"
$py "$here/menuaim.py" "$work/menuplaced.log" "$work/toolbar.txt" "aimat,left,1,${dot/ /,}" wait,1.0 || fail "aiming"
{ echo "0 right pose 0.2 1.2 -0.3 0 0 -1"; echo "0.05 head 0 1.2 0.3"; tail -n +1 "$work/toolbar.txt"
  echo "$(awk 'END { print $1 + 1.0 }' "$work/toolbar.txt") right pose 0.2 1.2 -0.3 0 0 -1"; } >"$work/toolbar.tmp"
mv "$work/toolbar.tmp" "$work/toolbar.txt"
grab toolbar --menu help
$py "$here/menuwindow.py" "$work/toolbar.log" "$work/toolbar.png" button 1 CountingTool || fail "the button"
$py "$here/menuwindow.py" "$work/toolbar.log" "$work/toolbar.png" cursor 1 $dot || fail "the laser dot"

grep -q "Wrist menu: channel 2 off" "$work/off.log" || fail "channel 2 stayed on"
grep -q "Wrist menu: channel" "$work/on.log" && fail "the run without a click changed a channel"

$py "$here/menuwindow.py" "$work/on.png" "$work/off.png" channel 0,0,1 || fail "the picture kept channel 2"
echo ok
