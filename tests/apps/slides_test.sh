#!/usr/bin/env bash
# qvistor slides: pictures come in at most 1080 pixels on their longer side and never over a
# taken name; a deck exported as ".qvSlides" (checked with unzip, "indices.json" last) and
# imported again restores its files and indices; archives and paths that would leave the
# library, archives that cannot be unpacked whole or unpack beyond the size or entry cap, and
# pictures beyond the pixel cap change nothing; a deck at the entry cap lists quickly.
set -uo pipefail
app="$1"
work="$2"
export QVISTOR_HOME="$work/home"
rm -rf "$work"
mkdir -p "$work/in/Talk/Sub/Deeper"
data="$QVISTOR_HOME/ProgramData/Qvistor"
fail() { echo "FAILED: $*"; exit 1; }

/usr/bin/python3 - "$work/in" <<'PY' || fail "writing the test pictures"
import struct, sys, zlib
def png(path, width, height):
    row = b"\0" + bytes((x * 7) & 255 for x in range(width * 3))
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))
png(sys.argv[1] + "/wide.png", 1920, 1080)
png(sys.argv[1] + "/Talk/s1.png", 8, 6)
open(sys.argv[1] + "/Talk/Sub/s2.qvc", "wb").write(b"card bytes")
open(sys.argv[1] + "/Talk/Sub/Deeper/s3.txt", "wb").write(b"notes")
PY
size() { /usr/bin/python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }

"$app" slides list >/dev/null || fail "list on a first start"
[ "$("$app" slides add "$work/in/wide.png")" = "supplemental/wide.png" ] || fail "add"
[ "$(size "$data/supplemental/wide.png")" = "1080x607" ] || fail "stored size $(size "$data/supplemental/wide.png")"
[ "$("$app" slides add "$work/in/wide.png")" = "supplemental/wide2.png" ] || fail "add onto a taken name"
[ "$("$app" slides add "$work/in/Talk")" = "supplemental/Talk" ] || fail "add a folder"
grep -q "^2	supplemental/Talk/$" <<<"$("$app" slides list)" || fail "the folder's position: $("$app" slides list)"

# The deck: the folder's slides, the subfolder's where it stands.
"$app" slides activate Talk > "$work/active.txt" || fail "activate"
grep -q "^active	supplemental/Talk$" "$work/active.txt" || fail "active folder: $(cat "$work/active.txt")"
[ "$(grep -c '^slide ' "$work/active.txt")" = 3 ] || fail "slides: $(cat "$work/active.txt")"
grep -q "^active	supplemental/Talk$" <<<"$("$app" slides list)" || fail "the active folder is not remembered"

# Export, then import after removing the deck: the same files and indices.
"$app" slides export supplemental/Talk "$work/Talk.qvSlides" || fail "export"
unzip -l "$work/Talk.qvSlides" > "$work/entries.txt" || fail "unzip -l: $(cat "$work/entries.txt")"
names=$(awk 'NR > 3 && $4 != "" && $1 ~ /^[0-9]+$/ {print $4}' "$work/entries.txt")
[ "$(echo "$names" | tail -1)" = "indices.json" ] || fail "indices.json is not last: $names"
for entry in Sub/ Sub/Deeper/ s1.png Sub/s2.qvc Sub/Deeper/s3.txt; do
    grep -qx "$entry" <<< "$names" || fail "$entry is not in the archive: $names"
done
unzip -v "$work/Talk.qvSlides" | grep -E " (Defl|BZip|LZMA)" && fail "an entry is compressed"
"$app" slides list | grep "supplemental/Talk" | sort > "$work/before.txt"
"$app" slides remove supplemental/Talk || fail "remove"
[ -e "$data/supplemental/Talk" ] && fail "the removed deck is on disk"
"$app" slides import "$work/Talk.qvSlides" > "$work/imported.txt" || fail "import"
[ "$(head -1 "$work/imported.txt")" = "supplemental/Talk" ] || fail "imported as $(head -1 "$work/imported.txt")"
diff -r "$work/in/Talk" "$data/supplemental/Talk" || fail "the imported files differ"
"$app" slides list | grep "supplemental/Talk" | grep -v "^[0-9]*	supplemental/Talk/$" | sort > "$work/after.txt"
grep -v "^[0-9]*	supplemental/Talk/$" "$work/before.txt" | diff - "$work/after.txt" || fail "the imported indices differ"

