#!/usr/bin/env bash
# `qvistor upload`, `qvistor sharing` and `qvistor scripts` against a loopback python
# http.server standing in for the upload-address service, the object store and the sharing
# service: the packed project and its address on success, clear failures that leave no
# temporary file, the sharing cases, and byte-exact script records.
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
app="$(realpath "$1")"
work="$2"
here="$(dirname "$(realpath "$0")")"
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
export QVISTOR_HOME="$work/home"
fail() { echo "FAILED: $*"; exit 1; }

/usr/bin/python3 "$here/fakevaultra.py" "$work" "$work/port" &
server=$!
trap 'qv_stop $server' EXIT
for _ in $(seq 100); do [ -f "$work/port" ] && break; sleep 0.1; done
[ -f "$work/port" ] || fail "the loopback services did not start"
base="http://127.0.0.1:$(cat "$work/port")"
export QVISTOR_VAULTRA_FRONTEND_ADDRESS="http://vaultra.example"
b64() { printf '%s' "$1" | base64 -w0; }
temporaries() { find "$QVISTOR_HOME" -name '*ForUpload*' 2>/dev/null; }

# ---- upload ---------------------------------------------------------------------------
"$app" generate-sample "$work/series" 16 16 4 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" cells >/dev/null || fail "create-project"
project="$work/projects/cells/cells.qvg"
[ -f "$project" ] || fail "no project file: $(ls -R "$work/projects")"
/usr/bin/python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\nthumb")' "$work/thumb.png"

export QVISTOR_VAULTRA_UPLOAD_ADDRESS="$base/ok"
out=$("$app" upload projects cells "$project" --zip --thumbnail "$work/thumb.png" --notes "Two channels" 2>"$work/err") ||
    fail "upload: $out $(cat "$work/err")"
expected="http://vaultra.example/upload/project/$(b64 "$base/store/projects/cells_ForUpload.zip")/$(b64 "$base/store/thumbnails/thumb.png")/$(b64 "Two channels")/$(b64 cells)"
[ "$out" = "$expected" ] || fail "address: got $out, expected $expected"
listing=$(unzip -l "$work/store/projects/cells_ForUpload.zip") || fail "the stored archive is no zip"
grep -q " cells.qvg$" <<<"$listing" || fail "no cells.qvg entry: $listing"
grep -q " cells.qvm$" <<<"$listing" || fail "no cells.qvm entry: $listing"
[ "$(grep -c '^ *[0-9]' <<<"$listing")" -eq 3 ] || fail "entries other than two: $listing"
unzip -v "$work/store/projects/cells_ForUpload.zip" | grep -q "Defl" && fail "an entry is compressed"
unzip -p "$work/store/projects/cells_ForUpload.zip" cells.qvg | cmp -s - "$project" || fail "cells.qvg differs"
grep -qx "x-amz-acl: public-read" "$work/store/projects/cells_ForUpload.zip.headers" || fail "no public-read header"
grep -qx "x-amz-acl: public-read" "$work/store/thumbnails/thumb.png.headers" || fail "no public-read header on the thumbnail"
cmp -s "$work/store/thumbnails/thumb.png" "$work/thumb.png" || fail "the thumbnail differs"
[ -f "$work/thumb.png" ] || fail "the caller's thumbnail was deleted"
[ -z "$(temporaries)" ] || fail "temporary files left: $(temporaries)"
grep -q "s3cret" "$work/err" && fail "the signed address was printed: $(cat "$work/err")"

# Under a NAME other than the project file's: the project's own metadata, named NAME too.
out=$("$app" upload projects renamed "$project" --zip 2>"$work/err") || fail "upload under another name: $(cat "$work/err")"
listing=$(unzip -l "$work/store/projects/renamed_ForUpload.zip") || fail "the renamed archive is no zip"
grep -q " renamed.qvg$" <<<"$listing" && grep -q " renamed.qvm$" <<<"$listing" || fail "renamed entries: $listing"
unzip -p "$work/store/projects/renamed_ForUpload.zip" renamed.qvm | cmp -s - "$work/projects/cells/cells.qvm" ||
    fail "renamed.qvm is not the project's metadata"

# A plain file: sent as it is, kept.
printf 'presentation bytes' >"$work/talk.qvp"
out=$("$app" upload presentations "my talk" "$work/talk.qvp" 2>/dev/null) || fail "plain upload: $out"
[ "$out" = "http://vaultra.example/upload/presentation/$(b64 "$base/store/presentations/talk.qvp")/noThumbnail/noNotes/$(b64 "my talk")" ] ||
    fail "plain address: $out"
[ -f "$work/talk.qvp" ] || fail "the caller's file was deleted"

