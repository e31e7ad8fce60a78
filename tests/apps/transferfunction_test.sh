#!/usr/bin/env bash
# The transfer-function editor of `qvistor view PROJECT`, driven with synthetic X input
# (xdotool) over a generated project: Ctrl opens the volume menu, its transfer-function box
# opens the editor over the histogram; a press with a small move on the histogram adds an
# opacity anchor where the pointer is (in the histogram's unit square, within 0.03), a drag
# from it moves it (the same tolerance) and nothing else is added; after each upload the 256
# colours the histogram's program holds equal the function's raster (entry k is raster row
# 254 - k, entry 255 repeats 254, white without colour stops) to the byte; the histogram the
# editor asks for arrives. A plain click adds no anchor. The editor's panel keeps its colours
# after a press. The colour panel's picker reads back the
# colour the picture shows under its cursor. The presets file is
# seeded from the shipped defaults; a presets file that does not parse stays as it was.
# usage: transferfunction_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
source "$here/viewwindow.sh"
cd "$2"  # the working folder holds data.kz
# The raster and table lines would crowd out the rest of a failing run's log.
view_log_skip="^Transfer function raster\|^Transfer function table"
view_test_begin "$1" "$3"

"$app" generate-sample "$work/sample" 32 32 32 >/dev/null || fail "generate-sample"
"$app" create-project "$work/sample/sample_0000.tif" "$work/projects" Tf >/dev/null 2>&1 || fail "create-project"

rect() { grep "^Control $1 " "$log" | tail -1 | awk '{print int($3), int($4), int($5), int($6)}'; }
centre() { grep "^Control $1 " "$log" | tail -1 | awk '{printf "%d %d\n", ($3 + $5) / 2, ($4 + $6) / 2}'; }
# The uploaded table against the raster, and the opacity stops, of the last upload.
check_table() {
    $py - "$log" <<'PY' || fail "the uploaded table differs from the raster"
import sys
lines = open(sys.argv[1]).read().splitlines()
raster = [l.split(": ", 1)[1] for l in lines if l.startswith("Transfer function raster: ")][-1]
table = [l.split(": ", 1)[1] for l in lines if l.startswith("Transfer function table: ")][-1]
state = [l for l in lines if l.startswith("Transfer function: ")][-1]
white = state.startswith("Transfer function: 0 colour")
assert table != "none", "no table in the histogram's program"
rows = [raster[8 * i:8 * i + 8] for i in range(255)]
entries = [table[8 * i:8 * i + 8] for i in range(256)]
for k in range(255):
    want = rows[254 - k]
    if white:
        want = "ffffff" + want[6:]
    assert entries[k] == want, (k, entries[k], want)
assert entries[255] == entries[254]
print("table equals raster (%s)" % state)
PY
}
stops() { grep "^Transfer function: " "$log" | tail -1 | sed 's/.*opacity//'; }
# nudge X Y: a press there, moved by a pixel to the right, let go; waits for the upload.
nudge() {
    local m
    m=$(mark)
    xdotool mousemove --window "$win" "$1" "$2"
    sleep 0.3
    xdotool mousedown --window "$win" 1
    sleep 0.2
    xdotool mousemove --window "$win" $(($1 + 1)) "$2"
    sleep 0.3
    xdotool mouseup --window "$win" 1
    await "$m" "^Transfer function: "
    sleep 0.5
}
# BEFORE AFTER X Y added|moved: the last anchor of AFTER lies at window pixel (X, Y) of the
# histogram (its unit square, within 0.03); "added" has one anchor more than BEFORE.
check_anchor() {
    $py - "$1" "$2" "$(( ($3 - x0) * 10000 / (x1 - x0) ))" "$(( (y1 - $4) * 10000 / (y1 - y0) ))" "$5" <<'PY'
import sys
before = sys.argv[1].split()
after = [tuple(map(float, s.split(","))) for s in sys.argv[2].split()]
u, v = int(sys.argv[3]) / 10000.0, int(sys.argv[4]) / 10000.0
assert len(after) == len(before) + (1 if sys.argv[5] == "added" else 0), (before, after)
p, o = after[-1]
assert abs(p - u) < 0.03 and abs(o - v) < 0.03, (after[-1], u, v)
print("anchor %s at %.3f, %.3f" % (sys.argv[5], p, o))
PY
}

