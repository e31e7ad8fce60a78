#!/usr/bin/env bash
# The ray caster tool in a loopback room (`serve-room`; two engines joined with their own
# copies of the slab project): the scripted hand casts a site down through the slab. In a room
# the tool hands the site only to the room (field 255) and, skip-preview being on, its saving
# (field 256); the other engine, never touched, casts the shared site itself and saves it with
# the slab's thickness, within a voxel.
# usage: raycasterroom_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
source "$here/raycasterprobe.sh"
qv_begin "$@"
qv_room_begin
# No check reads a picture of this room's engines: their windows are small (a paced script keeps
# the room's wall clock).
qv_nothing_seen
peer="$work/peer.log"

slab_series
peerhome="$work/peer-home"
mkdir -p "$peerhome"
QVISTOR_HOME="$peerhome" slab_project "$work/peer-projects"
slab_project "$work/projects"
qv_serve_room "Lab"

QVISTOR_HOME="$peerhome" QVISTOR_IPC_ADDRESS="ipc://$work/peer.ipc" \
    "$app" view "$work/peer-projects/slab" --join "127.0.0.1:$udp" --screenshot-key "$work/peer" >"$peer" 2>&1 &
pids+=($!)
for _ in $(seq 1200); do grep -q "^Room render: " "$peer" && break; sleep 0.1; done
grep -q "^Room render: " "$peer" || fail "the other engine did not join with the project: $(tail -5 "$peer")"

# Placed and cast as a member of the room.
echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
"$app" view "$project" --join "127.0.0.1:$udp" --menu help --controllers "$work/still.txt" >"$work/placed.log" 2>&1 ||
    fail "placement run: $(tail -5 "$work/placed.log")"
probe_script "$work/cast.txt"
"$app" view "$project" --join "127.0.0.1:$udp" --menu help --controllers "$work/cast.txt" >"$work/cast.log" 2>&1 ||
    fail "cast run: $(tail -5 "$work/cast.log")"
grep -q "^Tools: right RayCasterTool," "$work/cast.log" || fail "tool: $(grep '^Tools' "$work/cast.log")"
sent=$(grep '^Ray caster room: ' "$work/cast.log") || fail "not in the room: $(grep -i 'room\|joined' "$work/cast.log" | tail -5)"
grep -q "sent 255x[1-9][0-9]* 256x[1-9]" <<<"$sent" || fail "the site did not go to the room: $sent"

seen=""
for _ in $(seq 600); do
    seen=$(grep '^Room ray caster: [1-9]' "$peer" | tail -1)
    [ -n "$seen" ] && break
    sleep 0.1
done
[ -n "$seen" ] || fail "the other engine saved no site: $(grep '^Room ray caster' "$peer" | tail -2)"
thickness=$(sed 's/.*thickness \([0-9.]*\).*/\1/' <<<"$seen")
$py -c "import sys; t = float(sys.argv[1]); sys.exit(0 if abs(t - 12.0) <= 1.0 else 1)" "$thickness" ||
    fail "the other engine measured $thickness, the slab is 12 voxels: $seen"
echo ok
