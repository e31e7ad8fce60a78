#!/usr/bin/env bash
# The multiplayer tool in a loopback room (`serve-room`; two engines joined with their own copies
# of the sample project). The scripted engine A takes the tool from the toolbar; its menu lists
# the other engine B with B's colour. Then A's clicks choose an emotion, mute and take the
# teacher role: B, never touched, holds each choice in its room state; B's voice, turned down,
# is quieter on A only. A teleport to B puts A's head at B's place, looking B's way; a held
# trigger streams confetti that B shows. A user who joins while another engine leads the room
# (`--present`) lists that leader in its own colour with the leader sign. In a run of its own,
# mirror mode reaches B too. B's frames may lag behind A's runs: what B shows is waited for.
# usage: multiplayerroom_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_room_begin
# No check reads a picture of this room's engines: their windows are small (a paced script keeps
# the room's wall clock).
qv_nothing_seen
# The choices are stored in A's configuration: every run starts from the defaults.
rm -rf "$QVISTOR_HOME"

qv_sample_project
qv_room_with_peer "^Room users: "
b_slot=$(grep -m1 '^Room users: ' "$peer" | sed -n 's/.* slot \([0-9]*\) (own).*/\1/p')
[ -n "$b_slot" ] || fail "the other engine knows no slot of its own: $(grep -m1 '^Room users' "$peer")"

# A (this engine, scripted) takes the multiplayer tool from the toolbar.
qv_join_with_tool MultiplayerTool
# own_slot LOG: the slot A joined in for that run.
own_slot() { sed -n 's/^Joined room "Lab" in slot \([0-9]*\)$/\1/p' "$1"; }
list=$(grep '^Multiplayer list: ' "$work/take.log") || fail "no user list in the tool's menu"
b_colour=$(grep '^Room users: ' "$peer" | tail -1 | sed -n "s/.* slot $b_slot (own) colour \([0-9A-F]*\) .*/\1/p")
grep -q "^Multiplayer list: slot $b_slot 'User' colour $b_colour, leader hidden" <<<"$list" ||
    fail "B (colour $b_colour) is not listed: $list"

# The choices, B's voice dragged from 1.0x to a quarter of the slider, the teleport (it closes
# the menu) and a short trigger held away from the menus. Mirror mode seats the users anew,
# moving the menus away from these aims: it has a run of its own.
cp "$work/take.txt" "$work/choose.txt"
$py "$here/menuaim.py" "$work/take.log" "$work/aim.txt" click,right,2,happy_button wait,0.25 \
    click,right,2,mute_button wait,0.25 click,right,2,set_teacher_button wait,0.25 \
    aim,right,2,volume_$b_slot,0.5,0.5 press,right,trigger wait,0.2 aim,right,2,volume_$b_slot,0.35,0.5 wait,0.2 \
    aim,right,2,volume_$b_slot,0.25,0.5 wait,0.2 release,right,trigger wait,0.25 click,right,2,teleport_$b_slot \
    wait,0.5 pose,right,0.2,1.0,-0.3,0,-1,0 wait,0.2 press,right,trigger wait,0.4 release,right,trigger wait,0.8 ||
    fail "aiming at the menu"
start=$(tail -1 "$work/take.txt" | cut -d' ' -f1)
awk -v s="$start" '{ $1 = sprintf("%.4f", $1 + s); print }' "$work/aim.txt" >>"$work/choose.txt"
before=$(grep -c "" "$peer")
qv_join_run choose
a_slot=$(own_slot "$work/choose.log")
for event in "emotion happy" "mute" "set_teacher" "user_volume $b_slot" "teleport_to $b_slot"; do
    grep -q "menu event: $event" "$work/choose.log" || fail "no $event: $(grep 'menu event' "$work/choose.log")"
done

# A's side: the head stands where B's stands and looks B's way (it did not before); B's voice
# is turned down here (voice gains stay with each engine).
$py - "$(own_slot "$work/take.log")" "$a_slot" "$b_slot" "$work/take.log" "$work/choose.log" <<'PY' || fail "teleport or voice: $(grep '^Room head at the end' "$work/take.log" "$work/choose.log")"
import math, sys
a0, a, b = sys.argv[1:4]
def heads(path):
    out = {}
    for line in open(path):
        if line.startswith("Room head at the end: slot "):
            w = line.split()
            out[w[6]] = ([float(v) for v in w[8:11]], [float(v.rstrip(",")) for v in w[12:15]], float(w[16]))
    return out
before, after = heads(sys.argv[4]), heads(sys.argv[5])
assert math.dist(before[a0][0], before[b][0]) > 0.5, ("A stood at B's place already", before)
(pa, la, _), (pb, lb, gain) = after[a], after[b]
assert math.dist(pa, pb) < 0.1, ("not at B's place", pa, pb)
ha, hb = math.hypot(la[0], la[1]), math.hypot(lb[0], lb[1])
assert (la[0] * lb[0] + la[1] * lb[1]) / (ha * hb) > 0.99, ("not looking B's way", la, lb)
assert 0.1 < gain < 0.8, ("B's voice gain", gain)
PY
grep -Eq "^Multiplayer list: slot $b_slot 'User' colour $b_colour, leader hidden, volume 0\.[1-7]x" "$work/choose.log" ||
    fail "the volume label: $(grep '^Multiplayer list' "$work/choose.log")"

