#!/usr/bin/env bash
# The library entry `view` makes for a project it opens by its folder holds the project file,
# which `library rename` renames inside the folder (the project then opens under the new
# name); a rename while `view` has the project open is refused and changes nothing.
# usage: libraryview_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
app="$1"
cd "$2"  # the working folder holds data.kz
work="$3"
rm -rf "$work" "$QVISTOR_HOME"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }
viewer=
trap 'qv_stop "$viewer"' EXIT
# The view writes beside the lock meanwhile: a file that goes while find walks makes find fail,
# which under pipefail would read as "no lock"; only what find printed counts. Only the working
# folder's own lock counts (its name ends in the 16-digit digest): a reading copy beside it
# ("-reading-PID-N", a short read of the same metadata) holds a lock of its own for a moment.
view_holds_lock() {
    [ -n "$(find "$QVISTOR_HOME" -regextype posix-extended -regex '.*/\.Second_meta-[0-9a-f]{16}/LOCK' 2>/dev/null)" ]
}

"$app" generate-sample "$work/series" 16 16 4 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" First >/dev/null || fail "create-project"
out=$("$app" view "$work/projects/First" --screenshot "$work/first.png" 2>&1) || fail "view by folder: $out"
entry=$("$app" library list | awk -F'\t' '$1 == "First" {print $2}')
[ "$entry" = "$work/projects/First/First.qvg" ] || fail "the entry holds '$entry': $("$app" library list)"
new=$("$app" library rename "$entry" Second) || fail "rename of the entry view made"
[ "$new" = "$work/projects/First/Second.qvg" ] || fail "renamed to $new"
"$app" describe-project "$work/projects/First" >/dev/null || fail "the renamed project does not open by its folder"

# Open in a view: the rename is refused until the view has ended.
"$app" view "$new" --frames 1000000 >"$work/view.log" 2>&1 &
viewer=$!
for _ in $(seq 600); do
    view_holds_lock && break
    kill -0 "$viewer" 2>/dev/null || fail "the view ended early: $(cat "$work/view.log")"
    sleep 0.1
done
view_holds_lock || fail "the view did not open the project"
err=$("$app" library rename "$new" Third 2>&1) && fail "a rename of a project open in a view succeeded"
grep -q "is open" <<<"$err" || fail "message: $err"
[ -f "$new" ] && [ ! -e "$work/projects/First/Third.qvg" ] || fail "a refused rename moved the project"
# (The view itself writes the index meanwhile, its thumbnail: only the entries are compared.)
[ "$("$app" library list | cut -f1,2)" = "Second	$new" ] || fail "a refused rename changed the entries: $("$app" library list)"
kill "$viewer"
wait "$viewer" 2>/dev/null
viewer=
third=$("$app" library rename "$new" Third) || fail "rename after the view ended"
"$app" describe-project "$third" >/dev/null || fail "the project does not open after the rename"
echo ok
