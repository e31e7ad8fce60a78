#!/usr/bin/env bash
# A failure reaches the user as one cause that names the file: describe-project on damaged
# containers, and create-project over a series with a plane cut short (TIFF, PNG, DICOM),
# which keeps the project made before.
set -uo pipefail
app="$(realpath "$1")"
work="$2"
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
export QVISTOR_HOME="$work/home"
fail() { echo "FAILED: $*"; exit 1; }

"$app" generate-sample "$work/series" 40 30 6 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/out" good >/dev/null 2>&1 || fail "create-project"
good="$work/out/good/good.qvg"
size=$(stat -c %s "$good")

# Little-endian integers written into a container in place.
put() {  # file offset bytes value
    local file="$1" offset="$2" bytes="$3" value="$4" hex="" i
    for ((i = 0; i < bytes; i++)); do hex+=$(printf '\\x%02x' $(((value >> (8 * i)) & 0xFF))); done
    printf "$hex" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}
get() { od -An -t u"$3" -j "$2" -N "$3" "$1" | tr -d ' '; }  # file offset bytes
table=$(get "$good" $((size - 12)) 8)
root=$(get "$good" $((table + 12)) 8)

# name | damage (a command run on the copy's container, "$1")
cases=(
    "empty|truncate -s 0 \"\$1\""
    "cut inside the headers|truncate -s 20 \"\$1\""
    "cut inside the records|truncate -s $((size / 2)) \"\$1\""
    "wrong magic|printf Q | dd of=\"\$1\" bs=1 conv=notrunc status=none"
    "newer version|put \"\$1\" 4 4 3"
    "negative block width|put \"\$1\" 8 4 $(((1 << 32) - 32))"
    "unknown data type|put \"\$1\" 32 4 9"
    "no index marker|printf Y | dd of=\"\$1\" bs=1 seek=$((size - 1)) conv=notrunc status=none"
    "index position past the end|put \"\$1\" $((size - 12)) 8 $((size + 100))"
    "huge index count|put \"\$1\" $((table + 8)) 4 $(((1 << 31) - 1))"
    "root never written|put \"\$1\" $((table + 12)) 8 0"
    "root record size 0|put \"\$1\" $((root + 4)) 4 0"
    "root start marker|put \"\$1\" $root 4 0"
)
for entry in "${cases[@]}"; do
    what="${entry%%|*}"
    damage="${entry#*|}"
    copy="$work/damaged/${what// /_}"
    rm -rf "$copy"
    mkdir -p "$(dirname "$copy")"
    cp -r "$work/out/good" "$copy"
    container="$copy/good.qvg"
    (set -e; eval "run() { $damage; }"; run "$container") || fail "$what: could not damage the copy"
    "$app" describe-project "$copy" > "$work/out.txt" 2> "$work/err.txt"
    code=$?
    [ "$code" -eq 1 ] || fail "$what: exit $code: $(cat "$work/out.txt" "$work/err.txt")"
    [ -s "$work/out.txt" ] && fail "$what: described: $(cat "$work/out.txt")"
    lines=$(wc -l < "$work/err.txt")
    [ "$lines" -eq 1 ] || fail "$what: $lines lines instead of one cause: $(cat "$work/err.txt")"
    cause=$(cat "$work/err.txt")
    grep -qF "$container" <<< "$cause" || fail "$what: the cause does not name the file: $cause"
    if [ "$what" = "newer version" ]; then
        grep -q 'newer version' <<< "$cause" || fail "$what: $cause"
    else
        grep -q 'newer version' <<< "$cause" && fail "$what: wrong cause: $cause"
    fi
done
"$app" describe-project "$work/out/good" >/dev/null 2>&1 || fail "the sound project does not describe"

# A plane cut short: the failure names that plane's file.
"$app" generate-sample "$work/cut" 200 150 6 >/dev/null || fail "generate-sample cut"
truncate -s 30128 "$work/cut/sample_0003.tif"
got=$("$app" create-project "$work/cut/sample_0000.tif" "$work/out" cut 2>"$work/err.txt") && fail "cut series accepted"
last=$(tail -1 <<< "$got")
grep -q '^Creating the project failed: ' <<< "$last" || fail "cut series text: $got"
grep -qF "$work/cut/sample_0003.tif" <<< "$last" || fail "the failure does not name the cut file: $last"
[ -e "$work/out/cut" ] && fail "the cut series left a project"

# Series written by other programs' writers with one file cut short: the conversion fails
# naming that file, and the project made before from the whole series stays as it was.
here="$(cd "$(dirname "$0")" && pwd)"
/usr/bin/python3 "$here/writeformats.py" "$work/formats" || fail "writing the series"
# name | reference file | the file cut | bytes kept (negative: cut from the end)
cases=(
    "png|png/plane_00.png|png/plane_03.png|-60"
    "dicom pixels|dicom/slice_00.dcm|dicom/slice_03.dcm|-100"
    "dicom header|dicom/slice_00.dcm|dicom/slice_04.dcm|300"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r what reference damaged keep <<< "$entry"
    name="${what// /_}"
    rm -rf "$work/formats" && /usr/bin/python3 "$here/writeformats.py" "$work/formats" || fail "$what: rewriting"
    "$app" create-project "$work/formats/$reference" "$work/out" "$name" >/dev/null 2>&1 || fail "$what: the whole series"
    before=$("$app" describe-project "$work/out/$name") || fail "$what: describe"
    file="$work/formats/$damaged"
    if [ "$keep" -lt 0 ]; then truncate -s "$(($(stat -c %s "$file") + keep))" "$file"; else truncate -s "$keep" "$file"; fi
    got=$("$app" create-project "$work/formats/$reference" "$work/out" "$name" 2>&1) && fail "$what: accepted: $got"
    grep -qF "$file" <<< "$(tail -1 <<< "$got")" || fail "$what: the failure does not name the cut file: $got"
    grep -q "Finished creating project" <<< "$got" && fail "$what: says it finished: $got"
    [ "$("$app" describe-project "$work/out/$name")" = "$before" ] || fail "$what: the old project changed"
done
echo "PASSED"
