#!/usr/bin/env bash
# The DVID slice tool by hand, over the scripted OpenVR runtime, on a project whose metadata
# names a DVID stand-in on loopback (fakedvid.py): the right hand takes the tool from the
# toolbar and clicks the trigger inside the volume: one slice of the configured 24 x 24 is
# asked for and shown on its quad where a projection computed here puts it, and the dial mode is on. A run that then turns the touch-pad dial one
# detent forward asks for the same slice one unit along its normal; a run that holds the pad
# over a second hides it (and its release leaves dial mode), after which moving the hand 2.5
# units along the normal moves the slice 2 units. A project without DVID metadata offers the
# tool greyed out.
# usage: dvidslicetool_test.sh QVISTOR ARCHIVE_FOLDER WORK PUTRECORD
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
putrecord="$4"
qv_begin "$1" "$2" "$3"
# An empty volume: nothing of it is drawn over the slice.
qv_series "$work/series" empty 32 32 16 0
out=$("$app" create-project "$work/series/empty_0000.tif" "$work/projects" empty "" 1,1,1 2>&1) || fail "create-project: $out"
project="$work/projects/empty"

$py "$here/fakedvid.py" "$work/port" "$work/requests.log" &
server=$!
trap 'qv_stop $server' EXIT
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || fail "the DVID stand-in did not start"
port=$(cat "$work/port")
# Strings are stored with their length (32 bits, little-endian) before the bytes.
record() { $py -c 'import struct, sys; s = sys.argv[1].encode(); print((struct.pack("<i", len(s)) + s).hex())' "$1"; }
# Slices of 24 x 24 for both hands: small enough to be seen whole in the picture.
mkdir -p "$QVISTOR_HOME/LocalAppData/Qvistor"
sed 's/name="sliceSize\([RL]\)" value="[^"]*"/name="sliceSize\1" value="24"/' \
    "$here/../../resources/DefaultVarConfig.xml" >"$QVISTOR_HOME/LocalAppData/Qvistor/config.xml" || fail "config"
qv_place_controllers
grep -q "DvidSliceTool" "$work/placed.log" || fail "no DVID tool in the toolbar"

# RUN NAME STEPS: the tool taken, the hand inside the volume, a trigger click; then STEPS
# (script lines relative to the click, "+SECONDS rest").
run() {
    local name="$1"
    shift
    $py "$here/menuaim.py" "$work/placed.log" "$work/$name.txt" click,right,1,DvidSliceTool wait,0.5 || fail "aiming"
    $py - "$here" "$work/placed.log" "$work/$name.txt" "$@" <<'PY' || fail "script $name"
import sys
sys.path.insert(0, sys.argv[1])
from menuaim import apply, continued
place, model, lines, t = continued(sys.argv[2], sys.argv[3])
at = place.to_tracking(apply(model, [0, 0, 0, 1])[:3])
lines.append("%.4f right pose %.6f %.6f %.6f 0 0 -1" % (t, at[0], at[1], at[2]))
lines.append("%.4f right press trigger" % (t + 0.2))
lines.append("%.4f right release trigger" % (t + 0.3))
t += 0.8
for step in sys.argv[4:]:
    offset, rest = step.split(" ", 1)
    if rest.startswith("move "):
        # A move of the hand by a vector of the project's own coordinates.
        d = [float(v) for v in rest.split()[1:4]]
        p = place.to_tracking(apply(model, d + [0])[:3])
        origin = place.to_tracking([0, 0, 0])
        rest = "pose %.6f %.6f %.6f 0 0 -1" % tuple(at[k] + p[k] - origin[k] for k in range(3))
    lines.append("%.4f right %s" % (t + float(offset), rest))
lines.append("%.4f right axis 0 0" % (t + 3.0))
# The eyes come down to the volume's height for the picture, with the menu closed.
lines.append("%.4f head 0 0.05 0.2" % (t + 3.1))
lines.append("%.4f right press menu" % (t + 3.2))
lines.append("%.4f right release menu" % (t + 3.3))
open(sys.argv[3], "w").write("\n".join(lines) + "\n")
PY
    "$app" view "$project" --menu help --controllers "$work/$name.txt" --screenshot "$work/$name.png" --print-projection \
        >"$work/$name.log" 2>&1 ||
        fail "$name run: $(tail -5 "$work/$name.log")"
    grep -q "^Controller script: all .* steps replayed$" "$work/$name.log" || fail "$name replay: $(grep 'Controller script' "$work/$name.log")"
    grep -q "^Tools: right DvidSliceTool," "$work/$name.log" || fail "$name tool: $(grep '^Tools' "$work/$name.log")"
}
asked() { grep '^DVID slice asked: ' "$work/$1.log" || fail "$1: no slice asked: $(grep -i dvid "$work/$1.log" | tail -5)"; }

# Without a DVID source the tool is offered greyed out; taken anyway, it only shows the hint.
qv_unseen run nosource
grep -q '^DVID slice tool: disabled, hint shown [1-9][0-9]* frames$' "$work/nosource.log" ||
    fail "no source: $(grep '^DVID' "$work/nosource.log")"
