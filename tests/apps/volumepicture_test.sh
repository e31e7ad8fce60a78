#!/usr/bin/env bash
# The volume's picture follows the menus of `qvistor view PROJECT`, driven with synthetic X
# input over a project of nested cubes (bytes 40, 80 and 120) made here: with the transfer
# function as the palette, an opacity anchor added and dragged in the transfer-function
# editor, then the volume menu's "Opacity" handle dragged, each change's picture (menus
# closed) is the one a CPU ray-march of the volume (tests/apps/raymarch.py) predicts from the
# printed projection, the render's printed values and the function's stops (baked here, and
# equal to the engine's raster), laid over the
# picture with "Opacity" at 0 (the scene without the volume). Tolerance, where the predicted
# volume shows (2 pixels inside its outline, both pictures smoothed over 3 x 3 pixels): 3 grey
# levels of mean absolute difference and 12 at the 99th percentile; each change moves the
# picture there by more than 12 on average.
# usage: volumepicture_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
source "$here/viewwindow.sh"
cd "$2"  # the working folder holds data.kz
view_log_skip="^Transfer function raster\|^Transfer function table"
view_test_begin "$1" "$3"

$py - "$work" <<'PY' || fail "writing the cubes (scripts/install-deps.sh installs tifffile)"
import os, sys
import numpy, tifffile
work = sys.argv[1]
os.makedirs("%s/cubes" % work)
v = numpy.zeros((32, 32, 32), numpy.uint8)
v[6:26, 6:26, 6:26] = 40
v[10:22, 10:22, 10:22] = 80
v[13:19, 13:19, 13:19] = 120
tifffile.imwrite("%s/cubes/cubes.tif" % work, v)
numpy.save("%s/cubes.npy" % work, v)
PY
"$app" create-project "$work/cubes/cubes.tif" "$work/projects" Cubes >/dev/null 2>&1 || fail "create-project"

rect() { grep "^$1 $2 " "$log" | tail -1 | awk '{print int($3), int($4), int($5), int($6)}'; }
centre() { grep "^$1 $2 " "$log" | tail -1 | awk '{printf "%d %d\n", ($3 + $5) / 2, ($4 + $6) / 2}'; }
click() {
    xdotool mousemove --window "$win" "$1" "$2"
    sleep 0.3
    xdotool click --window "$win" 1
}
# drag_release X0 Y0 X1 Y1: a drag there, let go.
drag_release() {
    drag "$@"
    xdotool mouseup --window "$win" 1
}
open_volume_menu() {
    local m
    m=$(mark)
    key Control_L
    await "$m" "^Menu: 3 open"
    await "$m" "^Slider Opacity "
    sleep 1
}
open_editor() {
    local m
    m=$(mark)
    click $(centre Control TFCheckBox)
    await "$m" "^Menu: 5 open"
    await "$m" "^Control TransferFunctionHistogram "
    await "$m" "^Transfer function raster: "
    sleep 1
}
# close_menus: the menu button until no menu is open.
close_menus() {
    local m
    for _ in 1 2 3; do
        grep "^Menu: " "$log" | tail -1 | grep -q "^Menu: 0 closed" && break
        m=$(mark)
        key Control_L
        await "$m" "^Menu: "
        sleep 0.5
    done
    grep "^Menu: " "$log" | tail -1 | grep -q "^Menu: 0 closed" || fail "the menus did not close: $(grep '^Menu: ' "$log" | tail -1)"
    sleep 2
}
# shot NAME: the window's picture as NAME.png with the render's values and the function's
# stops (NAME.txt) and the projection it was drawn with.
shot() {
    local m png
    m=$(mark)
    key F12
    await "$m" "^Project to clip: "
    png=$(tail -n +"$((m + 1))" "$log" | grep -o "^Wrote $work/shot-[0-9]*.png" | head -1 | cut -c7-)
    [ -n "$png" ] || fail "no screenshot"
    cp "$png" "$work/$1.png"
    {
        grep "^Volume render: " "$log" | tail -1
        grep "^Transfer function: " "$log" | tail -1
        grep "^Transfer function raster: " "$log" | tail -1
        tail -n +"$((m + 1))" "$log" | grep "^Project to clip: " | head -1
        grep "^Volume palette: " "$log" | tail -1
    } >"$work/$1.txt"
}
opacity() { grep "^Volume render: " "$log" | tail -1 | sed -n 's/.*, Opacity \([-0-9.]*\).*/\1/p'; }

