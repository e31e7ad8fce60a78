#!/usr/bin/env bash
# The mesh review list of `qvistor view PROJECT --review MESH`, driven with synthetic X input
# (xdotool): a generated project with one imported mesh and three review records "cell",
# "Beta" and "alpha". Ctrl shows the volume menu with the list on top; the rows are sorted by
# name ascending (upper-cased: alpha before Beta); a click on a row puts its record under
# review and lights it; the menu key closes the list and the volume menu, the project stays.
# usage: meshreviewmenu_test.sh QVISTOR ARCHIVE_FOLDER WORK MESHTAGS
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/xsearch.sh"
source "$here/viewwindow.sh"
cd "$2"  # the working folder holds data.kz
view_test_begin "$1" "$3"
meshtags="$4"

centre() {  # KIND NAME: the centre of the last printed rectangle
    grep "^$1 $2 " "$log" | tail -1 | awk '{printf "%d %d\n", ($3 + $5) / 2, ($4 + $6) / 2}'
}
press() {  # CONTROL: a click at the centre of its last printed rectangle
    local at
    at=$(centre Control "$1")
    [ -n "$at" ] || fail "no rectangle of $1"
    xdotool mousemove --window "$win" $at
    sleep 0.3
    xdotool click --window "$win" 1
}

cube_mesh_project series
"$meshtags" "$work/projects/Meshes" cell Beta alpha || fail "writing the review records"

: >"$log"
"$app" view --screenshot-key "$work/shot" "$work/projects/Meshes" --review Cube >"$log" 2>&1 &
pid=$!
view_window
await 0 "^Open project: Meshes"
sleep 2
m=$(mark)
key Control_L
await "$m" "^Menu: 0 open, 5 state(s)$"
await "$m" "^Review list: 'Progress Reviewed: 0 / 3', rows alpha=Unreviewed Beta=Unreviewed cell=Unreviewed, "
await "$m" "^Control Row:alpha "
# The rows stand top to bottom in the shown order.
rows=$(tail -n +"$((m + 1))" "$log" | grep "^Control Row:" | head -3 | awk '{print $2, $4}')
[ "$(echo "$rows" | awk '{print $1}' | tr '\n' ' ')" = "Row:alpha Row:Beta Row:cell " ] || fail "rows: $rows"
echo "$rows" | awk 'NR > 1 && $2 <= last {exit 1} {last = $2}' || fail "rows not top to bottom: $rows"
m=$(mark)
press Row:Beta
await "$m" "^Review list: .*, under review Beta$"
m=$(mark)
press Row:alpha
await "$m" "^Review list: .*, under review alpha$"
# The menu key closes the list and the volume menu below it; the project stays open.
m=$(mark)
key Control_L
await "$m" "^Menu: 0 closed, 3 state(s)$"
sleep 1
[ "$(since "$m" "^Open project: none")" -eq 0 ] || fail "the project closed with the list"
stop
echo "PASSED"
