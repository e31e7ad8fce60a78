#!/usr/bin/env bash
# qvistor view PROJECT: the window shows the project's volume. The window's own picture with
# the project open differs from the same window without it in the middle of the view; a path
# that is no project fails with a message before any window opens.
# usage: viewproject_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

"$app" generate-sample "$work/series" 64 64 32 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"

out=$("$app" view "$work/projects/sample" --screenshot "$work/with.png" 2>&1) || fail "view with the project: $out"
grep -q "^Wrote $work/with.png" <<<"$out" || fail "text: $out"
out=$("$app" view --screenshot "$work/without.png" 2>&1) || fail "view without a project: $out"

QV_TEST_DIR="$here" /usr/bin/python3 - "$work/with.png" "$work/without.png" <<'PY' || fail "pictures"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, a = decode(sys.argv[1])
w2, h2, b = decode(sys.argv[2])
assert (w, h) == (w2, h2) and w > 100 and h > 100, (w, h, w2, h2)
# The middle third of the window: how many pixels the volume changed.
changed = total = 0
for y in range(h // 3, 2 * h // 3):
    for x in range(w // 3, 2 * w // 3):
        total += 1
        if sum(abs(a[y][3 * x + k] - b[y][3 * x + k]) for k in range(3)) > 24:
            changed += 1
print("changed %d of %d middle pixels" % (changed, total))
assert changed > total // 20, "the volume is not in the middle of the window"
PY

# Not a project: a clear message, no window.
echo "text" > "$work/notes.txt"
set +e
err=$("$app" view "$work/notes.txt" 2>&1 >/dev/null); status=$?
set -e
[ "$status" -ne 0 ] || fail "a text file was viewed"
grep -q "is not a project" <<<"$err" || fail "message: $err"
err=$("$app" view "$work/absent" 2>&1 >/dev/null) && fail "an absent path was viewed"
grep -q "does not exist" <<<"$err" || fail "message: $err"
echo ok
