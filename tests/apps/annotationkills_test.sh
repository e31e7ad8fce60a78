#!/usr/bin/env bash
# kill -9 during `qvistor annotations ... import` of a large skeleton, counting-point,
# measurement and trace file, at delays spread over the import's own run time: every run
# leaves the small set stored before it or the whole new one, never a part of it.
# usage: annotationkills_test.sh QVISTOR WORK
set -uo pipefail
app="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

"$app" generate-sample "$work/series" 40 24 12 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"
project="$work/projects/sample"

# Small sets stored first and large ones that replace them.
/usr/bin/python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
def write(name, text):
    open(f"{work}/{name}", "w").write(text)
write("old.swc", "1 1 0 0 0 1 -1\n2 1 1 0 0 1 1\n3 1 2 0 0 1 2\n")
write("new.swc", "".join(f"{i} 3 {i % 40} {i % 24} {i % 12} 1 {i - 1 if i % 3000 != 1 else -1}\n"
                         for i in range(1, 12001)))
write("old.csv", "color,x,y,z\nRed,1,2,3\nBlue,2,3,4\nGreen,3,4,5\n")
write("new.csv", "color,x,y,z\n" + "".join(f"{i % 7},{i % 40},{i % 24},{i % 12}\n" for i in range(24000)))
write("old-m.csv", "x1,y1,z1,...,xn,yn,zn\n" + "1,2,3,4,5,6,\n" * 3)
write("new-m.csv", "x1,y1,z1,...,xn,yn,zn\n" + "".join(f"{i % 40},1,2,{i % 24},3,4,5,6,7,\n" for i in range(5000)))
names = ["Red", "Orange", "Yellow", "Green", "Cyan", "Blue", "Violet"]
write("old-t.csv", "series,frame,x,y,z\nRed,0,1,2,3\nRed,1,1,2,3\nBlue,0,1,2,3\n")
write("new-t.csv", "series,frame,x,y,z\n" + "".join(f"{names[i % 7]},{i},1,2,3\n" for i in range(24000)))
PY

# kind old-file new-file old-count new-count what-the-count-names
kinds=(
    "swc old.swc new.swc 3 12000 skeleton nodes"
    "counts-csv old.csv new.csv 3 24000 counting points"
    "measurements-csv old-m.csv new-m.csv 3 5000 measurements"
    "traces-csv old-t.csv new-t.csv 3 24000 trace points"
)
stored() {  # KIND WHAT: the count an export reports
    local out
    out=$("$app" annotations "$project" export "$1" "$work/out/export.$1" 2>&1) || { echo "export failed: $out"; return; }
    sed -n "s/^Exported \([0-9]*\) $2 to .*/\1/p" <<<"$out"
}
mkdir -p "$work/out"
for entry in "${kinds[@]}"; do
    read -r kind old new before after what <<<"$entry"
    "$app" annotations "$project" import "$kind" "$work/$old" >/dev/null || fail "$kind: import $old"
    # The uninterrupted import's time (the shorter of two runs, as the machine's load varies)
    # spreads the kills over it, most of them early.
    took=
    for run in 1 2; do
        start=$(date +%s%N)
        "$app" annotations "$project" import "$kind" "$work/$new" >/dev/null || fail "$kind: import $new"
        ms=$(( ($(date +%s%N) - start) / 1000000 ))
        [ -z "$took" ] || [ "$ms" -lt "$took" ] && took=$ms
    done
    [ "$(stored "$kind" "$what")" = "$after" ] || fail "$kind: the whole import stored $(stored "$kind" "$what")"
    midway=0
    # The last kills come about when an uninterrupted run ends, so some may find the new set.
    for share in 2 4 8 16 24 32; do
        "$app" annotations "$project" import "$kind" "$work/$old" >/dev/null || fail "$kind: import $old again"
        delay=$(( took * share / 32 ))
        "$app" annotations "$project" import "$kind" "$work/$new" >/dev/null 2>&1 &
        pid=$!
        sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
        kill -0 "$pid" 2>/dev/null && midway=$((midway + 1))
        kill -9 "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        count=$(stored "$kind" "$what")
        [ "$count" = "$before" ] || [ "$count" = "$after" ] ||
            fail "$kind: a kill after ${delay} ms of ${took} left $count $what (not $before or $after)"
    done
    # Kills that all came too late would prove nothing.
    [ "$midway" -ge 2 ] || fail "$kind: only $midway of 6 kills came while the import ran (${took} ms)"
    echo "$kind: 6 kills over ${took} ms ($midway during the import), each left $before or $after"
done
echo "PASSED"
