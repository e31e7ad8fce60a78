#!/usr/bin/env bash
# Mesh files through `qvistor annotations PROJECT import|export mesh`: an export writes exactly
# the stored meshes and nothing beside them; formats that are not read, positions a mesh cannot
# hold and multi-file imports with one bad file change nothing and fail with the file named;
# a damaged mesh record fails its export instead of writing an empty file.
# usage: meshfiles_test.sh QVISTOR WORK PUTRECORD
set -uo pipefail
app="$1"
work="$2"
putrecord="$3"  # replaces the bytes of a project database record
rm -rf "$work"
mkdir -p "$work/cwd"
fail() { echo "FAILED: $*"; exit 1; }

"$app" generate-sample "$work/series" 16 16 8 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"
project="$work/projects/sample"

tri() {  # FILE X: one triangle with its first corner at x = X
    printf 'v %s 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n' "$2" > "$1"
}
# The stored meshes, as an export into a fresh folder writes them: "name lines" per mesh.
stored() {
    rm -rf "$work/stored"
    mkdir -p "$work/stored"
    "$app" annotations "$project" export mesh "$work/stored" >/dev/null 2>&1 || return 1
    for f in "$work/stored"/*; do echo "$(basename "$f") $(tr '\n' '|' < "$f")"; done
}

tri "$work/tri.obj" 0
tri "$work/other.obj" 5
out=$("$app" annotations "$project" import mesh "$work/tri.obj" "$work/other.obj" 2>&1) || fail "import: $out"
grep -q "^Imported 2 meshes" <<<"$out" || fail "import text: $out"

# An export from another folder writes each mesh and nothing else, there or in the folder it
# runs from, and says nothing is wrong.
mkdir -p "$work/out"
out=$(cd "$work/cwd" && "$app" annotations "$project" export mesh "$work/out" 2>&1) || fail "export: $out"
[ "$out" = "Exported 2 meshes to $work/out" ] || fail "export text: $out"
[ -z "$(ls -A "$work/cwd")" ] || fail "the export left files where it ran: $(ls -A "$work/cwd")"
[ "$(ls "$work/out" | tr '\n' ' ')" = "other tri " ] || fail "exported files: $(ls -A "$work/out")"
[ "$(cat "$work/out/tri")" = "$(printf 'v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\nv 0.000000 1.000000 0.000000\nf 1 2 3')" ] ||
    fail "tri as exported: $(cat "$work/out/tri")"
before=$(stored) || fail "the stored meshes cannot be exported"

# Refused imports: each fails, names the file at fault, and leaves the meshes as they were;
# with several files, the good ones are not kept either. (A mesh of the same name as a stored
# one would have replaced it.)
printf 'solid x\nendsolid x\n' > "$work/shape.stl"
printf 'ply\nformat ascii 1.0\nend_header\n' > "$work/shape.ply"
: > "$work/shape"
tri "$work/far.obj" 1e39
tri "$work/farneg.obj" -1e39
tri "$work/beyond.obj" 2e18
tri "$work/new.obj" 2
mkdir -p "$work/again"
tri "$work/again/tri.obj" 9
while IFS='|' read -r bad files; do
    # shellcheck disable=SC2086
    out=$("$app" annotations "$project" import mesh $files 2>&1)
    [ $? -eq 1 ] || fail "$bad: the import was not refused: $out"
    grep -q "$bad" <<<"$out" || fail "$bad is not named: $out"
    grep -q "^Imported" <<<"$out" && fail "$bad: an import is reported: $out"
    [ "$(stored)" = "$before" ] || fail "$bad: the meshes changed: $(stored)"
done <<EOF
shape.stl|$work/shape.stl
shape.ply|$work/new.obj $work/shape.ply
shape is not read|$work/shape
far.obj|$work/far.obj
farneg.obj|$work/farneg.obj
beyond.obj|$work/new.obj $work/beyond.obj
far.obj|$work/again/tri.obj $work/new.obj $work/far.obj
two files|$work/tri.obj $work/again/tri.obj
EOF
out=$("$app" annotations "$project" import mesh "$work/shape.stl" 2>&1)
grep -q "\.obj, \.glb, \.fbx, \.ng, \.stp and \.step" <<<"$out" || fail "the formats read are not listed: $out"
# File names are bytes, in any locale: UTF-8 and Latin-1 names import and export.
tri "$work/$(printf '\xc3\xa9t\xc3\xa9').obj" 3
tri "$work/$(printf 'caf\xe9').obj" 4
mkdir -p "$work/named"
out=$(LC_ALL=C "$app" annotations "$project" import mesh "$work/$(printf '\xc3\xa9t\xc3\xa9').obj" \
      "$work/$(printf 'caf\xe9').obj" 2>&1) || fail "import of non-ASCII names: $out"
out=$(LC_ALL=C "$app" annotations "$project" export mesh "$work/named" 2>&1) || fail "export of non-ASCII names: $out"
[ -s "$work/named/$(printf '\xc3\xa9t\xc3\xa9')" ] && [ -s "$work/named/$(printf 'caf\xe9')" ] ||
    fail "non-ASCII names as exported: $(ls "$work/named")"
# A large but finite position is kept.
tri "$work/big.obj" 1e17
out=$("$app" annotations "$project" import mesh "$work/big.obj" 2>&1) || fail "import of 1e17: $out"

# A damaged geometry record: its export fails and writes no file for it, in a folder or to a
# file of its own name; the other meshes still read.
"$putrecord" "$project" "meshes::other" 0102030405 || fail "damage the record"
mkdir -p "$work/damaged"
out=$("$app" annotations "$project" export mesh "$work/damaged" 2>&1)
[ $? -eq 1 ] || fail "a damaged mesh exported: $out"
grep -q "other is damaged" <<<"$out" || fail "the damage is not named: $out"
[ -e "$work/damaged/other" ] && fail "a file for the damaged mesh: $(wc -c < "$work/damaged/other") bytes"
[ -z "$(find "$work/damaged" -name '*.partial')" ] || fail "a partial file was left"
echo OK
