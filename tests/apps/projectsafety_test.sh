#!/usr/bin/env bash
# qvistor create-project and describe-project lose nothing a user had: a full disk, a kill,
# two runs at once, concurrent descriptions, non-ASCII paths under any locale and damaged
# metadata all end in either the old project or the whole new one, with honest texts and
# exit codes.
set -uo pipefail
app="$(realpath "$1")"
work="$2"
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
export QVISTOR_HOME="$work/home"
fail() { echo "FAILED: $*"; exit 1; }
# Waits (bounded) until a command succeeds.
wait_for() {
    local deadline=$((SECONDS + 60))
    until eval "$1"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.01
    done
}
# Texts are searched with here-strings: under pipefail, "echo | grep -q" fails when grep
# stops reading early.
# The state of a project's files: any change to them shows.
fingerprint() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 md5sum); }
working_folders() { find "$QVISTOR_HOME" -maxdepth 4 -name ".$1_meta-*" 2>/dev/null | grep -v '\.lock$'; }

"$app" generate-sample "$work/old" 40 30 4 >/dev/null || fail "generate-sample old"
"$app" generate-sample "$work/new" 200 150 24 >/dev/null || fail "generate-sample new"
"$app" create-project "$work/old/sample_0000.tif" "$work/out" brain "" "0.5,0.5,2" >/dev/null || fail "first project"
old_print=$(fingerprint "$work/out/brain")

# 1. Only a project folder is replaced.
mkdir -p "$work/out/documents" && echo "dear" > "$work/out/documents/letter.txt"
echo "a file" > "$work/out/plain"
for name in documents plain; do
    got=$("$app" create-project "$work/new/sample_0000.tif" "$work/out" "$name" 2>/dev/null) && fail "replaced $name"
    grep -q '^Nothing was changed: ' <<< "$got" || fail "refusal text for $name: $got"
done
[ "$(cat "$work/out/documents/letter.txt")" = "dear" ] || fail "documents harmed"
[ "$(cat "$work/out/plain")" = "a file" ] || fail "plain file harmed"
# The folder of the source images, even when it also looks like a project.
got=$("$app" create-project "$work/new/sample_0000.tif" "$work" new 2>/dev/null) && fail "replaced the source folder"
grep -q '^Nothing was changed: ' <<< "$got" || fail "source folder text: $got"
# A file of the project's name that is no container does not make it a project; a real
# container does, and the folder is still refused for holding the images.
echo x > "$work/new/new.qvg"
got=$("$app" create-project "$work/new/sample_0000.tif" "$work" new 2>/dev/null) && fail "replaced the source folder"
grep -q 'is not a project' <<< "$got" || fail "source folder text: $got"
cp "$work/out/brain/brain.qvg" "$work/new/new.qvg"
got=$("$app" create-project "$work/new/sample_0000.tif" "$work" new 2>/dev/null) && fail "replaced the source folder"
grep -q 'holds the images to convert' <<< "$got" || fail "source folder text: $got"
rm "$work/new/new.qvg"
[ -f "$work/new/sample_0023.tif" ] || fail "source images harmed"

# 2. A full disk (a file size limit) at several points: failure is reported, the old project
# stays, and neither a half project nor a working database is left.
# The limits fall in the first block, mid-way, just short of the whole container (its last
# blocks or index) and beyond it; the last one is found from the same conversion unlimited.
"$app" create-project "$work/new/sample_0000.tif" "$work/sizing" brain >/dev/null || fail "sizing run"
near_end=$(( $(stat -c %s "$work/sizing/brain/brain.qvg") / 1024 ))
rm -rf "$work/sizing"
failures=0
for kib in 1 8 32 128 "$near_end" 4096; do
    out=$( (trap '' XFSZ; ulimit -f "$kib"; exec "$app" create-project "$work/new/sample_0000.tif" "$work/out" brain "" "3,3,3") 2>/dev/null)
    status=$?
    if [ $status -eq 0 ]; then
        desc=$("$app" describe-project "$work/out/brain")
        grep -q '^Voxel size: 3 x 3 x 3' <<< "$desc" || fail "limit $kib: success without the voxel size"
        old_print=$(fingerprint "$work/out/brain")
    else
        failures=$((failures + 1))
        grep -q '^Finished creating project.$' <<< "$out" && grep -q "Voxel size set" <<< "$out" &&
            echo "$out" | tail -1 | grep -qv '^Creating the project failed' && fail "limit $kib: failure reported as success: $out"
        [ "$(fingerprint "$work/out/brain")" = "$old_print" ] || fail "limit $kib: the old project changed"
    fi
    [ -e "$work/out/.brain.creating" ] && fail "limit $kib: the temporary project was left"
    [ -z "$(working_folders brain | grep -v -- '-reading-')" ] || fail "limit $kib: a working database was left: $(working_folders brain)"
