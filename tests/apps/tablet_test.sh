#!/usr/bin/env bash
# The tablet of `qvistor view PROJECT --controllers SCRIPT` on a three-channel project: the
# menu button opens the volume menu and its tablet switch shows the tablet before the head;
# the right hand's ray, aimed from where the engine printed the tablet (tabletaim.py), clicks
# its three tabs, whose pictures match the layout's colours (a CPU model of the screen, the
# selected tab dark, the others faint, each page's own background); on the whiteboard it
# draws a dot and a segment, equal to cairo's pen of radius 1 but for pixels on the pen's very
# edge; the board's clear button empties the board. In a room on loopback (`serve-room` and
# two `view --join`), strokes one engine draws reach the other's board and room screen, and a
# clear empties both.
# usage: tablet_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
pids=()
trap 'qv_stop "${pids[@]}"' EXIT
colours="$here/../../resources/Menus/_ColorVariables.xml"

$py "$here/writeseries.py" channels "$work/rgb" || fail "writing the three-channel series (tifffile)"
"$app" create-project "$work/rgb/plane_00.tif" "$work/projects" rgb >/dev/null || fail "create-project"
project="$work/projects/rgb"

# The volume menu opens; where its tablet switch stands is printed at the end.
cat >"$work/menu.txt" <<'EOF'
0 right pose 0.2 1.2 -0.3 0 0 -1
0.3 right press menu
0.4 right release menu
EOF
qv_unseen "$app" view "$project" --controllers "$work/menu.txt" >"$work/menu.log" 2>&1 || fail "menu run: $(tail -5 "$work/menu.log")"
grep -q "^Control 0 TabletIconBorder " "$work/menu.log" || fail "the volume menu's tablet switch: $(grep '^Control 0' "$work/menu.log")"
grep -q "^Tablet: hidden, tab Histogram$" "$work/menu.log" || fail "the tablet shows unasked: $(grep '^Tablet' "$work/menu.log")"

# The switch shows the tablet; the menu button closes the menu, so that only the tablet is
# in the hand's way.
# The display is placed when the menu opens: where it ended is where the menu stands.
grep -v "^Display transform:" "$work/menu.log" | sed 's/^Display transform at the end:/Display transform:/' >"$work/placed.log"
$py "$here/menuaim.py" "$work/placed.log" "$work/switch.txt" wait,0.6 click,right,0,TabletIconBorder || fail "aiming at the switch"
{ cat "$work/menu.txt" "$work/switch.txt"; echo "1.6 right press menu"; echo "1.7 right release menu"; } >"$work/show.txt"
qv_unseen "$app" view "$project" --controllers "$work/show.txt" >"$work/show.log" 2>&1 || fail "show run: $(tail -5 "$work/show.log")"
grep -q "^Tablet: shown, tab Histogram$" "$work/show.log" || fail "not shown: $(grep '^Tablet' "$work/show.log")"
grep -q "^Tablet transform:" "$work/show.log" || fail "no tablet placement printed"

# The tabs, then a dot and a segment on the board.
$py "$here/tabletaim.py" aim "$work/show.log" "$work/draw.txt" 2.0 tab,Colocalization tab,Whiteboard tab,Histogram \
    tab,Whiteboard dot,-0.5,0.2 line,-0.2,-0.3,0.4,-0.1 || fail "aiming at the tablet"
cat "$work/show.txt" "$work/draw.txt" >"$work/tabs.txt"
qv_unseen "$app" view "$project" --controllers "$work/tabs.txt" >"$work/tabs.log" 2>&1 || fail "tabs run: $(tail -5 "$work/tabs.log")"
grep -q "^Controller script: all [0-9]* steps replayed$" "$work/tabs.log" || fail "replay: $(grep 'Controller script' "$work/tabs.log")"
seen=$($py "$here/tabletaim.py" tabs "$work/tabs.log" "$colours") || fail "tab pictures: $seen"
[ "$seen" = "Histogram Colocalization Whiteboard Histogram Whiteboard" ] || fail "tabs seen: $seen"
grep -q "^Tablet: shown, tab Whiteboard$" "$work/tabs.log" || fail "tab at the end: $(grep '^Tablet:' "$work/tabs.log")"
$py "$here/tabletaim.py" board "$work/tabs.log" "-0.5,0.2,-0.5,0.2;-0.2,-0.3,0.4,-0.1" || fail "the board against cairo"
# A trigger held on the tablet is the tablet's: the stroke drags not the world with it.
[ "$(grep '^World at the end:' "$work/tabs.log")" = "$(grep '^World at the end:' "$work/show.log")" ] ||
    fail "drawing moved the world: $(grep '^World at the end:' "$work/show.log" "$work/tabs.log")"