grep -q '/api/' "$work/requests.log" 2>/dev/null && fail "a slice was asked for without a source"
"$putrecord" "$project" dvid_server "$(record "127.0.0.1:$port")" || fail "dvid_server"
"$putrecord" "$project" dvid_uuid "$(record abc123)" || fail "dvid_uuid"
"$putrecord" "$project" dvid_datatypename "$(record grayscale)" || fail "dvid_datatypename"

run click
grep -q '^DVID slice: visible, dial mode on, 0 failed fetches$' "$work/click.log" ||
    fail "click: $(grep '^DVID slice' "$work/click.log")"
grep -q 'size 24 24' <<<"$(asked click)" || fail "click: $(asked click)"
grep -q '^DVID slice corner: ' "$work/click.log" || fail "click: the slice was never shown"
grep -q '/api/node/abc123/grayscale/' "$work/requests.log" || fail "the stand-in heard no slice request"
# The picture: inside the quad the projection of the slice's corners gives, the served greys
# (the stand-in's checkerboard of 40 and 200).
$py - "$here" "$work/click.log" "$work/click.png" <<'PY' || fail "the slice is not where its corners project"
import re, sys
sys.path.insert(0, sys.argv[1])
from pngstats import decode
from menuaim import from_columns, apply
log = open(sys.argv[2]).read().splitlines()
m = from_columns([float(v) for v in [l for l in log if l.startswith("Project to clip:")][-1].split(":")[1].split()])
corners = [[float(v) for v in l.split(":")[1].split()] for l in log if l.startswith("DVID slice corner:")]
assert len(corners) == 3, corners
c0, c1, c2 = corners
width, height, rows = decode(sys.argv[3])
def pixel(p):
    x, y, z, w = apply(m, p + [1])
    assert w > 0, w
    # The window mirrors eye 0 across its width and the eye's middle half across its height.
    return int((x / w + 1) / 2 * width), int((0.5 - y / w) * height)
# The image the stand-in served for the slice (its first pixel at the first corner, a voxel
# a pixel), as the screen shows it (sRGB): texels whose neighbours share their grey, where no
# filtering blurs them, each at its centre on the quad.
sys.path.insert(0, sys.argv[1])
from fakedvid import plane
import math
w = h = 24
xs = [(c1[k] - c0[k]) / w for k in range(3)]
ys = [(c2[k] - c0[k]) / h for k in range(3)]
image = plane(c0, xs, ys, w, h)
def shown(level):
    c = level / 255.0
    return 255 * (c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055)
checked, seen = 0, set()
for j in range(1, h - 1):
    for i in range(1, w - 1):
        level = image[j * w + i]
        if any(image[(j + b) * w + i + a] != level for a in (-1, 0, 1) for b in (-1, 0, 1)):
            continue
        u, v = (i + 0.5) / w, (j + 0.5) / h
        px, py = pixel([c0[k] + u * (c1[k] - c0[k]) + v * (c2[k] - c0[k]) for k in range(3)])
        r, g, b = rows[py][3 * px:3 * px + 3]
        assert max(r, g, b) - min(r, g, b) <= 8 and abs(r - shown(level)) <= 25, (i, j, level, (r, g, b))
        checked += 1
        seen.add(level)
print("%d texels of the served slice show on its quad" % checked)
assert checked >= 20 and seen == {40, 200}, (checked, seen)
PY

# The dial: the finger on the pad circles a quarter turn counter-clockwise (one detent of six
# and a half).
qv_unseen run dial "0.0 touch pad" "0.05 axis 0.9 0" "0.1 axis 0.78 0.45" "0.15 axis 0.45 0.78" "0.2 axis 0.2 0.88" \
    "0.3 untouch pad"
grep -q '^DVID slice: visible, dial mode on' "$work/dial.log" || fail "dial: $(grep '^DVID slice' "$work/dial.log")"

# The pad held 1.3 s hides the slice; its release leaves dial mode; then the hand moves 2.5
# units along the slice's normal.
normal=$(asked click | sed 's/.*normal \([^ ]*\) \([^ ]*\) \([^ ]*\) size.*/\1 \2 \3/')
along=$($py -c 'import sys; print(" ".join("%.6f" % (2.5 * float(v)) for v in sys.argv[1:]))' $normal)
qv_unseen run hold "0.0 touch pad" "0.05 press pad" "1.4 release pad" "1.5 untouch pad" "1.7 move 0 0 0" "1.8 move $along"
grep -q '^DVID slice: hidden, dial mode off' "$work/hold.log" || fail "hold: $(grep '^DVID slice' "$work/hold.log")"
$py - "$(asked click)" "$(asked dial)" "$(asked hold)" <<'PY' || fail "the slice did not move as the dial and the hand did"
import re, sys
def parse(line):
    v = [float(x) for x in re.findall(r"-?\d+\.\d+", line)]
    return v[0:3], v[3:6]
c1, n = parse(sys.argv[1])
c2, _ = parse(sys.argv[2])
c3, _ = parse(sys.argv[3])
for got, steps in ((c2, 1), (c3, 2)):
    want = [c1[k] + steps * n[k] for k in range(3)]
    assert all(abs(got[k] - want[k]) < 1e-2 for k in range(3)), (got, want, steps)
print("slice moved by the dial: 1 unit, by the hand: 2 units")
PY
echo ok