done
[ $failures -gt 0 ] || fail "no size limit made the conversion fail"

# Back to a known old project for the kill tests.
rm -rf "$work/out/brain"
"$app" create-project "$work/old/sample_0000.tif" "$work/out" brain "" "0.5,0.5,2" >/dev/null || fail "old project again"
old_print=$(fingerprint "$work/out/brain")

# 3. kill -9 at several points: the old project exactly, or the whole new one.
check_old_or_new() {
    local desc
    desc=$("$app" describe-project "$work/out/brain") || fail "$1: the project does not describe: $desc"
    grep -q '^Status: valid$' <<< "$desc" || fail "$1: $desc"
    if grep -q '^Voxel size: 3 x 3 x 3' <<< "$desc"; then
        grep -q '^Extent: 200 x 150 x 24 voxels$' <<< "$desc" || fail "$1: new voxel size without new voxels: $desc"
    else
        [ "$(fingerprint "$work/out/brain")" = "$old_print" ] || fail "$1: the old project changed"
    fi
}
for point in staging progress finished voxel; do
    "$app" create-project "$work/new/sample_0000.tif" "$work/out" brain "" "3,3,3" > "$work/kill.txt" 2>/dev/null &
    pid=$!
    case $point in
        staging) wait_for "[ -e '$work/out/.brain.creating' ] || ! kill -0 $pid 2>/dev/null" ;;
        progress) wait_for "grep -q '^Creating project' '$work/kill.txt' || ! kill -0 $pid 2>/dev/null" ;;
        finished) wait_for "grep -q '^Finished' '$work/kill.txt' || ! kill -0 $pid 2>/dev/null" ;;
        voxel) wait_for "grep -q '^Voxel size set' '$work/kill.txt' || ! kill -0 $pid 2>/dev/null" ;;
    esac
    kill -9 $pid 2>/dev/null
    wait $pid 2>/dev/null
    check_old_or_new "kill at $point"
done
after=$("$app" create-project "$work/new/sample_0000.tif" "$work/out" brain "" "3,3,3" 2>&1) ||
    fail "run after the kills: $(tail -5 <<< "$after")"
[ -e "$work/out/.brain.creating" ] && fail "the killed runs' temporary project was left"
check_old_or_new "after the kills"

# 4. Two runs into one target: one is refused while the other holds the lock, and the
# result always pairs one run's voxels with the same run's voxel size.
# (A lock file carries the mark of this program's lock files: one without it is no lock.)
printf 'qvistor lock file\n' > "$work/out/.race.lock"
exec 9<"$work/out/.race.lock"
flock -n 9 || fail "cannot take the lock"
got=$("$app" create-project "$work/old/sample_0000.tif" "$work/out" race 2>/dev/null) && fail "ran while locked"
grep -q '^Nothing was changed: another run is creating the project "race"' <<< "$got" || fail "lock text: $got"
exec 9>&-
"$app" create-project "$work/old/sample_0000.tif" "$work/out" race "" "1,1,1" > "$work/race1.txt" 2>&1 &
p1=$!
"$app" create-project "$work/new/sample_0000.tif" "$work/out" race "" "2,2,2" > "$work/race2.txt" 2>&1 &
p2=$!
wait $p1; s1=$?
wait $p2; s2=$?
[ $s1 -eq 0 ] || [ $s2 -eq 0 ] || fail "both racing runs failed: $(cat "$work/race1.txt" "$work/race2.txt")"
for f in race1 race2; do
    grep -q '^Finished creating project.$' "$work/$f.txt" ||
        grep -q 'another run is creating' "$work/$f.txt" || fail "$f: $(cat "$work/$f.txt")"
done
desc=$("$app" describe-project "$work/out/race") || fail "race result: $desc"
if grep -q '^Extent: 40 x 30 x 4 voxels$' <<< "$desc"; then
    grep -q '^Voxel size: 1 x 1 x 1' <<< "$desc" || fail "race mixed: $desc"
else
    grep -q '^Voxel size: 2 x 2 x 2' <<< "$desc" || fail "race mixed: $desc"
fi

# 5 and 8. Descriptions change nothing on disk, even eight at once.
print=$(fingerprint "$work/out/brain")
pids=()
for i in 1 2 3 4 5 6 7 8; do
    "$app" describe-project "$work/out/brain" > "$work/desc$i.txt" 2>&1 &
    pids+=($!)
done
for i in 1 2 3 4 5 6 7 8; do
    wait "${pids[$((i - 1))]}" || fail "describe $i: $(cat "$work/desc$i.txt")"
    grep -q '^Status: valid$' "$work/desc$i.txt" || fail "describe $i: $(cat "$work/desc$i.txt")"
    grep -q '^Voxel size: 3 x 3 x 3' "$work/desc$i.txt" || fail "describe $i lost the voxel size"
