#!/usr/bin/env bash
# Another user's menus in a loopback room (`serve-room`; two engines joined with their own
# copies of the sample project). The presenter (`--present`, scripted OpenVR hands) opens the
# volume menu with its menu button, points its right hand at the menu and opens its left hand's
# radial menu, then moves that hand on. The other engine, never touched, draws the volume menu
# on its second display with the presenter's laser line ending where the presenter's own pointer
# meets its menu (within 1 cm), shows the radial menu where it opened (within 1 cm, not where the
# hand went), and keeps its own menu stack, voice rule, project and render as they were, sending
# nothing to the room meanwhile. Once the presenter has left the room, the mirror goes.
# usage: mirroredmenus_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_room_begin
# No check reads a picture of this room's engines: their windows are small (a paced script keeps
# the room's wall clock).
qv_nothing_seen
peer="$work/peer.log"
fail() {
    echo "FAILED: $*"
    echo "---- the other engine"
    [ -f "$peer" ] && grep -v "^I: \|^W: " "$peer" | tail -n 25
    exit 1
}

qv_sample_project
qv_room_with_peer "^Room render: "
sleep 1
before=$(grep -c "" "$peer")
menu_before=$(grep "^Menu: " "$peer" | tail -1)
sent_before=$(grep "^Room sent: " "$peer" | tail -1)
render_before=$(grep "^Room render: " "$peer" | tail -1)
grep -q "^Room mirror" "$peer" && fail "a mirror before anyone presents"

# --present needs a room.
"$app" view "$project" --present --frames 1 >"$work/alone.log" 2>&1 && fail "--present without --join was taken"
grep -q "needs --join" "$work/alone.log" || fail "no reason given: $(tail -2 "$work/alone.log")"

# Tracking space, y up: the right hand at eye height points level at the middle of the menu (the
# pointer leaves the grip tilted 30 degrees down from the controller's axis); the left hand opens
# its radial menu, then moves 20 cm with the pad held.
cat >"$work/present.txt" <<'SCRIPT'
0 right pose 0 1.6 -0.3 0 0.5 -0.866
0 left pose -0.2 1.2 -0.3 0 0 -1
1.0 right press menu
1.2 right release menu
2.0 left press pad
2.4 left pose -0.4 1.0 -0.3 0 0 -1
6.0 head 0 1.6 0
SCRIPT
"$app" view "$project" --join "127.0.0.1:$udp" --present --controllers "$work/present.txt" >"$work/present.log" 2>&1 ||
    fail "presenter run: $(tail -5 "$work/present.log")"
slot=$(sed -n 's/^Presenting in slot \([0-9]*\)$/\1/p' "$work/present.log")
[ -n "$slot" ] || fail "the presenter did not lead: $(grep -i 'slot\|present' "$work/present.log")"
pointer=$(grep "^Menu pointer right: view 0 at " "$work/present.log" | sed 's/.* at //')
[ -n "$pointer" ] || fail "the presenter's pointer is not on its menu: $(grep '^Menu pointer' "$work/present.log")"
radial=$(grep "^Radial menu left: at " "$work/present.log" | sed 's/.* at //')
[ -n "$radial" ] || fail "the presenter's left radial menu is not open"
hand=$(grep "^Left controller model at the end: " "$work/present.log" | awk '{print $19, $20, $21}')
sleep 1

after=$(tail -n +"$((before + 1))" "$peer")
grep -q "^Room mirror: user $slot, menu 3, drawn$" <<<"$after" ||
    fail "the volume menu of user $slot was not drawn: $(grep '^Room mirror: ' <<<"$after")"
laser=$(grep "^Room mirror laser right: [-0-9]" <<<"$after" | tail -1 | sed 's/.* to //')
[ -n "$laser" ] || fail "no laser line of the presenter's right hand"
opened=$(grep "^Room radial menus: slot $slot left at " <<<"$after" | tail -1 | sed 's/.* left at //; s/;.*//')
[ -n "$opened" ] || fail "the presenter's radial menu is not shown: $(grep '^Room radial' <<<"$after")"
$py - "$pointer" "$laser" "$radial" "$opened" "$hand" <<'PY' || fail "pointer $pointer, laser to $laser; radial $radial, shown at $opened, hand at $hand"
import math, sys
pointer, laser, radial, opened, hand = ([float(v) for v in a.split()] for a in sys.argv[1:6])
assert math.dist(pointer, laser) < 0.01, ("laser end", pointer, laser)
assert math.dist(radial, opened) < 0.01, ("radial", radial, opened)
assert math.dist(hand, opened) > 0.1, ("the radial menu followed the hand", hand, opened)
PY

# The mirror changed nothing here: one stack and voice rule throughout, the same menu, render
# and project, and nothing sent.
own=$(grep "^Own menus: " <<<"$after" | sort -u)
[ "$(wc -l <<<"$own")" = 1 ] || fail "this engine's menus changed: $own"
top=$(sed -n 's/^Menu: \([0-9]*\) [a-z]*, \([0-9]*\) state(s)$/top \1, \2 state(s)/p' <<<"$menu_before")
[[ -n "$top" && "$own" == "Own menus: $top, voice rule "* ]] ||
    fail "this engine's menus: before '$menu_before', with the mirror '$own'"
! grep -q "^Menu: " <<<"$after" || fail "this engine's menu changed: $(grep '^Menu: ' <<<"$after")"
[ "$(grep '^Room sent: ' "$peer" | tail -1)" = "$sent_before" ] ||
    fail "this engine sent to the room: '$sent_before' -> '$(grep '^Room sent: ' "$peer" | tail -1)'"
[ "$(grep '^Room render: ' "$peer" | tail -1)" = "$render_before" ] ||
    fail "the render changed: '$render_before' -> '$(grep '^Room render: ' "$peer" | tail -1)'"
! grep -q "^Open project: " <<<"$after" || fail "the project changed: $(grep '^Open project: ' <<<"$after")"
# The presenter gone, the room frees its slot and its lead (within its 10 s of silence): the
# mirror goes.
for _ in $(seq 400); do grep -q "^Room mirror: user 0, menu 0, not drawn$" "$peer" && break; sleep 0.1; done
grep -q "^Room mirror: user 0, menu 0, not drawn$" "$peer" ||
    fail "the mirror outlived the presenter: $(grep '^Room mirror: ' "$peer" | tail -1)"
echo "mirrored menus in a room: OK"