# The clear button empties the board.
$py "$here/tabletaim.py" aim "$work/show.log" "$work/clear.txt" 6.0 clear || fail "aiming at the clear button"
cat "$work/tabs.txt" "$work/clear.txt" >"$work/cleared.txt"
qv_unseen "$app" view "$project" --controllers "$work/cleared.txt" >"$work/cleared.log" 2>&1 || fail "clear run"
grep -q "^Tablet board: 0 painted pixels$" "$work/cleared.log" || fail "clear: $(grep '^Tablet board:' "$work/cleared.log")"

# A room: the server, a peer that shows its tablet's board and waits, and a user who draws
# and then clears.
qv_serve_room "Lab"
cp -r "$project" "$work/projects/peer"
mkdir -p "$work/peerhome"
# The peer's board tab opens at once and stays open while the user draws; it reads the
# room's strokes every frame until it is stopped, once they and the clear have reached it (its
# script lasts 20 s at most).
$py "$here/tabletaim.py" aim "$work/show.log" "$work/peertab.txt" 2.0 tab,Whiteboard || fail "aiming the peer"
{ cat "$work/show.txt" "$work/peertab.txt"; echo "20 right pose 0.2 1.2 -0.3 0 0 -1"; } >"$work/peer.txt"
# Neither engine's window is read: both draw small (a script in a room keeps to the wall clock).
size=$(qv_unseen_size)
QVISTOR_HOME="$work/peerhome" env ${size:+QVISTOR_WINDOW_SIZE="$size"} "$app" view "$work/projects/peer" --join "127.0.0.1:$udp" --controllers "$work/peer.txt" \
    >"$work/peer.log" 2>&1 &
peer=$!
pids+=("$peer")
for _ in $(seq 300); do grep -q "^Joined room" "$work/peer.log" && break; sleep 0.1; done
grep -q "^Joined room \"Lab\"" "$work/peer.log" || fail "the peer did not join: $(tail -5 "$work/peer.log")"
# The user draws, clears and waits a little: the peer's board shows the strokes, then none.
drawn=$(sed -n 's/^Tablet board: \([0-9]*\) painted pixels$/\1/p' "$work/tabs.log")
{ cat "$work/cleared.txt"; echo "8 right pose 0.2 1.2 -0.3 0 0 -1"; } >"$work/user.txt"
qv_unseen "$app" view "$project" --join "127.0.0.1:$udp" --controllers "$work/user.txt" >"$work/user.log" 2>&1 ||
    fail "user run: $(tail -5 "$work/user.log")"
grep -q "^Joined room \"Lab\"" "$work/user.log" || fail "the user did not join"
# Through the room the user's own board shows what the room holds: the strokes, then the clear.
grep -q "^Tablet board changed: $drawn painted pixels$" "$work/user.log" || fail "the user's board: $(grep '^Tablet board' "$work/user.log")"
grep -q "^Tablet board: 0 painted pixels$" "$work/user.log" || fail "the user's clear"
reached() {
    grep -q "^Tablet board changed: $drawn painted pixels$" "$work/peer.log" &&
        grep -q "^Room screen changed: $drawn painted pixels$" "$work/peer.log" &&
        [ "$(grep '^Tablet board changed:' "$work/peer.log" | tail -1)" = "Tablet board changed: 0 painted pixels" ] &&
        [ "$(grep '^Room screen changed:' "$work/peer.log" | tail -1)" = "Room screen changed: 0 painted pixels" ]
}
while kill -0 "$peer" 2>/dev/null && ! reached; do sleep 0.1; done
# A stop signal ends the peer's script as its window's close would: it says what it holds.
kill -TERM "$peer" 2>/dev/null
wait "$peer" || fail "peer run: $(tail -5 "$work/peer.log")"
grep -q "^Tablet: shown, tab Whiteboard$" "$work/peer.log" || fail "the peer's tablet: $(grep '^Tablet:' "$work/peer.log")"
# All of them, also when the peer's frames are slower than the server's ticks.
grep -q "^Tablet board changed: $drawn painted pixels$" "$work/peer.log" ||
    fail "the strokes did not all reach the peer: $(grep '^Tablet board' "$work/peer.log")"
grep -q "^Tablet board: 0 painted pixels$" "$work/peer.log" || fail "the clear did not reach the peer"
# The peer's room screen shows its board: the strokes, and empty after the clear.
grep -q "^Room screen changed: $drawn painted pixels$" "$work/peer.log" ||
    fail "the strokes did not reach the peer's room screen: $(grep '^Room screen' "$work/peer.log")"
[ "$(grep '^Room screen changed:' "$work/peer.log" | tail -1)" = "Room screen changed: 0 painted pixels" ] ||
    fail "the clear did not reach the peer's room screen: $(grep '^Room screen' "$work/peer.log")"
echo ok
