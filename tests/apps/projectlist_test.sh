#!/usr/bin/env bash
# The project list of `qvistor view`, driven with synthetic X input (xdotool) over a generated
# library: folders Lab and Lab\2020, 20 projects (one of three time frames), each with a PNG
# thumbnail made by ImageMagick (four coloured quadrants), and two entries whose files are
# gone. Ctrl shows the list; every thumbnail on screen shows its quadrants where the card's
# laid-out rectangle puts the decoded picture (sampled at the quadrants' centres, within 40 per
# channel); clicks open a folder, go back, sort, switch the view (saved in the configuration)
# and jump to a letter; a clicked project opens. A second run opens two projects as the open
# and the attached one; a third steps the three-frame project with period and comma.
# usage: projectlist_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
source "$here/viewwindow.sh"
cd "$2"  # the working folder holds data.kz
view_test_begin "$1" "$3"
convert -version 2>/dev/null | grep -q ImageMagick || fail "ImageMagick is not installed (scripts/install-deps.sh)"
mkdir -p "$QVISTOR_HOME/ProgramData/Qvistor"

# One-frame projects from one series; the three-frame one from three files, one time point each.
"$app" generate-sample "$work/series" 16 16 4 >/dev/null || fail "generate-sample"
$py - "$work/time" <<'PY' || fail "time series"
import os, struct, sys
os.makedirs(sys.argv[1])
def write(path, level, w=16, h=16, pages=4):
    out = bytearray(b"II*\x00" + struct.pack("<I", 0))
    offsets = []
    for p in range(pages):
        data_at = len(out)
        out += bytes([level]) * (w * h)
        offsets.append(len(out))
        tags = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, 8), (259, 3, 1, 1), (262, 3, 1, 1),
                (273, 4, 1, data_at), (277, 3, 1, 1), (278, 4, 1, h), (279, 4, 1, w * h)]
        out += struct.pack("<H", len(tags))
        for tag, kind, count, value in tags:
            out += struct.pack("<HHI", tag, kind, count) + (struct.pack("<H", value) + b"\0\0" if kind == 3 else struct.pack("<I", value))
        out += struct.pack("<I", 0)
    struct.pack_into("<I", out, 4, offsets[0])
    for a, b in zip(offsets, offsets[1:]):
        struct.pack_into("<I", out, a + 2 + 12 * 9, b)
    open(path, "wb").write(out)
for t in range(3):
    write("%s/time_%04d.tif" % (sys.argv[1], t), 60 + 60 * t)
PY
top=(3D-Sample Aster Birch Cedar Dahlia Elm Fern Ginkgo Hazel Iris Juniper Maple Oak Poppy Rowan Time)
lab=(LabOne LabTwo)
deep=(DeepOne DeepTwo)
for name in "${top[@]}" "${lab[@]}" "${deep[@]}"; do
    source="$work/series/sample_0000.tif"
    [ "$name" = Time ] && source="$work/time/time_0000.tif"
    "$app" create-project "$source" "$work/projects" "$name" >/dev/null 2>&1 || fail "create-project $name"
done
grep -qi "frames\?: *3\|3 frames\|time points: 3" <<<"$("$app" describe-project "$work/projects/Time")" ||
    echo "note: describe-project does not name the frames: $("$app" describe-project "$work/projects/Time" | head -5)"
convert -size 16x16 xc:red xc:lime +append \( -size 16x16 xc:blue xc:yellow +append \) -append "$work/thumb.png" ||
    fail "convert"
thumb=$(base64 -w0 "$work/thumb.png")
$py - "$QVISTOR_HOME/ProgramData/Qvistor/QvistorProjectsLibrary.json" "$work/projects" "$thumb" \
    "${top[*]}" "${lab[*]}" "${deep[*]}" <<'PY' || fail "library"
import json, sys
index, projects, thumb = sys.argv[1:4]
groups = [(sys.argv[4].split(), ""), (sys.argv[5].split(), "Lab"), (sys.argv[6].split(), "Lab\\2020"),
          (["Gone1", "Gone2"], "")]
entries = {}
for names, folder in groups:
    for name in names:
        entries[name] = {"name": name, "path": "%s/%s/%s.qvg" % (projects, name, name), "displayPath": folder,
                         "thumbnail": thumb, "type": "Dense"}
json.dump({"Folders": ["Lab", "Lab\\2020"], "Projects": entries}, open(index, "w"), indent=1)
PY

