#!/usr/bin/env bash
# qvistor library and narrations: a renamed project still describes, also when its entry holds
# the project's folder, and every file of the project (its masks too) moves with it; renames
# onto another entry, onto a file of the new name or of a missing project are refused; a
# narration imported and exported comes back byte for byte; paths that would leave the narration folder, a damaged
# index and a failing save change nothing.
set -uo pipefail
app="$1"
work="$2"
export QVISTOR_HOME="$work/home"
rm -rf "$work"
mkdir -p "$work"
data="$QVISTOR_HOME/ProgramData/Qvistor"
fail() { echo "FAILED: $*"; exit 1; }

"$app" generate-sample "$work/series" 16 16 4 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" Old >/dev/null || fail "create-project"
qvg="$work/projects/Old/Old.qvg"
"$app" library list >/dev/null || fail "library list on a first start"
cat > "$data/QvistorProjectsLibrary.json" <<JSON
{"Projects": {"Old": {"name": "Old", "path": "$qvg", "notes": "keep me"}}, "Hashes": {"h": "Old"}}
JSON
[ "$("$app" library list | cut -f1,2)" = "Old	$qvg" ] || fail "list: $("$app" library list)"

# Renames that would leave the folder or replace a file change nothing.
for bad in "" ".." "a/b" "../x"; do
    "$app" library rename "$qvg" "$bad" >/dev/null 2>&1 && fail "rename to '$bad' accepted"
done
[ -f "$qvg" ] || fail "a refused rename moved the project"
new=$("$app" library rename "$qvg" New) || fail "rename"
[ "$new" = "$work/projects/Old/New.qvg" ] || fail "renamed path: $new"
"$app" describe-project "$new" >/dev/null || fail "the renamed project does not describe"
grep -q '"notes" : "keep me"' "$data/QvistorProjectsLibrary.json" || fail "the entry lost its notes"
"$app" library delete Nobody >/dev/null 2>&1 && fail "deleting an unknown entry succeeded"
"$app" library delete New || fail "delete"
[ -z "$("$app" library list)" ] || fail "the deleted entry is listed"

# An entry holding its project's folder (as the engine stored what `view FOLDER` opened):
# the rename moves the files inside the folder, never the folder, and the project opens.
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" Other >/dev/null || fail "create Other"
cat > "$data/QvistorProjectsLibrary.json" <<JSON
{"Projects": {"Old": {"name": "Old", "path": "$work/projects/Old", "notes": "by folder"},
              "Other": {"name": "Other", "path": "$work/projects/Other/Other.qvg", "notes": "keep Other"}}}
JSON
new=$("$app" library rename "$work/projects/Old" Renamed) || fail "rename of a folder entry"
[ "$new" = "$work/projects/Old/Renamed.qvg" ] || fail "folder entry renamed to: $new"
[ -d "$work/projects/Old" ] && [ ! -e "$work/projects/Renamed.qvg" ] || fail "the folder itself was renamed"
[ -f "$work/projects/Old/Renamed.qvm" ] || fail "the metadata kept the old name: $(ls "$work/projects/Old")"
"$app" describe-project "$new" >/dev/null || fail "the project renamed through its folder entry does not describe"
[ "$("$app" library list | grep '^Renamed' | cut -f2)" = "$new" ] || fail "the entry: $("$app" library list)"
# Onto another entry's name: refused, both entries and their files stay.
index=$(cat "$data/QvistorProjectsLibrary.json")
err=$("$app" library rename "$new" Other 2>&1) && fail "a rename onto another entry's name succeeded"
grep -q "Another entry of the volume library is called \"Other\"" <<<"$err" || fail "message: $err"
[ "$(cat "$data/QvistorProjectsLibrary.json")" = "$index" ] || fail "a refused rename changed the index"
[ -f "$new" ] && [ ! -e "$work/projects/Old/Other.qvg" ] || fail "a refused rename moved the project"
# An entry whose project is gone: refused, the index as it was.
rm -rf "$work/projects/Other"
"$app" library rename "$work/projects/Other/Other.qvg" Third >/dev/null 2>&1 && fail "a missing project was renamed"
[ "$(cat "$data/QvistorProjectsLibrary.json")" = "$index" ] || fail "a refused rename changed the index"
"$app" library delete Renamed && "$app" library delete Other || fail "delete"

# Every file of a project moves with it (the masks' ".qvk", hidden ".NAME.*" files; another
# project "Masks.v2" in the folder keeps its own), or none does: a file of the new name already
# there (a user's own "Mine.qvk", which the renamed project would take for its masks) refuses it.
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" Masks >/dev/null || fail "create Masks"
dir="$work/projects/Masks"
printf 'painted' > "$dir/Masks.qvk"
printf 'kept aside' > "$dir/.Masks.qvk.old"
printf 'another project' > "$dir/Masks.v2.qvg"
printf 'mine' > "$dir/Mine.qvk"
cat > "$data/QvistorProjectsLibrary.json" <<JSON
{"Projects": {"Masks": {"name": "Masks", "path": "$dir/Masks.qvg"}}}
JSON
listing() { (cd "$dir" && ls -A | LC_ALL=C sort); }
before=$(listing)
err=$("$app" library rename "$dir/Masks.qvg" Mine 2>&1) && fail "a rename onto a user's Mine.qvk succeeded"
grep -q "Mine.qvk exists already" <<<"$err" || fail "message: $err"
[ "$(listing)" = "$before" ] || fail "a refused rename moved files: $(listing)"
[ "$(cat "$dir/Mine.qvk")" = mine ] || fail "the user's mask file changed"
new=$("$app" library rename "$dir/Masks.qvg" Cells) || fail "rename of a project with masks"
[ "$new" = "$dir/Cells.qvg" ] || fail "renamed to: $new"
[ "$(listing)" = "$(sed 's/\bMasks\./Cells./; s/Cells\.v2/Masks.v2/' <<<"$before" | LC_ALL=C sort)" ] ||
    fail "not every file moved: $(listing) (was $before)"
