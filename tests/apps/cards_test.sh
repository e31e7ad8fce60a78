#!/usr/bin/env bash
# Cards from the host program: a viewed project saved as a card (with the window's picture),
# listed, exported as a card file, and restored from the database and from the file in a
# window that starts elsewhere: the restored window shows the saved view again. An old
# notebook in the local application-data folder becomes cards at the next start, once.
# usage: cards_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$1"
cd "$2"  # the working folder holds data.kz
work="$3"
rm -rf "$work" "$QVISTOR_HOME"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

"$app" generate-sample "$work/series" 64 48 24 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"

out=$("$app" view "$work/projects/sample" --save-card --screenshot "$work/saved.png" 2>&1) || fail "view --save-card: $out"
card=$(sed -n 's/^Saved card sample::\([0-9a-f]\{32\}\)$/\1/p' <<< "$out")
[ -n "$card" ] || fail "no card name: $out"
grep -q "^Wrote $work/saved.png" <<< "$out" || fail "no screenshot: $out"

listed=$("$app" cards sample) || fail "cards: $listed"
grep -q "^$card	frame 0	pose yes	attached -	picture [1-9][0-9]*	[0-9]\{14\}$" <<< "$listed" || fail "listing: $listed"
[ "$(wc -l <<< "$listed")" -eq 1 ] || fail "listing: $listed"
other=$("$app" cards sampl) || fail "cards sampl"
[ -z "$other" ] || fail "a shorter name listed: $other"
"$app" cards sample --export "$card" "$work/saved.qvc" >/dev/null || fail "export"
[ -s "$work/saved.qvc" ] || fail "no card file"
"$app" cards sample --export nothing "$work/none.qvc" 2>/dev/null && fail "a missing card was exported"

compare() {
  QV_TEST_DIR="$here" /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
w, h, a = decode(sys.argv[1])
w2, h2, b = decode(sys.argv[2])
assert (w, h) == (w2, h2), (w, h, w2, h2)
total = diff = 0
for y in range(h):
    for x in range(3 * w):
        diff += abs(a[y][x] - b[y][x])
        total += 1
mean = diff / total
print("%s: mean difference %.2f of 255" % (sys.argv[3], mean))
# The restored view draws the same volume from the same place: within 3 of 255 on average.
assert mean < 3.0, mean
PY
}
out=$("$app" view --card "sample::$card" --screenshot "$work/restored.png" 2>&1) || fail "view --card: $out"
grep -q "^Restored card sample::$card of sample" <<< "$out" || fail "restore text: $out"
compare "$work/saved.png" "$work/restored.png" "from the database" || fail "the restored view differs"
out=$("$app" view --card "$work/saved.qvc" --screenshot "$work/fromfile.png" 2>&1) || fail "view --card FILE: $out"
compare "$work/saved.png" "$work/fromfile.png" "from the card file" || fail "the card file's view differs"
# A view that starts elsewhere differs from the saved one: the comparison means something.
"$app" view --screenshot "$work/empty.png" >/dev/null 2>&1 || fail "view without project"
compare "$work/saved.png" "$work/empty.png" "without the card" 2>/dev/null && fail "an empty view matched the card"

err=$("$app" view --card "sample::nothing" --screenshot "$work/x.png" 2>&1) && fail "a missing card was restored"
grep -q "there is no card sample::nothing" <<< "$err" || fail "message: $err"
err=$("$app" view --card "justtext" 2>&1) && fail "a card without :: was restored"
grep -q "takes PROJECT_NAME::CARD" <<< "$err" || fail "message: $err"

# The old notebook: two entries, one picture in media/; imported at the next windowed start.
cards_db=$(find "$QVISTOR_HOME" -type d -name cards | head -1)
[ -n "$cards_db" ] || fail "no card database under $QVISTOR_HOME"
local_dir=$(dirname "$cards_db")
cp "$work/saved.png" "$local_dir/picture.png"
/usr/bin/python3 - "$local_dir" <<'PY' || fail "notebook"
import os, sqlite3, sys
d = sys.argv[1]
os.makedirs(d + "/media", exist_ok=True)
os.replace(d + "/picture.png", d + "/media/front.png")
db = sqlite3.connect(d + "/localdb.sqlite")
db.executescript("""
CREATE TABLE OrvaneNotebookBackend_volumeattachment (id, project, renderer, scene_pose, options, frame);
CREATE TABLE OrvaneNotebookBackend_slidertable (id, name, value, attachment);
CREATE TABLE OrvaneNotebookBackend_card (id, title, picture, description, c4, c5, c6, pose, c8, c9, name, c11, attachment);
INSERT INTO OrvaneNotebookBackend_volumeattachment VALUES (1, 'notebook', 's', NULL, ',contour', 0);
INSERT INTO OrvaneNotebookBackend_slidertable VALUES (1, 'opacity', 0.5, 1);
INSERT INTO OrvaneNotebookBackend_card VALUES (1, 'Old front', 'front.png', '', 0, 0, 0, NULL, 0, 0, 'front', 0, 1);
INSERT INTO OrvaneNotebookBackend_card VALUES (2, 'Old gone', 'gone.png', '', 0, 0, 0, NULL, 0, 0, 'gone', 0, 1);
""")
db.commit()
PY
"$app" view --frames 2 >/dev/null 2>&1 || fail "view after the notebook"
[ ! -e "$local_dir/localdb.sqlite" ] || fail "the notebook stayed"
[ ! -e "$local_dir/media" ] || fail "the media folder stayed"
listed=$("$app" cards notebook) || fail "cards notebook"
grep -q "^front	frame 0	pose yes	attached -	picture [1-9][0-9]*	Old front$" <<< "$listed" || fail "imported: $listed"
grep -q "^gone	frame 0	pose yes	attached -	picture 0	Old gone$" <<< "$listed" || fail "imported: $listed"
"$app" view --frames 2 >/dev/null 2>&1 || fail "second view"
[ "$(wc -l <<< "$("$app" cards notebook)")" -eq 2 ] || fail "a second start imported again"
echo ok