done
[ "$(fingerprint "$work/out/brain")" = "$print" ] || fail "describing changed the project's files"
listing=$(ls -a "$work/out" "$work/out/brain")
grep -q 'damaged\|unusable' <<< "$listing" && fail "describing set files aside"
[ -z "$(working_folders brain)" ] || fail "describing left a working folder: $(working_folders brain)"

# 6. Non-ASCII names everywhere, under the C locale and a UTF-8 one, and a name that is not
# UTF-8 at all.
for locale in C C.UTF-8; do
    for name in "Ünïcødé" $'lat\xe9n'; do
        dir="$work/dïr $locale"
        mkdir -p "$dir/hömé" "$dir/séries"
        cp "$work/old/"*.tif "$dir/séries/"
        (
            cd "$dir" || exit 1
            export LC_ALL=$locale QVISTOR_HOME="$dir/hömé"
            "$app" create-project "séries/sample_0000.tif" "öut" "$name" "" "1,2,3" >/dev/null || exit 2
            "$app" create-project "séries/sample_0000.tif" "öut" "$name" "8" "1,2,4" >/dev/null || exit 3
            desc=$("$app" describe-project "öut/$name") || exit 4
            grep -q '^Voxel size: 1 x 2 x 4' <<< "$desc" || exit 5
            grep -q '^Samples: 8-Bit' <<< "$desc" || exit 6
        ) || fail "non-ASCII name '$name' under $locale: step $?"
    done
done

# 7. A damaged archive without a backup is reported, never described as valid.
cp -r "$work/out/brain" "$work/out/hurt"
mv "$work/out/hurt/brain.qvg" "$work/out/hurt/hurt.qvg"
mv "$work/out/hurt/brain.qvm" "$work/out/hurt/hurt.qvm"
rm -f "$work/out/hurt/brain.bak"
printf 'garbage' | dd of="$work/out/hurt/hurt.qvm" bs=1 seek=30 conv=notrunc 2>/dev/null
head -c 100 "$work/out/hurt/hurt.qvm" > "$work/cut.qvm" && mv "$work/cut.qvm" "$work/out/hurt/hurt.qvm"
desc=$("$app" describe-project "$work/out/hurt" 2>/dev/null)
[ $? -eq 3 ] || fail "lost metadata: exit code"
grep -q '^Status: metadata lost' <<< "$desc" || fail "lost metadata not reported: $desc"
grep -q 'Status: valid' <<< "$desc" && fail "lost metadata described as valid"

# 11. Too little address space for the conversion's threads or buffers (a virtual memory
# limit): the run ends, never hangs or aborts, says why, and the old project stays as it was.
"$app" create-project "$work/old/sample_0000.tif" "$work/out" tight >/dev/null || fail "tight project"
tight_print=$(fingerprint "$work/out/tight")
for limit in 600000 850000 950000 1000000 1100000; do
    got=$(ulimit -v $limit; timeout 120 "$app" create-project "$work/new/sample_0000.tif" "$work/out" tight 2>/dev/null)
    code=$?
    [ $code -eq 0 ] || [ $code -eq 1 ] || fail "limit $limit: exit code $code: $got"
    if [ $code -eq 1 ]; then
        grep -q '^Creating the project failed: ' <<< "$got" || fail "limit $limit: failure text: $got"
        [ "$(fingerprint "$work/out/tight")" = "$tight_print" ] || fail "limit $limit: the old project changed"
    else
        tight_print=$(fingerprint "$work/out/tight")
    fi
    [ -e "$work/out/.tight.creating" ] && fail "limit $limit left its staging folder"
done

# 10. Strict arguments and honest output.
for bad in "12" "08" "8 "; do
    "$app" create-project "$work/old/sample_0000.tif" "$work/out" strict "$bad" >/dev/null 2>&1 && fail "BITS '$bad' accepted"
done
for bad in "1,2,3,junk" "0x10,1,1" "1,2,3junk"; do
    "$app" create-project "$work/old/sample_0000.tif" "$work/out" strict "" "$bad" >/dev/null 2>&1 && fail "voxel size '$bad' accepted"
