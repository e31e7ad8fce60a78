#!/usr/bin/env bash
# A card file (".qvc") among the slides, from the multiplayer tool in a loopback room
# (`serve-room`; the other engine joined with its own copy of the sample project). The deck
# holds a card of another project; the tool's "Next Slide" steps onto it and the prompt offers
# it. "Launch Data" opens the card's project, which becomes the room's; "Don't Launch Data"
# keeps the project, and the touch pad on the same slide does not offer it again.
# usage: multiplayerslides_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_room_begin
# No check reads a picture of this room's engines: their windows are small (a paced script keeps
# the room's wall clock).
qv_nothing_seen
# A home of this run's own: the deck and the projects start empty.
export QVISTOR_HOME="$work/home"

qv_sample_project
# The card's project differs from the open one in its size: a launch shows in the open project.
"$app" generate-sample "$work/other-series" 24 24 8 >/dev/null || fail "generate-sample"
"$app" create-project "$work/other-series/sample_0000.tif" "$work/projects" other >/dev/null || fail "create-project"
out=$("$app" view "$work/projects/other" --save-card --frames 5 2>&1) || fail "view --save-card: $out"
card=$(sed -n 's/^Saved card other::\([0-9a-f]\{32\}\)$/\1/p' <<<"$out")
[ -n "$card" ] || fail "no card: $out"
mkdir -p "$work/Deck"
"$app" cards other --export "$card" "$work/Deck/talk.qvc" >/dev/null || fail "card export"
"$app" slides add "$work/Deck" >/dev/null || fail "slides add"
grep -q "^slide 0	supplemental/Deck/talk.qvc$" <<<"$("$app" slides activate Deck)" || fail "the deck: $("$app" slides list)"

qv_room_with_peer "^Room users: "
# A (this engine, scripted) takes the multiplayer tool from the toolbar.
qv_join_with_tool MultiplayerTool

# "Next Slide": the radial menu's right, a hand moved to the user's right (the tracking space's
# x, in the world as the room turned it) with the touch pad held; the hand then rests aside
# while the prompt comes up (its run lasts until the last step).
right=$($py - "$here" "$work/take.log" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from menuaim import Placement
world = Placement(open(sys.argv[2]).read()).world
print(",".join("%.4f" % (0.08 * world[r][0]) for r in range(3)))
PY
) || fail "the user's right"
$py "$here/menuaim.py" "$work/take.log" "$work/aim.txt" pose,right,0.2,1.0,-0.3,0,-1,0 wait,0.3 \
    "radial,right,$right" wait,2.5 pose,right,0.2,1.0,-0.3,0,-1,0 || fail "aiming the radial menu"
start=$(tail -1 "$work/take.txt" | cut -d' ' -f1)
cp "$work/take.txt" "$work/offer.txt"
awk -v s="$start" '{ $1 = sprintf("%.4f", $1 + s); print }' "$work/aim.txt" >>"$work/offer.txt"
qv_join_run offer
# prompts LOG: how often the prompt came up in that run.
prompts() { grep -c '^Prompt option 0 "Launch Data": ' "$1"; }
[ "$(prompts "$work/offer.log")" = 1 ] || fail "the card slide's offer: $(grep '^Prompt option' "$work/offer.log")"
grep -q '^Prompt option 1 "Don'"'"'t Launch Data": ' "$work/offer.log" || fail "no decline option"
grep -q "^Multiplayer declined slide: none$" "$work/offer.log" || fail "declined unasked: $(grep '^Multiplayer declined' "$work/offer.log")"

# answer NAME OPTION STEPS...: the offer's script, then the grip on the prompt's OPTION where the
# offer run saw it float, then script lines STEPS ("SECONDS REST", after the hand went aside).
answer() {
    local name="$1" option="$2"
    shift 2
    cp "$work/offer.txt" "$work/$name.txt"
    $py "$here/promptaim.py" "$work/offer.log" "$option" "$(tail -1 "$work/offer.txt" | cut -d' ' -f1)" "$@" \
        >>"$work/$name.txt" || fail "$name script"
}

# Declined: the project stays, and the touch pad on the same slide offers it no more.
answer decline "Don't Launch Data" "0.5 right press pad" "0.9 right release pad" "2.5 right pose 0.2 1.0 -0.3 0 -1 0"
qv_join_run decline
grep -q "^Multiplayer declined slide: supplemental/Deck/talk.qvc$" "$work/decline.log" ||
    fail "no decline: $(grep '^Multiplayer declined' "$work/decline.log")"
[ "$(prompts "$work/decline.log")" = 1 ] || fail "offered again after the decline: $(grep '^Prompt option 0' "$work/decline.log")"
grep -q "^Open project at the end: sample$" "$work/decline.log" || fail "$(grep '^Open project' "$work/decline.log")"

# Launched: the card's project opens, and the room takes it as its project (a state the room
# made before it heard of the card does not take A back). The run lasts a while after the
# choice: opening a project takes its time on a loaded machine.
answer launch "Launch Data" "12 right pose 0.2 1.0 -0.3 0 -1 0"
before=$(grep -c "" "$peer")
qv_join_run launch
for _ in $(seq 600); do grep -q "^Room shared: project 'other'," <<<"$(tail -n +"$((before + 1))" "$peer")" && break; sleep 0.1; done
grep -q "^Room shared: project 'other'," <<<"$(tail -n +"$((before + 1))" "$peer")" ||
    fail "the room's project: $(grep '^Room shared' "$peer" | tail -2)"
grep -q "^Open project at the end: other$" "$work/launch.log" ||
    fail "the card's project: $(grep '^Open project\|card' "$work/launch.log" | tail -3)"
grep -q "^Project box: -12\.000000 -12\.000000 -4\.000000 12\.000000 12\.000000 4\.000000$" "$work/launch.log" ||
    fail "the card's volume: $(grep '^Project box' "$work/launch.log")"
echo "slides: the card offered once, declined and remembered, launched"