# rect KIND NAME: the centre of the last printed rectangle of that control or card.
centre() {
    grep "^$1 $2 " "$log" | tail -1 | awk '{printf "%d %d\n", ($3 + $5) / 2, ($4 + $6) / 2}'
}
click() {  # KIND NAME
    local at
    at=$(centre "$1" "$2")
    [ -n "$at" ] || fail "no $1 $2 in the output"
    xdotool mousemove --window "$win" $at
    sleep 0.3
    xdotool click --window "$win" 1
}

# 1. Ctrl shows the list: the top level's folder (Lab) and 16 projects; the missing ones are
#    not listed.
start
m=$(mark)
key Control_L
await "$m" "^Menu: 1 open, 2 state(s)$"
await "$m" "^Project list: folder '', 17 cards, A-Z, list 1 column(s)$"
await "$m" "^Thumbnails shown: 16$"
grep -q "^Card Gone" "$log" && fail "a project whose file is gone is listed"
sleep 1
m=$(mark)
key F12
await "$m" "^Wrote $work/shot-0.png"
QV_TEST_DIR="$here" $py - "$work/shot-0.png" "$log" <<'PY' || fail "thumbnails on screen"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, rows = decode(sys.argv[1])
lines = open(sys.argv[2]).read().splitlines()
scroll = [l for l in lines if l.startswith("Control ScrollList ")][-1].split()[2:6]
sx0, sy0, sx1, sy1 = map(float, scroll)
# The decoded picture, placed by the CPU: quadrant (i, j) of the thumbnail's rectangle.
colours = {(0, 0): (255, 0, 0), (1, 0): (0, 255, 0), (0, 1): (0, 0, 255), (1, 1): (255, 255, 0)}
checked = 0
for line in lines:
    if not line.startswith("Thumbnail "):
        continue
    name, x0, y0, x1, y1 = line.split()[1], *map(float, line.split()[2:6])
    if name in ("Lab",) or y0 < sy0 or y1 > sy1 or x1 > w or y1 > h:
        continue  # a folder's placeholder, or out of the list's window
    for (i, j), want in colours.items():
        x = int(x0 + (x1 - x0) * (0.25 + 0.5 * i))
        y = int(y0 + (y1 - y0) * (0.25 + 0.5 * j))
        got = tuple(rows[y][3 * x:3 * x + 3])
        assert all(abs(a - b) <= 40 for a, b in zip(got, want)), (name, i, j, x, y, got, want)
    checked += 1
assert checked >= 2, "fewer than two thumbnails on screen: %d" % checked
print("thumbnails checked: %d" % checked)
PY

# 2. A folder, back, sorting, the view (saved), a letter.
m=$(mark)
click Card Lab
await "$m" "^Project list: folder 'Lab', 3 cards"
m=$(mark)
click Control BackButton
await "$m" "^Project list: folder '', 17 cards, A-Z"
m=$(mark)
click Control SortButton
await "$m" "^Project list: folder '', 17 cards, Z-A"
m=$(mark)
click Control SortButton
await "$m" "^Project list: folder '', 17 cards, A-Z"
m=$(mark)
click Control ButtonIconCheckBox
await "$m" "^Project list: folder '', 17 cards, A-Z, grid"
grep -q 'name="useProjectGridView" value="True"' "$QVISTOR_HOME/LocalAppData/Qvistor/config.xml" ||
    fail "the grid view was not saved"
m=$(mark)
click Control ButtonIconCheckBox
await "$m" "^Project list: folder '', 17 cards, A-Z, list"
m=$(mark)
click Letter T
await "$m" "^Letter lit: T$"
# The jump overshoots the list's end and springs back: the card is clicked where it comes to rest.
settle "^Card Time "
m=$(mark)
click Card Time
await "$m" "^Open project: Time, frame 1 of 3$"
await "$m" "^Menu: 0 closed, 3 state(s)$"

# 3. Comma and period step the three frames.
m=$(mark)
key period
await "$m" "^Open project: Time, frame 2 of 3$"
m=$(mark)
key period
await "$m" "^Open project: Time, frame 3 of 3$"
m=$(mark)
key comma
await "$m" "^Open project: Time, frame 2 of 3$"
stop

# 4. Two projects: the first opens, the second beside it as the attached one.
start
m=$(mark)
key Control_L
await "$m" "^Project list: folder '', 17 cards"
m=$(mark)
click Control SelectMultipleButton
await "$m" "^Control ConfirmButton [0-9. ]*$"
click Card Aster
sleep 0.5
click Card Birch
sleep 0.5
m=$(mark)
click Control ConfirmButton
await "$m" "^Open project: Aster, frame 1 of 1, attached Birch$"
await "$m" "^Menu: 0 closed, 3 state(s)$"
stop
echo ok
