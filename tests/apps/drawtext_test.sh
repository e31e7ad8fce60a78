#!/usr/bin/env bash
# `qvistor draw-text` as a user first runs it, without --at: every text lies whole inside the
# picture (nothing cut at an edge), each line below the one before without touching it; a
# text after an --at text keeps that text's column. An unknown font style is refused.
# usage: drawtext_test.sh QVISTOR ARCHIVE_FOLDER WORK
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
qv_begin "$@"

# NAME | each line's left edge ("margin": the default's) | lines drawn | the arguments.
cases=(
    "plain|margin|1|Hello world"
    "two|margin|2|Hello world|Agyp second"
    "fonts|margin|4|--font|Small|small Hg|--font|Regular|Regular Hg|--convert|<c#a0a010ff>Jy</c><n>below"
    "column|40|2|--at|40,30|Ahead|Afterwards"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r -a parts <<<"$entry"
    name="${parts[0]}"
    "$app" draw-text "$work/$name.png" 220x120 "${parts[@]:3}" >"$work/$name.log" 2>&1 ||
        fail "$name: $(tail -3 "$work/$name.log")"
    QV_TEST_DIR="$here" $py - "$work/$name.png" "${parts[1]}" "${parts[2]}" <<'PY' || fail "$name picture"
import os, sys
sys.path.insert(0, os.environ["QV_TEST_DIR"])
from pngrows import decode
width, height, rows = decode(sys.argv[1])
left, lines = sys.argv[2], int(sys.argv[3])
lit = [[x for x in range(width) if max(row[3 * x:3 * x + 3]) > 60] for row in rows]
# Bands of lit rows, each apart from the next by an unlit row: one a line.
bands, start = [], None
for y, xs in enumerate(lit + [[]]):
    if xs and start is None:
        start = y
    elif not xs and start is not None:
        bands.append((start, y - 1, min(x for r in lit[start:y] for x in r)))
        start = None
print(sys.argv[1], "bands (top, bottom, left)", bands)
assert len(bands) == lines, bands
assert not lit[0] and not lit[-1] and not any(r and r[0] == 0 for r in lit), "cut at an edge"
for _, _, x0 in bands:
    if left == "margin":
        assert 1 <= x0 <= 8, x0
    else:
        assert abs(x0 - int(left)) <= 3, x0
PY
done

# A font style the engine does not have is refused by name, nothing written; it was drawn in
# the first style without a word.
out=$("$app" draw-text "$work/nofont.png" 220x120 --font Bogus "Hello" 2>&1); code=$?
[ "$code" -eq 2 ] || fail "unknown font: exit $code: $out"
grep -q '^qvistor: no font style "Bogus"; the styles are: .*Regular' <<<"$out" || fail "unknown font: $out"
[ ! -e "$work/nofont.png" ] || fail "unknown font: a picture was written"
echo ok
