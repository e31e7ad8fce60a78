#!/usr/bin/env bash
# A command whose project's metadata cannot be archived when it closes the project fails:
# a non-zero exit and a line that names the archive, the reason and the folder where the
# metadata stays; nothing is lost, and the next opening reads that folder. The archive is
# kept from its place by a folder in the way (a cause that holds for root too), with the
# working folder a run left behind already in place, as an earlier failed close leaves it.
# usage: closefailure_test.sh QVISTOR WORK ARCHIVE_FOLDER SOURCE_FOLDER
set -uo pipefail
app="$(realpath "$1")"
work="$2"
src="$4"
cd "$3"  # the working folder holds the engine's data.kz
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
fail() { echo "FAILED: $*"; exit 1; }

/usr/bin/python3 "$src/writeseries.py" labels "$work/series" 20 || fail "write series"
"$app" create-project "$work/series/label_0000.tif" "$work/projects" labels >/dev/null || fail "create project"
project="$work/projects/labels"
archive="$project/labels.qvm"
# The working folder of the project: the archive's contents, where a failed close leaves them.
folder=$(/usr/bin/python3 - "$archive" "$QVISTOR_HOME/LocalAppData/Qvistor" <<'PY'
import hashlib, os, sys, zipfile
archive, root = sys.argv[1], sys.argv[2]
digest = hashlib.sha256(os.path.realpath(archive).encode()).hexdigest()[:16]
folder = os.path.join(root, ".labels_meta-" + digest)
zipfile.ZipFile(archive).extractall(folder)
print(folder)
PY
) || fail "working folder"
backup=$(md5sum < "$project/labels.bak" 2>/dev/null || echo none)
mv "$archive" "$work/archive.qvm"
mkdir -p "$archive/in-the-way"

# 1. Commands that write and close: the failure is theirs.
expect_failure() {
    local what="$1"
    shift
    out=$("$@" 2>&1) && fail "$what exited 0: $out"
    grep -q "^qvistor: The metadata of $archive was not archived: Cannot replace $archive: .*; it stays in $folder" \
        <<<"$out" || fail "$what: $out"
    [ -d "$folder" ] || fail "$what: the working folder went"
    [ -d "$archive/in-the-way" ] || fail "$what: the folder in the way changed"
    [ "$(md5sum < "$project/labels.bak" 2>/dev/null || echo none)" = "$backup" ] || fail "$what: the backup changed"
    ls -a "$project" | grep -q '\.writing' && fail "$what: a temporary archive stayed: $(ls -a "$project")"
    return 0
}
expect_failure "create-meshes" "$app" create-meshes "$project" --by-intensity
expect_failure "labels add" "$app" labels "$project" add kept
grep -q "Added the label" <<<"$out" && fail "a label reported as added: $out"

# 2. Nothing was lost: the next opening reads the folder; once the archive can take its place
# a close writes it and the folder goes.
rm -rf "$archive"
mkdir -p "$work/export"
out=$("$app" annotations "$project" export mesh "$work/export" 2>&1) || fail "export from the folder: $out"
grep -q "^Exported 2 meshes" <<<"$out" || fail "the meshes of the failed close: $out"
out=$("$app" labels "$project" 2>&1) || fail "labels: $out"
grep -q "^Label: kept$" <<<"$out" || fail "the label of the failed close: $out"
out=$("$app" labels "$project" add second 2>&1) || fail "labels add with the archive free: $out"
[ -f "$archive" ] || fail "no archive after a close that could write it"
[ -d "$folder" ] && fail "the working folder stayed after the archive was written"
out=$("$app" labels "$project" 2>&1) || fail "labels from the archive: $out"
grep -q "^Label: kept$" <<<"$out" && grep -q "^Label: second$" <<<"$out" || fail "labels from the archive: $out"
echo "ok"
