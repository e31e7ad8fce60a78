#!/usr/bin/env bash
# The configuration menu of `qvistor view`, driven with synthetic X input (xdotool): Ctrl opens
# the project list, its settings button the configuration menu, and each tab button shows its
# tab. On the Rendering tab "showRoom" takes the room out of the picture and the skybox stepper
# changes the sky (pictures with the menus closed); the sky is saved in config.xml, the room is
# the room's state and comes back whole after a restart; the Audio tab
# lists the output devices openal-info names, and a row pressed, even twice in place, selects
# its device. In a loopback room (serve-room, view --join) the room, sky, table and chairs go
# through the shared state: the choosing view and a new one joining with its own home show them.
# usage: configmenu_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
source "$here/viewwindow.sh"
cd "$2"  # the working folder holds data.kz
view_test_begin "$1" "$3"
work="$(realpath "$work")"
log="$work/view.log"
pids=()
trap 'qv_stop "${pids[@]}"' EXIT
command -v openal-info >/dev/null || fail "openal-info is not installed (scripts/install-deps.sh)"
export ALSOFT_DRIVERS=null

centre() {  # KIND NAME: the centre of the last printed rectangle (the name may have spaces)
    grep -E "^$1 $2 " "$log" | tail -1 | sed 's/ hidden$//' |
        awk '{printf "%d %d\n", ($(NF - 3) + $(NF - 1)) / 2, ($(NF - 2) + $NF) / 2}'
}
press() {  # CONTROL: a click at the centre of its last printed rectangle
    local at
    at=$(centre 'Control[+-]?' "$1")
    [ -n "$at" ] || fail "no control $1 printed"
    xdotool mousemove --window "$win" $at
    sleep 0.3
    xdotool click --window "$win" 1
}
shot() {  # takes a screenshot; its path in $png
    local m
    m=$(mark)
    key F12
    await "$m" "^Wrote $work/shot-[0-9]*.png"
    png=$(tail -n +"$((m + 1))" "$log" | grep -o "^Wrote $work/shot-[0-9]*.png" | head -1 | cut -c7-)
}
differ() {  # A B MIN_FRACTION: the share of pixels that differ by more than 24 is at least MIN_FRACTION
    QV_TEST_DIR="$here" $py - "$1" "$2" "$3" <<'PY'
import os, sys
import numpy as np
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, a = decode(sys.argv[1])
_, _, b = decode(sys.argv[2])
# A pixel one of whose channels differs by more than 24.
rgb = lambda rows: np.array(rows, dtype=np.int32).reshape(h, w, 3)
changed = int(np.count_nonzero(np.abs(rgb(a) - rgb(b)).max(axis=2) > 24))
share = changed / float(w * h)
print("%.4f of the pixels differ" % share)
sys.exit(0 if share >= float(sys.argv[3]) else 1)
PY
}
stored() {  # NAME: the value saved in config.xml
    find "$QVISTOR_HOME" -name config.xml -exec sed -n "s/.*name=\"$1\" value=\"\([^\"]*\)\".*/\1/p" {} + | head -1
}
open_config() {  # the project list (or with a project the volume menu), then its settings button
    local m
    m=$(mark)
    key Control_L
    await "$m" "^Control ConfigButton "
    sleep 1
    m=$(mark)
    press ConfigButton
    await "$m" "^Config menu: tab 0$"
    await "$m" "^Menu: 2 open, "
}
close_menus() {  # the menu key until no menu is open
    local m
    for _ in 1 2 3; do
        grep "^Menu: " "$log" | tail -1 | grep -q " closed, " && break
        m=$(mark)
        key Control_L
        await "$m" "^Menu: "
        sleep 0.5
    done
    grep "^Menu: " "$log" | tail -1 | grep -q " closed, " || fail "the menus did not close"
    sleep 1
}
tab() {  # BUTTON INDEX
    local m
    m=$(mark)
    press "$1"
    await "$m" "^Config menu: tab $2$"
    sleep 0.5
}

# 1. Each tab from the main menu; the room and the sky from the Rendering tab.
start
await 0 "^Menu: 0 closed, 1 state"
shot
room_on="$png"
open_config
grep -q "^Control+\? check_showLabels \|^Control[+-] check_showLabels " "$log" || fail "the General tab shows no labels box"
tab button_octreeTab 1
tab button_captureTab 2
await 0 "^Config label label_current_framerate '30'$" 10
tab button_audioTab 3
tab button_controllerTab 4
await 0 "^Config label option_label_hand 'Left'$" 10
tab button_octreeTab 1
grep -q "^Config label label_skybox_name 'Nebulae'$" "$log" || fail "the skybox label"
grep -q "^Control+ check_showRoom " "$log" || fail "the room box is not checked"
m=$(mark)
press check_showRoom
sleep 1
close_menus
shot
room_off="$png"
differ "$room_on" "$room_off" 0.05 || fail "the room did not leave the picture"
open_config
tab button_octreeTab 1
grep "^Control[+-] check_showRoom " "$log" | tail -1 | grep -q "^Control- " || fail "the room box does not show the room off"
# The sky, seen with the room off.
m=$(mark)
press skybox_next_button
sleep 1
tab button_octreeTab 1
await "$m" "^Config label label_skybox_name 'Sunny'$" 10
[ "$(stored skyboxID)" == "1" ] || fail "skyboxID saved as '$(stored skyboxID)'"
close_menus
shot
differ "$room_off" "$png" 0.05 || fail "the sky did not change"

