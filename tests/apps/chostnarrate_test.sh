#!/usr/bin/env bash
# qvistor-chost narrate records, saves, lists and plays a narration and builds, reads back and
# plays a presentation through the C exports alone; the narration it saved is then listed by
# qvistor narrations list, and a second recording of the same name gets the next free name.
# usage: chostnarrate_test.sh QVISTOR QVISTOR-CHOST ARCHIVE_FOLDER
set -euo pipefail
qvistor="$1"
chost="$2"
cd "$3"  # the working folder holds data.kz
fail() { echo "FAILED: $*"; exit 1; }
rm -rf "$QVISTOR_HOME"
mkdir -p "$QVISTOR_HOME"

out="$("$chost" narrate --name "talk one")" || fail "narrate: exit $?: $out"
grep -qx "audio: 2708 bytes taken, 2709 bytes refused (out of range: count)" <<<"$out" || fail "audio: $out"
grep -qx "recorded: talk one, [0-9]* s, saved as narration/talk one.qvn" <<<"$out" || fail "recorded: $out"
grep -qx "played: talk one; callbacks: play playing stop playing; at the end of the recording 1.00" <<<"$out" \
    || fail "played: $out"
grep -qx "presentation read back: chost-presentation, 2 narrations, equal" <<<"$out" || fail "read back: $out"
grep -qx "elapsed before: first 0, second 3, a missing name 7" <<<"$out" || fail "elapsed: $out"
grep -qx "narrate: ok" <<<"$out" || fail "narrate: $out"

# Another program sees what the host saved.
list="$("$qvistor" narrations list)" || fail "narrations list: exit $?: $list"
grep -qxF "0	narration/talk one.qvn" <<<"$list" || fail "narrations list: $list"

# A second run: the recording of the same name gets the next free name.
out="$("$chost" narrate --name "talk one" --seconds 0.5)" || fail "second narrate: exit $?: $out"
grep -qx "recorded: talk one, [0-9]* s, saved as narration/talk one2.qvn" <<<"$out" || fail "second: $out"
list="$("$qvistor" narrations list)"
[ "$(grep -c 'narration/talk one' <<<"$list")" -eq 2 ] || fail "two narrations listed: $list"
echo "chost narrate: ok"