[ "$(cat "$dir/Cells.qvk")" = painted ] && [ "$(cat "$dir/.Cells.qvk.old")" = "kept aside" ] || fail "the masks' bytes"
"$app" describe-project "$new" >/dev/null || fail "the project renamed with its masks does not describe"
"$app" library delete Cells || fail "delete Cells"

# A damaged index is kept aside and nothing saves over it.
printf '{"Projects": {' > "$data/QvistorProjectsLibrary.json"
"$app" library list >/dev/null 2>&1 && fail "a damaged index listed"
[ "$(cat "$data/QvistorProjectsLibrary.json.damaged")" = '{"Projects": {' ] || fail "the damaged index was not kept"

# Narrations: import (twice: the second takes the next free name), export, rename, move, remove.
printf '\x01\x00\x07\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00abc\x00\x00\x00\x00\x05\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00rec!\x00\x00\x00\x00\x00\x00\x00\x00' > "$work/talk.qvn"
[ "$("$app" narrations import "$work/talk.qvn")" = "narration/talk.qvn" ] || fail "import"
[ "$("$app" narrations import "$work/talk.qvn")" = "narration/talk2.qvn" ] || fail "import onto a taken name"
"$app" narrations export narration/talk.qvn "$work/back.qvn" || fail "export"
cmp -s "$work/talk.qvn" "$work/back.qvn" || fail "the exported narration differs"

# The preview picture: none at first, then a PNG set and read back pixel for pixel.
"$app" narrations thumbnail narration/talk.qvn --get "$work/none.png" >/dev/null 2>&1 && fail "a missing picture was written"
here=$(dirname "$0")
/usr/bin/python3 - "$work/in.png" <<'PY' || fail "writing the test picture"
import struct, sys, zlib
rows = b"".join(b"\0" + bytes(sum(((x * 40, y * 90, 200) for x in range(4)), ())) for y in range(2))
chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 4, 2, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
"$app" narrations thumbnail narration/talk.qvn --set "$work/in.png" || fail "thumbnail --set"
"$app" narrations thumbnail narration/talk.qvn --get "$work/out.png" || fail "thumbnail --get"
PYTHONPATH="$here" /usr/bin/python3 -c '
import sys, pngrows
w, h, rows = pngrows.decode(sys.argv[1])
want = [bytes(sum(((x * 40, y * 90, 200) for x in range(4)), ())) for y in range(2)]
sys.exit(0 if (w, h) == (4, 2) and [bytes(r) for r in rows] == want else 1)' "$work/out.png" || fail "the picture read back differs"
"$app" narrations thumbnail narration/talk.qvn --set "$work/missing.png" >/dev/null 2>&1 && fail "a missing PNG was set"
cmp -s <(head -c 37 "$work/talk.qvn") <(head -c 37 "$data/narration/talk.qvn") || fail "the picture changed the record's start"
"$app" narrations export narration/talk.qvn "$work/pictured.qvn" || fail "export with a picture"
"$app" narrations thumbnail narration/talk.qvn --set "$work/in.png" || fail "second --set"
cmp -s "$work/pictured.qvn" "$data/narration/talk.qvn" || fail "setting the same picture again changed the file"
mkdir -p "$data/narration/old"
"$app" narrations rename narration/talk2.qvn narration/intro.qvn || fail "rename"
"$app" narrations move narration/intro.qvn narration/old/intro.qvn 0 || fail "move"
[ "$("$app" narrations list | grep qvn)" = "$(printf '0\tnarration/old/intro.qvn\n0\tnarration/talk.qvn')" ] ||
    fail "list: $("$app" narrations list)"
index=$(cat "$data/narrationLibrary.json")
for bad in "../x" "a/b" "" "narration/../QvistorProjectsLibrary.json.damaged"; do
    "$app" narrations remove "$bad" >/dev/null 2>&1 && fail "remove '$bad' accepted"
    "$app" narrations rename narration/talk.qvn "$bad" >/dev/null 2>&1 && fail "rename to '$bad' accepted"
    "$app" narrations export "$bad" "$work/x.qvn" >/dev/null 2>&1 && fail "export of '$bad' accepted"
done
[ "$(cat "$data/narrationLibrary.json")" = "$index" ] || fail "a refused call changed the index"
[ -f "$data/QvistorProjectsLibrary.json.damaged" ] || fail "a refused path deleted a file"
head -c 20 "$work/talk.qvn" > "$work/short.qvn"
"$app" narrations import "$work/short.qvn" >/dev/null 2>&1 && fail "a truncated narration was imported"
"$app" narrations remove narration/talk.qvn || fail "remove"
[ -e "$data/narration/talk.qvn" ] && fail "the removed narration is still on disk"

# A save that cannot replace the index fails and keeps the old one.
mkdir -p "$data/narrationLibrary.json.tmp/blocker"
index=$(cat "$data/narrationLibrary.json")
"$app" narrations rename narration/old/intro.qvn narration/old/x.qvn >/dev/null 2>&1 && fail "a failed save reported success"
[ "$(cat "$data/narrationLibrary.json")" = "$index" ] || fail "a failed save changed the index"
[ -f "$data/narration/old/intro.qvn" ] || fail "a failed save left the narration moved"
"$app" narrations remove narration/old/intro.qvn >/dev/null 2>&1 && fail "a remove without a save reported success"
[ -f "$data/narration/old/intro.qvn" ] || fail "a remove without a save deleted the narration"
echo "PASSED"