# Failures: a clear message, exit 1, no address, nothing left behind.
for mode in 404 500 nonjson nourl silent; do
    export QVISTOR_VAULTRA_UPLOAD_ADDRESS="$base/$mode"
    start=$(date +%s)
    out=$("$app" upload projects cells "$project" --zip --thumbnail "$work/thumb.png" --timeout 2 2>"$work/err")
    status=$?
    [ $status -eq 1 ] || fail "$mode: exit $status, out $out"
    [ -z "$out" ] || fail "$mode: an address was printed: $out"
    grep -q "qvistor: the upload failed: thumbnail:" "$work/err" || fail "$mode: no reason: $(cat "$work/err")"
    [ $(( $(date +%s) - start )) -lt 20 ] || fail "$mode: the wait was not bounded"
    [ -z "$(temporaries)" ] || fail "$mode: temporary files left: $(temporaries)"
done
export QVISTOR_VAULTRA_UPLOAD_ADDRESS="$base/ok"
"$app" upload projects cells "$work/missing.qvg" --zip >/dev/null 2>&1 && fail "a missing project was uploaded"
[ -z "$(temporaries)" ] || fail "temporary files left after a missing project"
"$app" upload projects cells >/dev/null 2>&1; [ $? -eq 2 ] || fail "a missing argument is no usage error"

# ---- sharing --------------------------------------------------------------------------
export QVISTOR_PRESENTATION_SERVICE_ADDRESS="$base/share/"
export QVISTOR_PROJECT_SERVICE_ADDRESS="$base/share/"
export QVISTOR_PRESENTATION_SERVICE_TOKEN="tok-123"
out=$("$app" sharing presentation get 42) || fail "get 42: $out"
grep -qx "title: Neurons" <<<"$out" && grep -qx "size MB: 12.500000" <<<"$out" || fail "entry 42: $out"
out=$("$app" sharing presentation get 6) || fail "get 6: $out"
grep -qx "size MB: 0.000000" <<<"$out" || fail "an empty size is not 0: $out"
for id in 404 5; do
    "$app" sharing presentation get $id >/dev/null 2>&1 && fail "entry $id was shown"
done
out=$("$app" sharing presentation unpublish 7 2>&1) || fail "unpublish: $out"
grep -q "^POST /share/unpublishPresentation/7 Bearer tok-123$" "$work/requests.log" || fail "no unpublish request: $(cat "$work/requests.log")"
"$app" sharing presentation delete 7 >/dev/null 2>&1 || fail "delete"
grep -q "^DELETE /share/presentation/7 Bearer tok-123$" "$work/requests.log" || fail "no delete request"
out=$("$app" sharing project publish 3 2>&1) && fail "a project change without its token succeeded: $out"
QVISTOR_PRESENTATION_SERVICE_ADDRESS="http://sharing.example/" "$app" sharing presentation publish 7 >"$work/out" 2>&1 &&
    fail "the token went over plain http to another host"
grep -q "https" "$work/out" || fail "no reason for the refused token: $(cat "$work/out")"
grep -q "tok-123" "$work/out" && fail "the token was printed"
out=$("$app" sharing presentation download "$base/files/my talk.qvp" "$work/got.qvp") || fail "download: $out"
grep -q "^GET /files/my%20talk.qvp " "$work/requests.log" || fail "the space was not escaped"
grep -qx "download percentage after the call: 0" <<<"$out" || fail "percentage: $out"
[ "$(stat -c %s "$work/got.qvp")" -eq 300000 ] || fail "the download is not whole"
"$app" sharing presentation download "$base/files/none" "$work/none.qvp" >/dev/null 2>&1 && fail "a 404 download succeeded"
ls "$work" | grep -q "^none.qvp" && fail "a failed download left a file"
# No file in the answer: the destination keeps what it held.
for answer in status204 status304 nolocation; do
    printf 'kept' >"$work/kept.qvp"
    "$app" sharing presentation download "$base/files/$answer" "$work/kept.qvp" >/dev/null 2>"$work/err" &&
        fail "a download answered with $answer succeeded"
    grep -q "status" "$work/err" || fail "$answer: no reason given: $(cat "$work/err")"
    [ "$(cat "$work/kept.qvp")" = kept ] || fail "$answer replaced the destination"
    ls "$work" | grep -q "^kept.qvp." && fail "$answer left a temporary file"
done
"$app" sharing presentation submit "$base/files/announced" T A D c t >/dev/null 2>&1 || fail "submit"
grep -q '"dataSize":"2.500000"' "$work/submitted.json" || fail "size text: $(cat "$work/submitted.json")"
rm -f "$work/submitted.json"
out=$("$app" sharing presentation submit "$base/files/unannounced" T A D c t 2>&1) && fail "a link without a length was submitted"
grep -q "No data was found at the link provided" <<<"$out" || fail "no notification: $out"
[ -f "$work/submitted.json" ] && fail "an entry without data was posted"