# B's side, untouched: A's emotion, mute flag, leadership and A's confetti reached it. B's
# frames may lag behind A's run: each is waited for.
# peer_line FROM PATTERN: the first line of B's output after its first FROM lines that matches
# PATTERN (grep -E), waited for up to 60 seconds; nothing when none came.
peer_line() {
    for _ in $(seq 600); do
        tail -n +"$(($1 + 1))" "$peer" | grep -m1 -E "$2" && return 0
        sleep 0.1
    done
    return 1
}
# A's slot may show before A's first record arrives (colour 000000, nothing set yet): the
# first line that holds A's record.
first=$(peer_line "$before" "^Room users: .* slot $a_slot colour [0-9A-F]*[1-9A-F]") ||
    fail "B never saw A: $(grep '^Room users' "$peer" | tail -3)"
held=$(peer_line "$before" "^Room users: leader $a_slot, mirror off, chairs 0;.* slot $a_slot colour [0-9A-F]* emotion 1") ||
    fail "B never held A's leadership and emotion: $(grep '^Room users' "$peer" | tail -3)"
was=$(grep -c " slot $a_slot colour [0-9A-F]* emotion [0-9] muted" <<<"$first")
now=$(grep -c " slot $a_slot colour [0-9A-F]* emotion [0-9] muted" <<<"$held")
[ "$was" != "$now" ] || fail "A's mute did not change for B: $first / $held"
peer_line "$before" "^Room confetti from: .*slot $a_slot;" >/dev/null ||
    fail "no confetti record of A: $(grep '^Room confetti' "$peer")"
peer_line "$before" "^Room confetti bursts: shown" >/dev/null || fail "B shows no confetti"

# no_leader: waits until B's latest users line has no leader (a leader who left is dropped by
# the room some seconds later); while one leads, the room takes no one else's room-wide values.
no_leader() {
    for _ in $(seq 600); do
        grep '^Room users: ' "$peer" | tail -1 | grep -q '^Room users: leader 0,' && return 0
        sleep 0.1
    done
    fail "the room kept its leader: $(grep '^Room users' "$peer" | tail -1)"
}

# A user who joins while another leads learns the leader: an engine leading with `--present`,
# in a name and colour of its own. A's list shows it in that colour with the leader sign, and B
# without one.
no_leader
mkdir -p "$work/lead-home/LocalAppData/Qvistor"
sed -e 's/name="avatarColorARGB" value="[^"]*"/name="avatarColorARGB" value="-4182000"/' \
    -e 's/name="avatarName" value="[^"]*"/name="avatarName" value="Lead"/' \
    "$here/../../resources/DefaultVarConfig.xml" >"$work/lead-home/LocalAppData/Qvistor/config.xml" || fail "lead config"
qv_room_engine lead --present
for _ in $(seq 1200); do grep -q "^Presenting in slot " "$work/lead.log" && break; sleep 0.1; done
l_slot=$(sed -n 's/^Presenting in slot \([0-9]*\)$/\1/p' "$work/lead.log")
[ -n "$l_slot" ] || fail "the leading engine: $(tail -5 "$work/lead.log")"
cp "$work/take.txt" "$work/led.txt"
qv_join_run led
kill "$engine"
list=$(grep '^Multiplayer list: ' "$work/led.log") || fail "no user list while another leads"
# 0xFFC03010 as the configuration's signed value.
grep -q " slot $l_slot 'Lead' colour C03010, leader shown," <<<"$list" || fail "the leader (slot $l_slot): $list"
grep -q " slot $b_slot 'User' colour $b_colour, leader hidden," <<<"$list" || fail "B: $list"

# Mirror mode from A's menu: the room's flag, with the conference table's ten chairs.
cp "$work/take.txt" "$work/mirror.txt"
$py "$here/menuaim.py" "$work/take.log" "$work/aim.txt" click,right,2,enable_mirror_mode_checkbox wait,0.5 ||
    fail "aiming at the check box"
awk -v s="$start" '{ $1 = sprintf("%.4f", $1 + s); print }' "$work/aim.txt" >>"$work/mirror.txt"
no_leader
before=$(grep -c "" "$peer")
qv_join_run mirror
grep -q "menu event: enable_mirror_mode" "$work/mirror.log" || fail "the check box was not clicked"
peer_line "$before" "^Room users: leader [0-9]*, mirror on, chairs 10;" >/dev/null ||
    fail "B holds: $(grep '^Room users' "$peer" | tail -1)"
echo ok
