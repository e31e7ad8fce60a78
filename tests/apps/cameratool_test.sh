#!/usr/bin/env bash
# qvistor view PROJECT --controllers SCRIPT with the camera tool: the right hand takes the tool
# from the toolbar, then a trigger click aims and releases; the running view renders the
# camera's 2560 x 1440 snapshot and the tool takes it (and offers the prompt). The prompt's
# "Save" without a project writes "<date>_<time>.png" (2560 x 1440 RGB) in the pictures folder,
# the view itself (drawn again from the head through the ordinary off-screen render);
# with a project it makes a card that `qvistor cards` lists. In a loopback room "Show on TV"
# puts the picture on the room's screen of both engines.
# usage: cameratool_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

qv_sample_project

qv_place_controllers
$py "$here/menuaim.py" "$work/placed.log" "$work/camera.txt" click,right,1,CameraTool wait,0.3 || fail "aiming"
# A trigger aimed at a menu control is the menu's: the picture is taken pointing at the floor.
start=$(tail -1 "$work/camera.txt" | cut -d' ' -f1)
$py - "$start" >>"$work/camera.txt" <<'PY'
import sys
t = float(sys.argv[1]) + 0.2
print(f"{t:.3f} right pose 0.2 1.0 -0.3 0 -1 0")
print(f"{t + 0.1:.3f} right press trigger")
print(f"{t + 0.2:.3f} right release trigger")
print(f"{t + 1.2:.3f} right pose 0.2 1.0 -0.3 0 -1 0")
PY
qv_unseen "$app" view "$project" --menu help --controllers "$work/camera.txt" >"$work/camera.log" 2>&1 ||
    fail "camera run: $(tail -5 "$work/camera.log")"
grep -q "Camera: picture taken, 2560 x 1440" "$work/camera.log" ||
    fail "no picture: $(grep -i 'camera\|tool' "$work/camera.log" | tail -5)"
[ "$(grep -c 'Camera: picture taken' "$work/camera.log")" -eq 1 ] || fail "more than one picture for one release"
grep -q '^Prompt option 0 "Save": ' "$work/camera.log" || fail "no prompt: $(grep '^Prompt' "$work/camera.log")"

# choose NAME OPTION LOG: the picture's script, then the grip on the prompt's OPTION where the
# picture run that wrote LOG saw it float, as the script NAME.txt.
choose() {
    cp "$work/camera.txt" "$work/$1.txt"
    local end
    end=$(tail -1 "$work/camera.txt" | cut -d' ' -f1)
    $py - "$here" "$3" "$2" "$end" >>"$work/$1.txt" <<'PY' || fail "$1 script"
import sys
sys.path.insert(0, sys.argv[1])
from handaim import Hands
from menuaim import Placement
log = open(sys.argv[2]).read()
hands = Hands(Placement(log).world)
line = [l for l in log.splitlines() if l.startswith('Prompt option ') and ('"%s":' % sys.argv[3]) in l][0]
at = [float(v) for v in line.split(":")[1].split()]
t = float(sys.argv[4]) + 1.0
print(f"{t:.3f} right {hands.pose(at, [0, 0, -1])}")
print(f"{t + 0.1:.3f} right press grip")
print(f"{t + 0.45:.3f} right release grip")
print(f"{t + 1.5:.3f} right pose 0.2 1.0 -0.3 0 -1 0")
PY
}

# "Save" without a project: one picture file, named by the time, of the camera's size. The
# prompt floats elsewhere without a project: a picture run tells where.
QVISTOR_HOME="$work/home-save" qv_unseen "$app" view --menu help --controllers "$work/camera.txt" >"$work/bare.log" 2>&1 ||
    fail "picture run without a project: $(tail -5 "$work/bare.log")"
choose save Save "$work/bare.log"
rm -rf "$work/home-save"
QVISTOR_HOME="$work/home-save" qv_unseen "$app" view --menu help --controllers "$work/save.txt" --screenshot "$work/save.png" \
    >"$work/save.log" 2>&1 || fail "save run: $(tail -5 "$work/save.log")"
grep -q "Camera: picture taken, 2560 x 1440" "$work/save.log" || fail "no picture without a project"
# The program's own folder in the user's pictures.
saved=$(ls "$work/home-save/Pictures/Qvistor" 2>/dev/null | grep '\.png$')
[ "$(wc -l <<<"$saved")" = 1 ] && [[ "$saved" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}\.png$ ]] ||
    fail "pictures folder: '$saved' $(grep -i 'camera\|picture' "$work/save.log" | tail -3)"
