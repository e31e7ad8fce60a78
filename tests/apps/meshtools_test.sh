#!/usr/bin/env bash
# The mesh review and mesh selector tools by hand, over the scripted OpenVR runtime, on a
# generated project with two imported cubes, "Alpha" and "Beta" (Beta tagged "organ" and
# "cells", reaching out of the volume on x). Review: the right hand takes Mesh Review, starts
# the review from its panel, paints a stroke on the mesh under review (Beta, whose name sorts
# last), grades it Good from the radial menu, paints Alpha and grades it Bad;
# "annotations export mesh-review" holds both with grades, times and markers, and a second
# run that starts the review again loads them once. Selection: the laser picks Beta, whose
# label names it and its tags; "Create Mask" fills region 1's mask with Beta's inside clamped
# to the volume; dragging the "organ" slider stores "tagOpacities::organ" once, at the drag's
# end, and Beta is drawn with that opacity.
# usage: meshtools_test.sh QVISTOR ARCHIVE_FOLDER WORK MESHTAGS
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$1" "$2" "$3"
meshtags="$4"

"$app" generate-sample "$work/series" 40 40 40 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" tools "" 0.002,0.002,0.002 >/dev/null ||
    fail "create-project"
project="$work/projects/tools"
# The volume spans 0.08 on each axis; Beta's box reaches to 0.10 on x.
$py - "$work" <<'PY'
import sys
faces = [(1, 3, 4), (1, 4, 2), (5, 6, 8), (5, 8, 7), (1, 2, 6), (1, 6, 5), (3, 7, 8), (3, 8, 4), (1, 5, 7), (1, 7, 3), (2, 4, 8), (2, 8, 6)]
for name, lo, hi in (("Alpha", (0.01, 0.01, 0.01), (0.03, 0.03, 0.03)), ("Beta", (0.05, 0.03, 0.03), (0.10, 0.05, 0.05))):
    v = [(x, y, z) for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])]
    out = ["v %g %g %g" % p for p in v] + ["f %d %d %d" % t for t in faces]
    open("%s/%s.obj" % (sys.argv[1], name), "w").write("\n".join(out) + "\n")
PY
for mesh in Alpha Beta; do
    out=$("$app" annotations "$project" import mesh "$work/$mesh.obj" 2>&1) || fail "import $mesh: $out"
done
"$meshtags" "$project" cells organ || fail "the project's tags"
"$meshtags" "$project" --mesh Beta organ cells || fail "Beta's tags"

qv_place_controllers
run() {  # NAME STEP...: a controller run of menuaim steps after the placement run
    local name="$1"; shift
    $py "$here/menuaim.py" "$work/placed.log" "$work/$name.txt" "$@" || fail "aiming $name"
    "$app" view "$project" --menu help --controllers "$work/$name.txt" "${extra[@]}" >"$work/$name.log" 2>&1 ||
        fail "$name run: $(tail -5 "$work/$name.log")"
    grep -q "^Controller script: all .* steps replayed$" "$work/$name.log" || fail "$name replay"
}
line() { grep "^$2" "$work/$1.log" | tail -1; }

# ---- review ---------------------------------------------------------------------------------
# The stroke: the trigger held while the hand, pointing back away from the menus, moves 9 cm
# in steps of 3 (markers are 2.5 cm apart in the scene).
stroke="pose,right,0.10,1.0,-0.35,0,0,1 wait,0.2 press,right,trigger pose,right,0.13,1.0,-0.35,0,0,1 pose,right,0.16,1.0,-0.35,0,0,1 pose,right,0.19,1.0,-0.35,0,0,1 release,right,trigger"
begin="click,right,1,MeshReviewTool wait,0.5 click,right,2,UserContentRight,0.5,0.1 wait,0.5"
extra=()
# shellcheck disable=SC2086
run review $begin $stroke wait,0.3 radial,right,0.1,0,0 wait,0.3 $stroke wait,0.3 radial,right,-0.1,0,0 wait,0.5
grep -q "^Tools: right MeshReviewTool," "$work/review.log" || fail "tool: $(line review Tools)"
[ "$(line review 'Mesh review:')" = "Mesh review: on, under review Alpha" ] || fail "review state: $(line review 'Mesh review:')"
beta=$(line review 'Mesh Beta:'); alpha=$(line review 'Mesh Alpha:')
[[ "$beta" =~ ^"Mesh Beta: grade 1, "([0-9]+)" markers" ]] && [ "${BASH_REMATCH[1]}" -ge 2 ] || fail "Beta: $beta"
betaMarkers=${BASH_REMATCH[1]}
[[ "$alpha" =~ ^"Mesh Alpha: grade 2, "([0-9]+)" markers" ]] && [ "${BASH_REMATCH[1]}" -ge 2 ] || fail "Alpha: $alpha"
alphaMarkers=${BASH_REMATCH[1]}

exported() {  # the review document's summary: label grade markers colours reviewTime>0
    rm -f "$work/review.json"
    "$app" annotations "$project" export mesh-review "$work/review.json" >/dev/null 2>&1 || { echo none; return; }
    $py - "$work/review.json" <<'PY'
import json, sys
for e in sorted(json.load(open(sys.argv[1]))["meshReview"], key=lambda e: e["label"]):
    marks = e.get("pointMarkers") or []
    colours = sorted(set(m["color"] for m in marks))
    assert all("direction_x" not in m for m in marks), "a marker at the tip has no direction"
    print(e["label"], e["grade"], len(marks), colours, "timed" if e["reviewTime"] > 0 else "untimed")
PY
}
want="Alpha Bad $alphaMarkers [0] timed
Beta Good $betaMarkers [0] timed"
[ "$(exported)" = "$want" ] || fail "exported review: $(exported) (wanted $want)"
# Reopened, the review starts again from the stored record: nothing doubles.
run again $begin wait,0.5
[[ "$(line again 'Mesh Beta:')" == "Mesh Beta: grade 1, $betaMarkers markers"* ]] || fail "reloaded: $(line again 'Mesh Beta:')"
[[ "$(line again 'Mesh Alpha:')" == "Mesh Alpha: grade 2, $alphaMarkers markers"* ]] || fail "reloaded: $(line again 'Mesh Alpha:')"
[ "$(exported)" = "$want" ] || fail "exported after reopening: $(exported)"
echo "review ok"