# ---- scripts --------------------------------------------------------------------------
data="$QVISTOR_HOME/ProgramData/Qvistor"
"$app" scripts python create x p && "$app" scripts python create y q || fail "python create"
[ "$(od -An -tx1 "$data/pythonScripts/PythonScriptRecords.bin" | tr -d ' \n')" = \
  "020000000100000078010000007001000000790100000071" ] || fail "python records: $(od -An -tx1 "$data/pythonScripts/PythonScriptRecords.bin")"
printf 'Hello' >"$work/hello.txt"
"$app" scripts teleprompter create intro "$work/hello.txt" || fail "teleprompter create"
[ "$(od -An -tx1 "$data/scripts/intro.txt" | tr -d ' \n')" = "0500000048656c6c6f" ] || fail "script file bytes"
[ "$("$app" scripts teleprompter show intro)" = "Hello" ] || fail "show"
printf 'Other' >"$work/other.txt"
"$app" scripts teleprompter create intro "$work/other.txt" 2>/dev/null && fail "a taken name was created again"
[ "$("$app" scripts teleprompter show intro)" = "Hello" ] || fail "a taken name lost its text"
"$app" scripts teleprompter create outro "$work/other.txt" || fail "create outro"
"$app" scripts teleprompter rename intro outro 2>/dev/null && fail "a rename onto a taken name"
"$app" scripts teleprompter rename intro start || fail "rename"
[ "$("$app" scripts teleprompter list | tr '\n' ' ')" = "start outro " ] || fail "list: $("$app" scripts teleprompter list)"
"$app" scripts teleprompter remove start || fail "remove"
[ -e "$data/scripts/start.txt" ] && fail "the removed script's file stayed"
"$app" scripts teleprompter create ../evil "$work/other.txt" 2>/dev/null && fail "a climbing name was created"
[ -e "$data/evil.txt" ] && fail "a climbing name reached the disk"

# A damaged records file is kept aside under its name and a suffix, and the command fails
# naming it; the next command rebuilds the list from the folder's files.
for kind in python:pythonScripts/PythonScriptRecords.bin teleprompter:scripts/ScriptRecords.bin; do
    records="$data/${kind#*:}"
    kind="${kind%%:*}"
    printf '\x05\x00\x00\x00\x01\x00' >"$records"
    if [ "$kind" = python ]; then arg=p; else arg="$work/hello.txt"; fi
    err=$("$app" scripts "$kind" create later "$arg" 2>&1) && fail "$kind: a create over a damaged records file succeeded"
    grep -qF "is kept as $records.damaged" <<<"$err" || fail "$kind: message: $err"
    [ "$(od -An -tx1 "$records.damaged" | tr -d ' \n')" = "050000000100" ] || fail "$kind: the damaged file was not kept"
    [ -e "$records" ] && fail "$kind: the damaged records file was replaced"
    "$app" scripts "$kind" list >/dev/null || fail "$kind: list after the damaged file was kept aside"
done
[ "$("$app" scripts teleprompter list)" = "outro" ] || fail "the rebuilt list: $("$app" scripts teleprompter list)"

# Teleprompter texts: the longest text that can be read back is stored and shown; one byte
# more, or a device that never ends, is refused without reading on.
limit=$((64 * 1024 * 1024 - 4))
head -c "$limit" /dev/zero | tr '\0' 'a' >"$work/longest.txt"
"$app" scripts teleprompter create longest "$work/longest.txt" || fail "the longest text was refused"
[ "$("$app" scripts teleprompter show longest | wc -c)" = "$limit" ] || fail "the longest text does not read back"
printf 'a' >>"$work/longest.txt"
err=$("$app" scripts teleprompter create longer "$work/longest.txt" 2>&1) && fail "a text longer than can be read back was stored"
grep -q "larger than a teleprompter text may be" <<<"$err" || fail "message: $err"
rm -f "$work/longest.txt"
err=$(timeout 60 "$app" scripts teleprompter create zero /dev/zero 2>&1); status=$?
[ "$status" -eq 1 ] || fail "/dev/zero: exit $status: $err"
[ -e "$data/scripts/zero.txt" ] || [ -e "$data/scripts/longer.txt" ] && fail "a refused text was written"
[ "$("$app" scripts teleprompter list | tr '\n' ' ')" = "outro longest " ] || fail "list: $("$app" scripts teleprompter list)"
echo "online services and scripts: ok"