# Archives that would leave the library are refused whole.
/usr/bin/python3 - "$work" <<'PY' || fail "writing the hostile archives"
import sys, zipfile
for name, entry in (("climb", "../../escape.txt"), ("absolute", "/tmp/escape-slides.txt"), ("inner", "a/../../../escape.txt")):
    with zipfile.ZipFile(sys.argv[1] + "/" + name + ".qvSlides", "w") as z:
        z.writestr("ok.txt", "fine")
        z.writestr(zipfile.ZipInfo(entry), "escaped")
PY
find "$work" -name "*.txt" ! -path "*/in/*" ! -name files-before.txt | sort > "$work/files-before.txt"
for archive in climb absolute inner; do
    "$app" slides import "$work/$archive.qvSlides" >/dev/null 2>&1 && fail "the $archive archive was imported"
    [ -e "$data/supplemental/$archive" ] && fail "the $archive archive left a folder"
done
[ -e /tmp/escape-slides.txt ] && fail "an absolute entry was written"
find "$work" -name "*.txt" ! -path "*/in/*" ! -name files-before.txt | sort | diff "$work/files-before.txt" - || fail "a refused archive wrote a file"

# Archives that cannot be unpacked whole: a file and a folder of one name, a name twice, a
# file in a folder the archive never declares or declares again after it, more than 1 GiB
# unpacked (a 5 MB archive).
/usr/bin/python3 - "$work" <<'PY' || fail "writing the archives that cannot be unpacked whole"
import sys, warnings, zipfile
warnings.simplefilter("ignore")
def archive(name, entries):
    with zipfile.ZipFile(sys.argv[1] + "/" + name + ".qvSlides", "w") as z:
        for entry, data in entries:
            z.writestr(entry, data)