start "$work/projects/Tf"
await 0 "^Open project: Tf"
m=$(mark)
key Control_L
await "$m" "^Menu: 3 open"
await "$m" "^Control TFCheckBox "
sleep 1
m=$(mark)
xdotool mousemove --window "$win" $(centre TFCheckBox)
sleep 0.3
xdotool click --window "$win" 1
await "$m" "^Menu: 5 open"
await "$m" "^Control TransferFunctionHistogram "
await "$m" "^Transfer function table: "
# The project computes the histogram the menu asks for while the menu is on top.
await "$m" "^Transfer function histogram: ready, [1-9][0-9]* bin(s)$" 120
check_table
[ -f "$QVISTOR_HOME"/*/transferFunctionPresets.json ] || ls -R "$QVISTOR_HOME" | grep -q transferFunctionPresets.json ||
    fail "the presets file was not seeded"
before=$(stops)
read -r x0 y0 x1 y1 <<< "$(rect TransferFunctionHistogram)"
# shot: F12, and the path of the picture it wrote.
shot() {
    local m
    m=$(mark)
    key F12
    await "$m" "^Wrote $work/shot-[0-9]*.png"
    tail -n +"$((m + 1))" "$log" | grep -o "^Wrote $work/shot-[0-9]*.png" | head -1 | cut -c7-
}
panel_before=$(shot)
# A press at 30 % across and 40 % up, nudged by a pixel, then let go: one new anchor there.
px=$((x0 + (x1 - x0) * 30 / 100)); py_=$((y1 - (y1 - y0) * 40 / 100))
nudge $px $py_
after=$(stops)
check_anchor "$before" "$after" "$((px + 1))" "$py_" added || fail "the press did not add an anchor where it was: $before -> $after"
check_table
# The editor's panel keeps its colours once the press is over: beside the histogram and above
# it, the picture is as it was before the press (within 3 per component).
panel_after=$(shot)
$py - "$here" "$panel_before" "$panel_after" "$((x0 - 6))" "$(((y0 + y1) / 2))" "$(((x0 + x1) / 2))" "$((y0 - 5))" <<'PY' ||
import sys
sys.path.insert(0, sys.argv[1])
from pngrows import decode
_, _, before = decode(sys.argv[2])
_, _, after = decode(sys.argv[3])
points = [(int(sys.argv[4]), int(sys.argv[5])), (int(sys.argv[6]), int(sys.argv[7]))]
for x, y in points:
    b, a = list(before[y][3 * x:3 * x + 3]), list(after[y][3 * x:3 * x + 3])
    assert all(abs(p - q) <= 3 for p, q in zip(b, a)), ((x, y), b, a)
print("the panel keeps its colours at %s" % points)
PY
    fail "the editor's panel changed colour after the press"
# Drag it to 70 % across and 80 % up in steps: it moves there and no anchor is added.
qx=$((x0 + (x1 - x0) * 70 / 100)); qy=$((y1 - (y1 - y0) * 80 / 100))
m=$(mark)
xdotool mousemove --window "$win" $((px + 1)) $py_
sleep 0.3
xdotool mousedown --window "$win" 1
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove --window "$win" $((px + 1 + (qx - px - 1) * step / 8)) $((py_ + (qy - py_) * step / 8))
    sleep 0.15
done
xdotool mouseup --window "$win" 1
await "$m" "^Transfer function: "
sleep 1
moved=$(stops)
check_anchor "$after" "$moved" "$qx" "$qy" moved || fail "the drag did not move the anchor: $after -> $moved"
check_table
# A plain click (press and release without motion) far from every anchor adds none; a press
# with a small move after it, elsewhere, adds exactly one, so the click was seen before it.
cx=$((x0 + (x1 - x0) * 90 / 100)); cy=$((y1 - (y1 - y0) * 15 / 100))
xdotool mousemove --window "$win" $cx $cy
sleep 0.5
xdotool click --window "$win" 1
sleep 1
rx=$((x0 + (x1 - x0) * 10 / 100)); ry=$((y1 - (y1 - y0) * 60 / 100))
nudge $rx $ry
clicked=$(stops)
check_anchor "$moved" "$clicked" "$((rx + 1))" "$ry" added || fail "a plain click added an anchor: $moved -> $clicked"

# The colour panel: a drag on the picker field picks the colour the picture shows there (the
# picker's cursor, a ring, leaves the pixel under its centre to the field). The field is linear
# across at a fixed height, so the mean of the two pixels the same distance left and right of
# the cursor is the colour under it (within 6 of 255 per component).
m=$(mark)
xdotool mousemove --window "$win" $(centre AddColorButton)
sleep 0.3
xdotool click --window "$win" 1
await "$m" "^Control ColorPicker "
await "$m" "^Control ColorPickerCursor "
read -r f0 g0 f1 g1 <<< "$(rect ColorPicker)"
fx=$((f0 + (f1 - f0) * 35 / 100)); fy=$((g1 - (g1 - g0) * 60 / 100))
m=$(mark)
xdotool mousemove --window "$win" $((fx - 12)) $((fy + 8))
sleep 0.3
xdotool mousedown --window "$win" 1
for step in 1 2 3 4; do
    xdotool mousemove --window "$win" $((fx - 12 + 12 * step / 4)) $((fy + 8 - 8 * step / 4))
    sleep 0.2
done
xdotool mouseup --window "$win" 1
await "$m" "^Transfer function picked: "
sleep 1
picked=$(grep "^Transfer function picked: " "$log" | tail -1 | cut -d' ' -f4-)
read -r c0 d0 c1 d1 <<< "$(rect ColorPickerCursor)"
png=$(shot)
half=$(( (c1 - c0) / 2 + 4 ))
$py - "$here" "$png" "$fx" "$fy" "$half" $picked <<'PY' || fail "the picked colour ($picked) is not what the picture shows"
import sys
sys.path.insert(0, sys.argv[1])
from pngrows import decode
width, height, rows = decode(sys.argv[2])
x, y, half = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
# The menu view holds the picked values encoded for display; the window shows them as they
# are (not encoded again).
picked = [float(v) * 255.0 for v in sys.argv[6:9]]
pixel = lambda px: rows[y][3 * px:3 * px + 3]
left, right = pixel(x - half), pixel(x + half)
shown = [(a + b) / 2.0 for a, b in zip(left, right)]
assert all(abs(p - s) <= 6.0 for p, s in zip(picked, shown)), (picked, shown, list(left), list(right))
# Not the handle's own colour, nor a flat one: red is the field's height, green its width too.
assert abs(picked[0] - picked[1]) > 20, picked
print("picked %s, the picture shows %s" % (["%.0f" % v for v in picked], ["%.0f" % v for v in shown]))
PY
stop

# A presets file that does not parse: the editor opens, the file stays as it was.
presets=$(find "$QVISTOR_HOME" -name transferFunctionPresets.json | head -1)
[ -n "$presets" ] || fail "no presets file"
printf '{"broken":{"colors":[' > "$presets"
start "$work/projects/Tf"
await 0 "^Open project: Tf"
m=$(mark)
key Control_L
await "$m" "^Control TFCheckBox "
sleep 1
m=$(mark)
xdotool mousemove --window "$win" $(centre TFCheckBox)
sleep 0.3
xdotool click --window "$win" 1
await "$m" "Menu: 5 open"
await "$m" "Transfer-function presets file .* refused (not JSON"
stop
[ "$(cat "$presets")" = '{"broken":{"colors":[' ] || fail "the refused presets file was changed"
echo "transfer-function editor: OK"