done
long=$(printf 'n%.0s' $(seq 300))
got=$("$app" create-project "$work/old/sample_0000.tif" "$work/out" "$long" 2>&1) && fail "300-character name accepted"
grep -q 'is longer than 200 bytes' <<< "$got" || fail "long name text: $got"
grep -q 'QVASSERT' <<< "$got" && fail "long name raised an assertion: $got"
[ -e "$work/out/strict" ] && fail "a refused request left a project"
desc=$("$app" describe-project "$work/out/race")
grep -q '^Extent: \(40 x 30 x 4\|200 x 150 x 24\) voxels$' <<< "$desc" || fail "extent is padded"
for bad in "99999999 2 2" "10x 2 2" "-1 2 2" "0 2 2"; do
    # shellcheck disable=SC2086
    "$app" generate-sample "$work/big" $bad >/dev/null 2>&1
    [ $? -eq 2 ] || fail "generate-sample accepted '$bad'"
done
# A size that parses but is too large is refused before any memory is taken.
got=$("$app" generate-sample "$work/big" 65535 65535 1 2>&1)
[ $? -eq 2 ] || fail "generate-sample of 65535 x 65535 was not refused: $got"
grep -q 'is larger than' <<< "$got" || fail "generate-sample size text: $got"
# Planes that cannot be written (folders in their place): exit 1 and one line naming one of
# them, said as the command ends.
mkdir -p "$work/blocked/sample_0000.tif" "$work/blocked/sample_0003.tif"
"$app" generate-sample "$work/blocked" 8 8 6 >/dev/null 2>"$work/blocked.err"
[ $? -eq 1 ] || fail "generate-sample over unwritable planes did not fail: $(cat "$work/blocked.err")"
[ "$(grep -c '^qvistor: ' "$work/blocked.err")" -eq 1 ] || fail "not one reason: $(cat "$work/blocked.err")"
grep -q "^qvistor: cannot write $work/blocked/sample_000[03].tif$" "$work/blocked.err" ||
    fail "the plane is not named: $(cat "$work/blocked.err")"

# A user's own file with the name of a run's lock file is neither taken nor removed.
for mine in 'my notes' ''; do
    printf '%s' "$mine" > "$work/out/.locked.lock"
    got=$("$app" create-project "$work/old/sample_0000.tif" "$work/out" locked 2>&1) && fail "a run went on over a user's .locked.lock"
    grep -q 'was not made by this program' <<< "$got" || fail "lock text: $got"
    [ "$(cat "$work/out/.locked.lock")" = "$mine" ] || fail "the user's .locked.lock changed"
    [ -e "$work/out/locked" ] && fail "a project was made without its lock"
done
rm "$work/out/.locked.lock"

# Other files a user keeps in a project's folder: the replacement is refused, and they and the
# old project stay as they were.
"$app" create-project "$work/old/sample_0000.tif" "$work/out" kept >/dev/null || fail "create kept"
echo "my notes" > "$work/out/kept/notes.txt"
mkdir "$work/out/kept/figures"
before=$(fingerprint "$work/out/kept")
got=$("$app" create-project "$work/new/sample_0000.tif" "$work/out" kept 2>&1) && fail "a folder with the user's files was replaced"
grep -q 'also holds "figures", "notes.txt", which replacing it would delete' <<< "$got" || fail "text: $got"
[ "$(fingerprint "$work/out/kept")" = "$before" ] && [ -d "$work/out/kept/figures" ] || fail "the refused replacement changed the folder"
rm -r "$work/out/kept/notes.txt" "$work/out/kept/figures"

# Leftovers of metadata writers that were killed go at the next opening for writing; those of
# a living process stay.
dead=$(sh -c 'echo $$')
leftovers="kept.qvm.writing-$dead-0 kept.bak.writing-$dead-3"
for name in $leftovers "kept.qvm.writing-$$-1"; do echo partial > "$work/out/kept/$name"; done
printf 'color,x,y,z\nRed,0,0,0\n' > "$work/point.csv"
"$app" annotations "$work/out/kept" import counts-csv "$work/point.csv" >/dev/null || fail "import into kept"
for name in $leftovers; do [ -e "$work/out/kept/$name" ] && fail "$name of an ended writer stayed"; done
[ -e "$work/out/kept/kept.qvm.writing-$$-1" ] || fail "the file of a living writer was removed"
rm "$work/out/kept/kept.qvm.writing-$$-1"

# The settings file and the card database are their owner's alone, whatever the umask.
(umask 022 && "$app" cards kept >/dev/null 2>&1; "$app" slides list >/dev/null) || fail "cards and slides"
config=$(find "$QVISTOR_HOME" -name config.xml | head -1)
[ -n "$config" ] && [ "$(stat -c %a "$config")" = 600 ] || fail "config.xml: $(stat -c %a "$config")"
cards=$(find "$QVISTOR_HOME" -type d -name cards | head -1)
[ -n "$cards" ] && [ "$(stat -c %a "$cards")" = 700 ] || fail "the card database folder is not private"
[ -z "$(find "$cards" -type f ! -perm 600)" ] || fail "card database files not private: $(ls -l "$cards")"
echo "PASSED"