archive("clash", [("a", "file"), ("a/inside.txt", "in the folder")])
archive("redeclared", [("d/", ""), ("d/x.txt", "dropped when d/ comes again"), ("d/", "")])
archive("twice", [("s.txt", "first"), ("s.txt", "second")])
archive("undeclared", [("ok.txt", "fine"), ("sub/lost.txt", "no folder entry")])
with zipfile.ZipFile(sys.argv[1] + "/bomb.qvSlides", "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    with z.open("zeros.bin", "w") as out:
        chunk = bytes(1 << 20)
        for _ in range(1025):
            out.write(chunk)
PY
[ "$(stat -c %s "$work/bomb.qvSlides")" -lt 8000000 ] || fail "the bomb is no small archive"
for archive in clash twice undeclared redeclared bomb; do
    err=$("$app" slides import "$work/$archive.qvSlides" 2>&1) && fail "the $archive archive was imported"
    grep -qE "cannot be unpacked whole|more than 1073741824 bytes" <<<"$err" || fail "$archive: message: $err"
    grep -q "^File:\|^line:" <<<"$err" && fail "$archive: debug lines in the refusal: $err"
    [ -e "$data/supplemental/$archive" ] && fail "the $archive archive left a folder"
    [ -e "$data/supplementalImport.tmp" ] && fail "the $archive archive left its staging folder"
    "$app" slides list | grep -q "supplemental/$archive" && fail "the $archive archive was registered"
done
rm -f "$work/bomb.qvSlides"

# Entries: an archive of more than 10000 files and folders is refused before anything is
# unpacked; one of 10000 empty files comes in, and the commands after it stay quick (the
# reload gave each unnumbered name the next free position by a look over every entry:
# quadratic, a minute for these).
/usr/bin/python3 - "$work" <<'PY' || fail "writing the archives of many entries"
import sys, zipfile
for name, count in (("many", 10000), ("toomany", 10001)):
    with zipfile.ZipFile(sys.argv[1] + "/" + name + ".qvSlides", "w") as z:
        for i in range(count):
            z.writestr("s%05d.txt" % i, b"")
PY
err=$("$app" slides import "$work/toomany.qvSlides" 2>&1) && fail "an archive of 10001 entries was imported"
grep -q "more than 10000 files and folders" <<<"$err" || fail "toomany: message: $err"
[ -e "$data/supplemental/toomany" ] || [ -e "$data/supplementalImport.tmp" ] && fail "the refused archive left files"
"$app" slides import "$work/many.qvSlides" >/dev/null || fail "an archive of 10000 entries was refused"
start=$(date +%s%N)
timeout -k 1 20 "$app" slides activate many > "$work/many.txt" || fail "activating the large deck"
timeout -k 1 20 "$app" slides list > "$work/many.txt" || fail "list after the large import"
elapsed=$((($(date +%s%N) - start) / 1000000))
[ "$elapsed" -lt 8000 ] || fail "showing a deck of 10000 slides took $elapsed ms"
[ "$(grep -c "^[0-9]*	supplemental/many/s" "$work/many.txt")" = 10000 ] || fail "not every slide is numbered"
[ "$(grep -c "^slide [0-9]*	supplemental/many/s" "$work/many.txt")" = 10000 ] || fail "not every slide is shown"
# One more file: the deck is not exported as an archive the import would refuse.
rm -f "$work/many.qvSlides"
: > "$data/supplemental/many/extra.txt"
err=$("$app" slides export supplemental/many "$work/many.qvSlides" 2>&1) && fail "a deck of 10001 entries was exported"
grep -q "more than 10000 files and folders" <<<"$err" || fail "export: message: $err"
[ -e "$work/many.qvSlides" ] && fail "the refused export left an archive"
"$app" slides activate Talk >/dev/null && "$app" slides remove supplemental/many || fail "remove the large deck"
rm -f "$work/toomany.qvSlides"

# A picture of more pixels than may be decoded (8193 x 8193 grey, a 70 kB file) is refused
# unread.
/usr/bin/python3 - "$work/huge.png" <<'PY' || fail "writing the huge picture"
import struct, sys, zlib
side = 8193
chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
rows = zlib.compressobj(1)
data = b"".join(rows.compress(bytes(side + 1)) for _ in range(side)) + rows.flush()
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0))
                           + chunk(b"IDAT", data) + chunk(b"IEND", b""))
PY
err=$("$app" slides add "$work/huge.png" 2>&1) && fail "a picture beyond the pixel cap was added"
grep -q "more than the 67108864 a picture may have" <<<"$err" || fail "message: $err"
[ -e "$data/supplemental/huge.png" ] && fail "the refused picture was written"

# Paths outside the library and renames onto taken names change nothing.
echo keep > "$data/outside.txt"
for bad in outside.txt supplemental/../outside.txt /etc/hostname supplemental; do
    "$app" slides remove "$bad" >/dev/null 2>&1 && fail "remove '$bad' accepted"
done
[ -f "$data/outside.txt" ] || fail "a refused remove deleted a file"
"$app" slides rename supplemental/wide.png supplemental/wide2.png >/dev/null 2>&1 && fail "a rename replaced a file"
[ "$(size "$data/supplemental/wide2.png")" = "1080x607" ] || fail "the taken name changed"
# A move into another folder at a position.
position() { "$app" slides list | awk -F'\t' -v p="$1" '$1 ~ /^[0-9]+$/ && $2 == p {print $1}'; }
s1=$(position supplemental/Talk/s1.png)
"$app" slides move supplemental/wide.png supplemental/Talk 0 || fail "move"
[ "$(position supplemental/Talk/wide.png)" = 0 ] || fail "moved position: $("$app" slides list)"
[ "$(position supplemental/Talk/s1.png)" = $((s1 + 1)) ] || fail "the deck did not open a gap: $("$app" slides list)"
[ "$(position supplemental/wide2.png)" = 0 ] || fail "the old folder did not close its gap: $("$app" slides list)"
echo "slides: ok"
