#!/usr/bin/env bash
# `create-project` onto the name of an existing project, as a user who runs the README's first
# session again: a project holding nothing but its voxels is replaced; one holding a user's
# work (each kind in turn, and all of them) is refused with what would be lost named, keeps
# that work and its library entry, and is replaced only with --replace, which says what it held.
# A project whose metadata archive no longer reads is not taken for one without work.
# usage: createprojectreplace_test.sh QVISTOR WORK ARCHIVE_FOLDER
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$(realpath "$1")" "$3" "$2"
work="$(realpath "$work")"
export QVISTOR_HOME="$work/home"

"$app" generate-sample "$work/stack" 32 32 8 >/dev/null || fail "generate-sample"
printf 'color,x,y,z\n0,1,2,3\n1,4,5,6\n' > "$work/counts.csv"
printf 'v 1 1 1\nv 10 1 1\nv 1 10 1\nf 1 2 3\n' > "$work/tri.obj"
project="$work/projects/blobs"
create() { "$app" create-project "$work/stack/sample_0000.tif" "$work/projects" blobs "" "0.5,0.5,2" "$@"; }

out=$(create 2>&1) || fail "first create-project: $out"
out=$(create 2>&1) || fail "a project of voxels only is not replaced: $out"
grep -qxF "Finished creating project." <<<"$out" || fail "no replacement: $out"
grep -q "was replaced" <<<"$out" && fail "a project of voxels only said it held work: $out"

# add KIND: one kind of work in the project.
add() {
    case "$1" in
        label) "$app" labels "$project" add Cortex ;;
        counts) "$app" annotations "$project" import counts-csv "$work/counts.csv" ;;
        mesh) "$app" annotations "$project" import mesh "$work/tri.obj" ;;
        masks) printf 'painted' > "$project/blobs.qvk" ;;
        # Labels in an archive that no longer reads (its backup gone too): not taken for none.
        damaged) "$app" labels "$project" add Cortex && head -c 100 /dev/urandom > "$project/blobs.qvm" &&
                 rm -f "$project/blobs.bak" ;;
    esac >/dev/null 2>&1 || fail "adding $1"
}
# kind, what the refusal names
while IFS='|' read -r kinds named; do
    out=$(create --replace 2>&1) || fail "a fresh project for $kinds: $out"
    for kind in $kinds; do add "$kind"; done
    before=$("$app" describe-project "$project" 2>&1)
    out=$(create 2>/dev/null)
    status=$?
    [ "$status" -eq 1 ] || fail "$kinds: exit $status, not 1: $out"
    expected="Nothing was changed: the project at \"$project\" holds $named, which replacing it would delete. Give --replace to replace it all the same."
    [ "$out" = "$expected" ] || fail "$kinds: said \"$out\", not \"$expected\""
    [ "$("$app" describe-project "$project" 2>&1)" = "$before" ] || fail "$kinds: the refused run changed the project"
    "$app" library list | grep -q "^blobs	$project/blobs.qvg	" || fail "$kinds: the library entry went"
    out=$(create --replace 2>&1) || fail "$kinds with --replace: $out"
    grep -qxF "The project at \"$project\" was replaced; it held $named." <<<"$out" ||
        fail "$kinds: --replace did not say what it replaced: $out"
    grep -qxF "Finished creating project." <<<"$out" || fail "$kinds: --replace did not finish: $out"
    "$app" describe-project "$project" | grep -qxF "Meshes: 0" || fail "$kinds: the replaced project kept its meshes"
    [ -e "$project/blobs.qvk" ] && fail "$kinds: the replaced project kept its masks"
    "$app" labels "$project" | grep -q Cortex && fail "$kinds: the replaced project kept its labels"
done <<'CASES'
label|1 label
counts|2 counting points
mesh|1 mesh
masks|painted masks (blobs.qvk)
damaged|a metadata archive that could not be read (blobs.qvm)
label counts mesh masks|2 counting points, 1 label, 1 mesh and painted masks (blobs.qvk)
CASES
"$app" create-project "$work/stack/sample_0000.tif" --replace >/dev/null 2>&1
[ $? -eq 2 ] || fail "a short command line with --replace is no usage error"
echo "ok"