: >"$log"
"$app" view --screenshot-key "$work/shot" --print-projection "$work/projects/Cubes" >"$log" 2>&1 &
pid=$!
view_window
await 0 "^Open project: Cubes"
sleep 2

# 1. The plain emission-absorption model (no channel colours, no emission only) through the
# palette, and the transfer function becomes the palette as it is.
open_volume_menu
# The menu shows its layout's colours as written: the save button's face (away from the
# pointer) is the colour variable "Button" (sRGB), within 3 levels.
xdotool mousemove --window "$win" 2 2
sleep 1
shot menu
read -r bx0 by0 bx1 by1 <<< "$(rect Control SaveButton)"
$py - "$here" "$here/../../resources/Menus/_ColorVariables.xml" "$work/menu.png" $((bx0 + 3)) $((by0 + 3)) <<'PY' ||
import sys
import xml.etree.ElementTree as ET
sys.path.insert(0, sys.argv[1])
from pngrows import decode
colours = {c.get("name"): [int(v) for v in c.get("value").split(",")] for c in ET.parse(sys.argv[2]).getroot()}
w, h, rows = decode(sys.argv[3])
x, y = int(sys.argv[4]), int(sys.argv[5])
shown = list(rows[y][3 * x:3 * x + 3])
want = colours["Button"][:3]
assert all(abs(a - b) <= 3 for a, b in zip(shown, want)), ("shown", shown, "layout", want)
print("save button shows %s, the layout's Button %s" % (shown, want))
PY
    fail "the menu's colours are not the layout's"
for option in IMPROVED_EMISSION_MODEL EMISSION COLORRGB; do
    grep "^Volume render: " "$log" | tail -1 | grep -q ", options.* $option\b" || continue
    m=$(mark)
    click $(centre Control "$option")
    await "$m" "^Volume render: "
    await "$m" "^Control $option "
    sleep 1
done
grep "^Volume render: " "$log" | tail -1 | grep -q ", options, " ||
    fail "options still on: $(grep '^Volume render: ' "$log" | tail -1)"
open_editor
close_menus
shot plain

# 2. An opacity anchor added (a press with a small move) at 20 % across and 50 % up, then
# dragged to 60 % across and 30 % up.
open_volume_menu
open_editor
read -r hx0 hy0 hx1 hy1 <<< "$(rect Control TransferFunctionHistogram)"
px=$((hx0 + (hx1 - hx0) * 20 / 100)); py_=$((hy1 - (hy1 - hy0) * 50 / 100))
m=$(mark)
drag_release $px $py_ $((px + 1)) $py_
await "$m" "^Transfer function: "
sleep 1
m=$(mark)
drag_release $((px + 1)) $py_ $((hx0 + (hx1 - hx0) * 60 / 100)) $((hy1 - (hy1 - hy0) * 30 / 100))
await "$m" "^Transfer function: "
sleep 1
close_menus
shot anchor

# 3. The "Opacity" handle dragged from its right end to 40 % of its track.
open_volume_menu
read -r sx0 sy0 sx1 sy1 <<< "$(rect Slider Opacity)"
sy=$(((sy0 + sy1) / 2))
drag_release $((sx1 - 1)) $sy $((sx0 + (sx1 - sx0) * 40 / 100)) $sy
sleep 1
o=$(opacity)
$py -c "import sys; v = float(sys.argv[1]); assert 0.2 < v < 0.6, v" "$o" || fail "the Opacity handle did not move to 40 %: $o"
close_menus
shot opacity

# 4. "Palette colours" shows the colour maps; a row of a coloured one (the first wholly in
# the list whose texels are not grey) is clicked: the volume takes that map's colours.
open_volume_menu
m=$(mark)
click $(centre Control COLORMAP)
await "$m" "^Volume render: .*, options COLORMAP,"
await "$m" "^Palette "
settle "^Palette "
read -r palette px py_ <<< "$($py - "$here" "$here/../../resources/Textures" "$log" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import raymarch
maps = raymarch.colour_maps(sys.argv[2])
lines = open(sys.argv[3]).read().splitlines()
list_rect = [l.split()[2:6] for l in lines if l.startswith("Control LUTList ")][-1]
top, bottom = float(list_rect[1]), float(list_rect[3])
rows = {}
for l in lines:
    words = l.split()
    if words[0] in ("Palette", "Palette+") and len(words) == 6:
        rows[words[1]] = [float(v) for v in words[2:6]]
