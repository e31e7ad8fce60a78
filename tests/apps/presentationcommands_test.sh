#!/usr/bin/env bash
# qvistor presentations: a presentation made from two library narrations lists, exports and
# imports byte for byte (under the next free name); titles and paths that would leave the
# presentation folder, unknown narrations, damaged files and unlisted paths change nothing.
set -uo pipefail
app="$1"
work="$2"
export QVISTOR_HOME="$work/home"
rm -rf "$work"
mkdir -p "$work"
data="$QVISTOR_HOME/ProgramData/Qvistor"
fail() { echo "FAILED: $*"; exit 1; }

# A narration of 5 s with one project and a 4-byte recording (version 1, build 7).
printf '\x01\x00\x07\x00\x00\x00\x01\x00\x00\x00\x03\x00\x00\x00abc\x00\x00\x00\x00\x05\x00\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00rec!\x00\x00\x00\x00\x00\x00\x00\x00' > "$work/talk.qvn"
"$app" narrations import "$work/talk.qvn" >/dev/null || fail "narration import"
"$app" narrations import "$work/talk.qvn" >/dev/null || fail "second narration import"

[ -z "$("$app" presentations list)" ] || fail "a new library lists something"
[ "$("$app" presentations create Week talk talk2)" = "presentation/Week.qvp" ] || fail "create"
[ "$("$app" presentations create Week talk)" = "presentation/Week2.qvp" ] || fail "create onto a taken title"
[ "$("$app" presentations list | sort)" = "$(printf 'presentation/Week.qvp\t2 narrations\t10 s\npresentation/Week2.qvp\t1 narrations\t5 s')" ] ||
    fail "list: $("$app" presentations list)"

for bad in "../out" "a/b" ".." ""; do
    "$app" presentations create "$bad" talk >/dev/null 2>&1 && fail "title '$bad' accepted"
done
"$app" presentations create Lost nobody >/dev/null 2>&1 && fail "an unknown narration was accepted"
[ ! -e "$data/out.qvp" ] && [ ! -e "$data/presentation/Lost.qvp" ] || fail "a refused create wrote a file"

"$app" presentations export presentation/Week.qvp "$work/week.qvp" || fail "export"
cmp -s "$work/week.qvp" "$data/presentation/Week.qvp" || fail "the exported presentation differs"
[ "$("$app" presentations import "$work/week.qvp")" = "presentation/week.qvp" ] || fail "import"
cp "$work/week.qvp" "$work/Week.qvp"
[ "$("$app" presentations import "$work/Week.qvp")" = "presentation/Week3.qvp" ] || fail "import onto a taken name"
head -c 30 "$work/week.qvp" > "$work/cut.qvp"
"$app" presentations import "$work/cut.qvp" >/dev/null 2>&1 && fail "a cut presentation was imported"

echo keep > "$work/keep.qvp"
"$app" presentations remove "presentation/../../../keep.qvp" >/dev/null 2>&1 && fail "a path outside was removed"
"$app" presentations remove "$work/keep.qvp" >/dev/null 2>&1 && fail "an unlisted path was removed"
[ -f "$work/keep.qvp" ] || fail "a refused remove deleted a file"
"$app" presentations remove presentation/Week2.qvp || fail "remove"
[ ! -e "$data/presentation/Week2.qvp" ] || fail "the removed presentation is still there"
"$app" presentations list | grep -q Week2 && fail "the removed presentation is listed"
"$app" presentation-video "../x" >/dev/null 2>&1 && fail "a video of a title outside the library"
echo "presentation commands: ok"
