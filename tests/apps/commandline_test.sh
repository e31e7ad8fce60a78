#!/usr/bin/env bash
# The host program's command line as a new user meets it: every command explains itself with
# --help (exit 0, its usage, an example), a mistyped command is one line with a hint, and the
# usual first mistakes are named: a series' folder where one file is asked for (converted), an
# image file given to describe-project, a window without a display, a project without cards.
# usage: commandline_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

listed=$("$app" --help) || fail "--help exit $?"
commands=$(sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p' <<<"$listed")
[ "$(wc -l <<<"$commands")" -ge 30 ] || fail "the command list: $listed"
for command in $commands; do
    out=$("$app" "$command" --help 2>&1) || fail "$command --help exit $?: $out"
    grep -q "^usage: qvistor $command" <<<"$out" || fail "$command --help shows no usage: $out"
    grep -A1 -q "^example:" <<<"$out" || fail "$command --help shows no example: $out"
    # The example runs the command it explains.
    grep -A1 "^example:" <<<"$out" | tail -1 | grep -q "qvistor $command\b" || fail "$command's example: $out"
    [ "$("$app" help "$command")" = "$out" ] || fail "help $command differs from $command --help"
done

# Mistyped and unknown commands: one line each, exit 2.
while IFS='|' read -r typed expected; do
    err=$("$app" "$typed" 2>&1 >/dev/null)
    status=$?
    [ "$status" = 2 ] || fail "'$typed' exit $status"
    [ "$(wc -l <<<"$err")" = 1 ] || fail "'$typed' printed more than a line: $err"
    if [ -n "$expected" ]; then
        grep -q "did you mean '$expected'" <<<"$err" || fail "'$typed' gives no hint of $expected: $err"
    else
        ! grep -q "did you mean" <<<"$err" || fail "'$typed' gives a hint: $err"
    fi
done <<'CASES'
creat-project|create-project
describe-projct|describe-project
rendr-project|render-project
presentation|presentations
frobnicate|
CASES

"$app" generate-sample "$work/series" 32 32 6 >/dev/null || fail "generate-sample"
echo "notes" >"$work/series/readme.txt"
out=$("$app" create-project "$work/series" "$work/projects" fromfolder 2>&1) || fail "a folder: $out"
grep -q "sample_0000.tif, the first image file in the folder" <<<"$out" || fail "the file taken is not named: $out"
"$app" describe-project "$work/projects/fromfolder" | grep -q "^Extent: 32 x 32 x 6" || fail "the folder's series"
mkdir -p "$work/nothing"
err=$("$app" create-project "$work/nothing" "$work/projects" none 2>&1) && fail "an empty folder converted"
grep -q "holds no image file" <<<"$err" || fail "empty folder: $err"
[ ! -e "$work/projects/none" ] || fail "an empty folder left a project"

# A numbered series with a plane missing converts, and says so.
cp -r "$work/series" "$work/gapped"
rm "$work/gapped/sample_0003.tif"
out=$("$app" create-project "$work/gapped/sample_0000.tif" "$work/projects" gapped 2>&1) || fail "a gapped series: $out"
grep -q "^Plane 3 is missing from the numbered series (0 to 5)" <<<"$out" || fail "the gap is not said: $out"

err=$("$app" describe-project "$work/series/sample_0002.tif" 2>&1)
[ $? = 1 ] || fail "describe-project of an image file succeeded"
grep -q "is an image file, not a project: convert its series first with" <<<"$err" || fail "image file: $err"
grep -q "qvistor create-project $work/series/sample_0002.tif DIRECTORY NAME" <<<"$err" || fail "no way on: $err"

err=$(env -u DISPLAY -u WAYLAND_DISPLAY "$app" view "$work/projects/fromfolder" --frames 1 2>&1)
[ $? = 1 ] || fail "a view without a display succeeded"
grep -q "run the command under xvfb-run -a" <<<"$err" || fail "no display: $err"

out=$("$app" cards fromfolder 2>"$work/cards.err") || fail "cards of a project without any"
[ -z "$out" ] || fail "cards listed: $out"
grep -q "fromfolder has no cards" "$work/cards.err" || fail "no cards: $(cat "$work/cards.err")"
"$app" cards "$work/projects/fromfolder" 2>"$work/cards.err" >/dev/null
grep -q "kept by the project's name .*not its path: qvistor cards fromfolder" "$work/cards.err" ||
    fail "a path given to cards: $(cat "$work/cards.err")"
echo "command line: OK"