for name, (x0, y0, x1, y1) in rows.items():
    texels = maps.get(name, (None, None))[1]
    if texels is None or y0 < top or y1 > bottom:
        continue
    if (abs(texels[:, 0] - texels[:, 1]) + abs(texels[:, 1] - texels[:, 2])).max() > 60:
        print(name, int((x0 + x1) / 2), int((y0 + y1) / 2))
        break
PY
)"
[ -n "$palette" ] || fail "no row of a coloured map shows in the palette list: $(grep -c '^Palette' "$log") rows printed"
m=$(mark)
click "$px" "$py_"
await "$m" "^Volume palette: $palette$"
await "$m" "^Palette+ $palette "
close_menus
shot palette

# 5. "Opacity" at 0: the scene without the volume, which the predictions are laid over.
open_volume_menu
read -r sx0 sy0 sx1 sy1 <<< "$(rect Slider Opacity)"
drag_release $((sx0 + (sx1 - sx0) * 40 / 100)) $sy 1 $sy
sleep 1
[ "$(opacity)" = "0.000" ] || fail "the Opacity handle did not reach 0: $(opacity)"
close_menus
shot bare
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=

$py - "$here" "$work" <<'PY' || fail "the pictures are not the predicted ones"
import math, sys
import numpy as np
sys.path.insert(0, sys.argv[1])
import raymarch
work = sys.argv[2]
volume = np.load(work + "/cubes.npy")
maps = raymarch.colour_maps(sys.argv[1] + "/../../resources/Textures")
# Stored values of the log-scaled parameters (the scheme file's logScale) are logarithms.
log_scaled = {"Intensity", "Density"}


def values(name):
    lines = open("%s/%s.txt" % (work, name)).read().splitlines()
    render = lines[0][len("Volume render: "):].split(", ")
    params = {}
    for item in render[2:-1]:
        if item.startswith("options"):
            assert item in ("options", "options COLORMAP"), item
            continue
        words = item.rsplit(" ", 2)
        if len(words) == 3 and words[0] in ("Window", "Threshold"):
            params[words[0]] = (float(words[1]), float(words[2]))
        else:
            key, value = item.rsplit(" ", 1)
            params[key] = math.exp(float(value)) if key in log_scaled else float(value)
    stops = lines[1][len("Transfer function: "):]
    # The table the volume is predicted with is baked here from the stops (the test adds no
    # colour stop); the engine's raster must be the same, to truncation.
    assert stops.startswith("0 colour stop(s), opacity"), stops
    opacity = [tuple(map(float, s.split(","))) for s in stops.split("opacity", 1)[1].split()]
    table = raymarch.bake([], opacity)
    raster = raymarch.table_from_hex(lines[2].split(": ", 1)[1])
    assert np.abs(table - raster).max() <= 1.5, (name, np.abs(table - raster).max())
    matrix = lines[3].split(":")[1].split()
    palette = lines[4][len("Volume palette: "):]
    if palette != "transfer":
        # A colour map chosen from the list: the volume reads its texels (opaque).
        stops, table = maps[palette]
    return params, stops, table, matrix


bare = raymarch.read_picture(work + "/bare.png")
h, w = bare.shape[:2]
pictures = {}
for name in ("plain", "anchor", "opacity", "palette"):
    params, stops, table, matrix = values(name)
    picture = raymarch.read_picture("%s/%s.png" % (work, name))
    colour, alpha, hit = raymarch.march(volume, matrix, w, h, params, table)
    mean, p99, count, predicted = raymarch.compare(picture, bare, colour, alpha)
    pictures[name] = (picture, alpha >= 0.02)
    print("%s: Opacity %.3f, %s; %d pixels of the volume, difference %.2f on average, %.2f at the 99th percentile"
          % (name, params["Opacity"], stops, count, mean, p99))
    assert count > 1000, count
    assert mean <= 3.0 and p99 <= 12.0, (name, mean, p99)
# Each change shows: where the volume shows, the pictures differ by more than the tolerance.
for a, b in (("plain", "anchor"), ("anchor", "opacity"), ("opacity", "palette")):
    shown = pictures[a][1] | pictures[b][1]
    moved = np.abs(pictures[a][0] - pictures[b][0]).mean(axis=2)[shown].mean()
    print("%s -> %s: %.2f on average" % (a, b, moved))
    assert moved > 12.0, (a, b, moved)
PY
echo "volume pictures: OK"