$py - "$work/home-save/Pictures/Qvistor/$saved" <<'PY' || fail "the saved picture"
import struct, sys
head = open(sys.argv[1], "rb").read(33)
assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height, depth, colour = struct.unpack(">IIBB", head[16:26])
assert (width, height, depth, colour) == (2560, 1440, 8, 2), (width, height, depth, colour)
PY

# The saved picture is the view the camera was aimed at: the same scene drawn again through the
# ordinary off-screen render, from the head at the viewfinder's field of view. A picture upside
# down, or one from a head turned by 3 degrees, falls well short.
grep -q "^Camera picture seen again: $work/save-camera.png from " "$work/save.log" ||
    fail "no view drawn again: $(grep '^Camera picture' "$work/save.log")"
# The head turns once the tool is in the hand (the toolbar stays where the hand clicked it).
awk -v t="$start" '$1 + 0 > t && !turned { printf "%.4f head 0 1.6 0 0.0524 0 -1\n", t + 0.1; turned = 1 } 1' \
    "$work/camera.txt" >"$work/turned.txt"
QVISTOR_HOME="$work/home-turned" qv_unseen "$app" view --menu help --controllers "$work/turned.txt" --screenshot "$work/turned.png" \
    >"$work/turned.log" 2>&1 || fail "turned run: $(tail -5 "$work/turned.log")"
[ -f "$work/turned-camera.png" ] || fail "no view drawn again with the head turned: $(grep '^Camera' "$work/turned.log")"
$py - "$here" "$work/home-save/Pictures/Qvistor/$saved" "$work/save-camera.png" "$work/turned-camera.png" <<'PY' ||
import sys
sys.path.insert(0, sys.argv[1])
from picturepsnr import load, psnr
saved, seen, turned = (load(p) for p in sys.argv[2:5])
assert saved.shape == (1440, 2560, 3), saved.shape
same, flipped, other = psnr(saved, seen), psnr(saved, seen[::-1]), psnr(saved, turned)
print(f"camera picture PSNR: {same:.1f} dB against the view, {flipped:.1f} upside down, {other:.1f} turned")
assert saved.std() > 5, "a blank picture"
assert same >= 35 and flipped < 30 and other < 30, (same, flipped, other)
PY
    fail "the saved picture is not the view"

# "Save" with the project open: a card of it, with the picture.
choose card Save "$work/camera.log"
QVISTOR_HOME="$work/home-card" qv_unseen "$app" view "$project" --menu help --controllers "$work/card.txt" >"$work/card.log" 2>&1 ||
    fail "card run: $(tail -5 "$work/card.log")"
listed=$(QVISTOR_HOME="$work/home-card" "$app" cards sample) || fail "cards: $listed"
grep -q "^[0-9a-f]\{32\}	frame 0	pose yes	attached -	picture [1-9][0-9]*	" <<<"$listed" && [ "$(wc -l <<<"$listed")" = 1 ] ||
    fail "cards listed: '$listed' $(grep -i 'card' "$work/card.log" | tail -3)"
grep -q "Camera: saving" "$work/card.log" && fail "a loose picture file beside the card"

# "Show on TV" in a loopback room: the room's screen of this engine and of the other one.
qv_room_begin
# The other engine is only told of the picture and says so: a small window.
qv_unseen qv_room_with_peer "^Room display: "
# Joined, the user starts from the room's place: a picture run there tells where the prompt floats.
# Neither room run's window is read (a script in a room keeps to the wall clock): small windows.
qv_unseen "$app" view "$project" --join "127.0.0.1:$udp" --menu help --controllers "$work/camera.txt" >"$work/roomshot.log" 2>&1 ||
    fail "picture run in the room: $(tail -5 "$work/roomshot.log")"
choose tv "Show on TV" "$work/roomshot.log"
before=$(grep -c "" "$peer")
qv_unseen "$app" view "$project" --join "127.0.0.1:$udp" --menu help --controllers "$work/tv.txt" >"$work/tv.log" 2>&1 ||
    fail "TV run: $(tail -5 "$work/tv.log")"
# The screen takes the picture in its own shape, the camera's width kept.
shown=$(sed -n 's/^Room display at the end: \(a picture of 2560 x [0-9]*\)$/\1/p' "$work/tv.log")
[ -n "$shown" ] || fail "this engine's screen: $(grep '^Room display' "$work/tv.log")"
for _ in $(seq 100); do
    grep -q "^Room display: $shown$" <<<"$(tail -n +"$((before + 1))" "$peer")" && break
    sleep 0.1
done
grep -q "^Room display: $shown$" <<<"$(tail -n +"$((before + 1))" "$peer")" ||
    fail "the other engine's screen: $(grep '^Room display' "$peer"), this one's: $shown"
echo "camera tool: one 2560 x 1440 picture, saved, carded and shown on the TV"
