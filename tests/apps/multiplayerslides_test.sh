#!/usr/bin/env bash
# A card file (".qvc") among the slides, from the multiplayer tool in a loopback room
# (`serve-room`; the other engine joined with its own copy of the sample project). The deck
# holds a card of another project; the tool's "Next Slide" steps onto it and the prompt offers
# it. "Launch Data" opens the card's project; "Don't Launch Data" keeps the project, and the
# touch pad on the same slide does not offer it again.
# usage: multiplayerslides_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"
qv_room_begin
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
"$app" slides activate Deck | grep -q "^slide 0	supplemental/Deck/talk.qvc$" || fail "the deck: $("$app" slides list)"

# The other engine has a project of that name too: it follows the room to it.
qv_peer_prepare() {
    QVISTOR_HOME="$work/peer-home" "$app" create-project "$work/other-series/sample_0000.tif" "$work/peer-projects" other \
        >/dev/null || fail "the other engine's second project"
}
qv_room_with_peer "^Room users: "
# run NAME: A joins with the script NAME.txt.
run() {
    "$app" view "$project" --join "127.0.0.1:$udp" --menu help --controllers "$work/$1.txt" >"$work/$1.log" 2>&1 ||
        fail "$1 run: $(tail -5 "$work/$1.log")"
    grep -q "^Controller script: all .* steps replayed$" "$work/$1.log" || fail "$1: $(grep 'Controller script' "$work/$1.log")"
}
# The multiplayer tool from the toolbar.
echo "0 right pose 0.2 1.2 -0.3 0 0 -1" >"$work/still.txt"
echo "2 right pose 0.2 1.2 -0.3 0 0 -1" >>"$work/still.txt"
run still
$py "$here/menuaim.py" "$work/still.log" "$work/take.txt" click,right,1,MultiplayerTool wait,1.5 || fail "aiming at the toolbar"
run take
grep -q "^Tools: right MultiplayerTool," "$work/take.log" || fail "the tool: $(grep '^Tools' "$work/take.log")"

# "Next Slide": the radial menu's right, a hand moved to the user's right (the tracking space's
# x, in the world as the room turned it) with the touch pad held; the hand then rests aside.
right=$($py - "$here" "$work/take.log" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from menuaim import Placement
world = Placement(open(sys.argv[2]).read()).world
print(",".join("%.4f" % (0.08 * world[r][0]) for r in range(3)))
PY
) || fail "the user's right"
$py "$here/menuaim.py" "$work/take.log" "$work/aim.txt" pose,right,0.2,1.0,-0.3,0,-1,0 wait,0.3 \
    "radial,right,$right" wait,1.5 || fail "aiming the radial menu"
start=$(tail -1 "$work/take.txt" | cut -d' ' -f1)
cp "$work/take.txt" "$work/offer.txt"
awk -v s="$start" '{ $1 = sprintf("%.4f", $1 + s); print }' "$work/aim.txt" >>"$work/offer.txt"
run offer
# prompts LOG: how often the prompt came up in that run.
prompts() { grep -c '^Prompt option 0 "Launch Data": ' "$1"; }
[ "$(prompts "$work/offer.log")" = 1 ] || fail "the card slide's offer: $(grep '^Prompt option' "$work/offer.log")"
grep -q '^Prompt option 1 "Don'"'"'t Launch Data": ' "$work/offer.log" || fail "no decline option"
grep -q "^Multiplayer declined slide: none$" "$work/offer.log" || fail "declined unasked: $(grep '^Multiplayer declined' "$work/offer.log")"

# answer NAME OPTION STEPS...: the offer's script, then the grip on the prompt's OPTION where the
# offer run saw it float, then script lines STEPS ("+SECONDS rest", after the grip).
answer() {
    local name="$1" option="$2"
    shift 2
    cp "$work/offer.txt" "$work/$name.txt"
    $py - "$here" "$work/offer.log" "$option" "$(tail -1 "$work/offer.txt" | cut -d' ' -f1)" "$@" \
        >>"$work/$name.txt" <<'PY' || fail "$name script"
import sys
sys.path.insert(0, sys.argv[1])
from handaim import Hands
from menuaim import Placement
log = open(sys.argv[2]).read()
hands = Hands(Placement(log).world)
line = [l for l in log.splitlines() if l.startswith('Prompt option ') and ('"%s":' % sys.argv[3]) in l][0]
at = [float(v) for v in line.split(":")[1].split()]
t = float(sys.argv[4]) + 0.5
# Held for a second: slow frames still see the hand on the option, pressed and let go.
print(f"{t:.3f} right {hands.pose(at, [0, 0, -1])}")
print(f"{t + 0.5:.3f} right press grip")
print(f"{t + 1.5:.3f} right release grip")
print(f"{t + 2.0:.3f} right pose 0.2 1.0 -0.3 0 -1 0")
for step in sys.argv[5:]:
    offset, rest = step.split(" ", 1)
    print(f"{t + 2.0 + float(offset):.3f} {rest}")
PY
}

# Declined: the project stays, and the touch pad on the same slide offers it no more.
answer decline "Don't Launch Data" "0.5 right press pad" "0.9 right release pad" "2.5 right pose 0.2 1.0 -0.3 0 -1 0"
run decline
grep -q "^Multiplayer declined slide: supplemental/Deck/talk.qvc$" "$work/decline.log" ||
    fail "no decline: $(grep '^Multiplayer declined' "$work/decline.log")"
[ "$(prompts "$work/decline.log")" = 1 ] || fail "offered again after the decline: $(grep '^Prompt option 0' "$work/decline.log")"
grep -q "^Open project at the end: sample$" "$work/decline.log" || fail "$(grep '^Open project' "$work/decline.log")"

# Launched: the card's project opens, here and, through the room, on the other engine. The
# run lasts a while after the choice: opening a project takes its time on a loaded machine.
answer launch "Launch Data" "12 right pose 0.2 1.0 -0.3 0 -1 0"
before=$(grep -c "" "$peer")
run launch
for _ in $(seq 600); do tail -n +"$((before + 1))" "$peer" | grep -q "^Open project: other," && break; sleep 0.1; done
tail -n +"$((before + 1))" "$peer" | grep -q "^Room shared: project 'other'," ||
    fail "the room's project: $(grep '^Room shared' "$peer" | tail -2)"
tail -n +"$((before + 1))" "$peer" | grep -q "^Open project: other," ||
    fail "the other engine's project: $(grep '^Open project' "$peer" | tail -2)"
grep -q "^Open project at the end: other$" "$work/launch.log" ||
    fail "the card's project: $(grep '^Open project\|card' "$work/launch.log" | tail -3)"
grep -q "^Project box: -12\.000000 -12\.000000 -4\.000000 12\.000000 12\.000000 4\.000000$" "$work/launch.log" ||
    fail "the card's volume: $(grep '^Project box' "$work/launch.log")"
echo "slides: the card offered once, declined and remembered, launched"