# 2. The Audio tab lists what openal-info names.
open_config
tab button_audioTab 3
expected=$(openal-info 2>/dev/null | sed -n '/^Available playback devices:/,/^Available capture/p' | sed '1d;$d' | sed 's/^ *//')
[ -n "$expected" ] || fail "openal-info names no device"
for _ in $(seq 100); do grep -q "^Config device audio_output_list_container " "$log" && break; sleep 0.1; done
listed=$(grep "^Config device audio_output_list_container " "$log" | sed "s/^Config device audio_output_list_container '\(.*\)' caption .*/\1/" | sort -u)
[ "$listed" == "$(sort -u <<<"$expected")" ] || fail "the Audio tab lists '$listed', openal-info '$expected'"
# A row pressed selects its device: saved, and the list is built again. A second click with
# the mouse at rest lands on the new row under it and selects the device once more.
device=$(head -1 <<<"$listed")
m=$(mark)
press "item_root_$device"
await "$m" "^Config device audio_output_list_container '$device' " 10
[ "$(stored defaultAudioOutput)" == "$device" ] || fail "the pressed device was not saved: '$(stored defaultAudioOutput)'"
sleep 1
m=$(mark)
xdotool click --window "$win" 1
await "$m" "^Config device audio_output_list_container '$device' " 10
close_menus
stop

# After a restart the saved sky comes back, while the room, which is the room's own state and
# no setting, is shown whole again.
start
await 0 "^Menu: 0 closed, 1 state"
open_config
tab button_octreeTab 1
grep -q "^Config label label_skybox_name 'Sunny'$" "$log" || fail "the saved sky did not come back"
grep "^Control[+-] check_showRoom " "$log" | tail -1 | grep -q "^Control+ " || fail "the room is not shown after a restart"
close_menus
stop

# 3. A loopback room: the room, sky, table and chairs chosen in the menu go through the shared
# state. The engine that chose them shows what came back, and so does one that joins later
# with a home of its own (nothing of this user's config.xml to lean on).
"$app" generate-sample "$work/series" 32 32 16 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"
read -r udp tcp < <($py "$here/freeports.py")
[ -n "${tcp:-}" ] || fail "no free ports"
export QVISTOR_SERVER_UDP_PORT="$udp" QVISTOR_SERVER_TCP_PORT="$tcp"
"$app" serve-room "Lab" --port "$udp" --tcp-port "$tcp" > "$work/server.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "^Serving room \"Lab\"" "$work/server.out" && break; sleep 0.1; done
grep -q "^Serving room \"Lab\"" "$work/server.out" || fail "the server did not start"
other="$work/other-home"
joined() {  # NAME: a view with a home of its own joins the room, reports 60 frames, takes a picture
    mkdir -p "$other"
    QVISTOR_HOME="$other" "$app" view --join "127.0.0.1:$udp" --screenshot-key "$work/$1" --frames 60 \
        >"$work/$1.out" 2>&1 || fail "a joined view ($1): $(tail -5 "$work/$1.out")"
    QVISTOR_HOME="$other" "$app" view --join "127.0.0.1:$udp" --screenshot "$work/$1.png" >/dev/null 2>&1 ||
        fail "a joined view's picture ($1)"
    surroundings=$(grep "^Room surroundings: " "$work/$1.out" | tail -1)
}
joined before
[ "$surroundings" == "Room surroundings: room shown, sky -1, table 0, chairs 0" ] ||
    fail "a first joined view shows '$surroundings'"
start "$work/projects/sample" --join "127.0.0.1:$udp"
await 0 "^Joined room"
await 0 "^Open project: sample"
await 0 "^Room surroundings: room shown, sky -1, table 0, chairs 0$" 10
open_config
tab button_octreeTab 1
grep -q "^Config label label_skybox_name 'None'$" "$log" || fail "the menu does not show the shared sky"
m=$(mark)
for control in check_showRoom skybox_next_button skybox_next_button table_next_button add_chair_button add_chair_button; do
    press "$control"
    sleep 1
done
# The room starts without a sky: now Sunny (not the joining view's configured Nebulae), a
# conference table with two chairs and no room, as the room sent them back.
await "$m" "^Room surroundings: room hidden, sky 1, table 1, chairs 2$" 10
tab button_octreeTab 1
await "$m" "^Config label label_table 'Conference'$" 10
grep "^Config label chair_label " "$log" | tail -1 | grep -q "'2'$" || fail "the chair label"
close_menus
joined after
[ "$surroundings" == "Room surroundings: room hidden, sky 1, table 1, chairs 2" ] ||
    fail "a view joining later shows '$surroundings'"
differ "$work/before.png" "$work/after.png" 0.05 || fail "the shared sky and room did not reach the joined view's picture"
stop
echo "PASSED"
