#!/usr/bin/env bash
# qvistor-chost room --display: a C host puts a two-colour picture on the engine's meeting-room
# screen through the room exports, lays out six chairs at the conference table and reads them
# back, builds and deletes a room of its own, and sees each bad argument refused; the rendered
# frame shows the picture on the screen, in the picture's own order (swapped with --swap).
# Usage: chostroomdisplay_test.sh QVISTOR-CHOST WORK ARCHIVE_FOLDER
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
chost="$(realpath "$1")"
work="$2"
cd "$3"  # the working folder holds the engine's data.kz
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
fail() { echo "FAILED: $*"; exit 1; }
red=230,30,30
blue=30,30,230

for run in plain swap; do
  flag=()
  [ "$run" = swap ] && flag=(--swap)
  "$chost" room --display "$work/$run.png" "${flag[@]}" >"$work/$run.out" 2>&1
  status=$?
  grep -v "^[IW]:" "$work/$run.out"
  [ "$status" -eq 0 ] || fail "qvistor-chost room --display $run: exit $status"
  grep -q FAILED "$work/$run.out" && fail "a check of the $run run failed"
  if [ "$run" = plain ]; then
    /usr/bin/python3 "$here/roomscreen.py" "$work/$run.png" "$red" "$blue" || fail "the screen in the plain frame"
  else
    /usr/bin/python3 "$here/roomscreen.py" "$work/$run.png" "$blue" "$red" || fail "the screen in the swapped frame"
  fi
done

out="$work/plain.out"
grep -qx "chairs: 6 of 6, table mode 1" "$out" || fail "the chairs read back"
[ "$(grep -c '^chair [0-5]: at ' "$out")" -eq 6 ] || fail "six chair positions"
grep -qx "chair 0: at (-2.00, -1.00, 0.00)" "$out" || fail "the first chair beside the table"
grep -qx "own room: furniture loaded, picture shown" "$out" || fail "a room of the host's own"
grep -qx "own room: offscreen capture reported 1 time(s), -100" "$out" || fail "the short offscreen capture reports -100"
for refused in "DisplayRaster(room, null): Attempt to dereference null Raster" \
               "SetChairCount(room, -1): a room has 0 to 12 chairs, not -1" \
               "DisplayRaster(room, 5000 x 1): a 5000 x 1 picture is larger than the screen takes (4096 a side)" \
               "GetChairCount(null): Attempt to dereference null RoomManager"; do
  grep -qxF "refused: $refused" "$out" || fail "not refused: $refused"
done
"$chost" room --display "$work/x.jpg" >/dev/null 2>&1
[ $? -eq 2 ] || fail "a picture name without .png must be refused with 2"
echo "chost room display: OK"
