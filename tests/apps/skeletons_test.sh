#!/usr/bin/env bash
# qvistor annotations with skeletons: two SWC files imported at once come back as one tree
# per neuron, which import again onto the same skeleton; CSV, HOC and adjacency exports;
# damaged, unreadable and empty files, ids used twice and loops leave the stored skeleton as it
# was; files whose ids would collide are numbered on.
# usage: skeletons_test.sh QVISTOR WORK
set -uo pipefail
app="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

"$app" generate-sample "$work/series" 40 24 12 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample "" 2,2,2 >/dev/null || fail "create-project"
project="$work/projects/sample"

# Without a skeleton the tree exports write no file, and say so instead of naming one.
mkdir -p "$work/none"
for kind in swc skeleton-csv; do
    out=$("$app" annotations "$project" export $kind "$work/none/tree.x" 2>&1); [ $? -eq 1 ] || fail "empty $kind export: $out"
    [ "$out" = "qvistor: the project holds no skeleton nodes: no file was written" ] || fail "empty $kind export text: $out"
done
[ -z "$(ls "$work/none")" ] || fail "empty exports wrote: $(ls "$work/none")"

# Neuron A branches at its first sample; neuron B is a chain. Both number from 1.
printf '# neuron A\n1 1 0 0 0 2 -1\n2 3 2 4 -6 1.5 1\n3 3 4 8 -12 1 2\n4 2 -2 0 1 1 1\n' > "$work/a.swc"
printf '1\t2\t10\t10\t10\t0.5\t-1\n2\t2\t12\t10\t10\t0.5\t1\n' > "$work/b.swc"
out=$("$app" annotations "$project" import swc "$work/a.swc" "$work/b.swc") || fail "import: $out"
[ "$out" = "Imported 6 skeleton nodes from $work/a.swc, $work/b.swc" ] || fail "import text: $out"

# Rows of a written tree without its header.
rows() { grep -v '^#' "$1" | grep -v '^$'; }
out=$("$app" annotations "$project" export swc "$work/out/tree.swc" 2>&1); [ $? -eq 1 ] || fail "export into a missing folder: $out"
mkdir -p "$work/out"
out=$("$app" annotations "$project" export swc "$work/out/tree.swc") || fail "export: $out"
[ "$out" = "Exported 6 skeleton nodes to $work/out/tree00000.swc, $work/out/tree00001.swc" ] || fail "export text: $out"
[ "$(ls "$work/out")" = "$(printf 'tree00000.swc\ntree00001.swc')" ] || fail "files: $(ls "$work/out")"
[ "$(rows "$work/out/tree00000.swc")" = "$(printf '1 1 0 0 0 2 -1\n2 3 2 4 -6 1.5 1\n3 3 4 8 -12 1 2\n4 2 -2 0 1 1 1')" ] ||
    fail "neuron A: $(cat "$work/out/tree00000.swc")"
[ "$(rows "$work/out/tree00001.swc")" = "$(printf '1 2 10 10 10 0.5 -1\n2 2 12 10 10 0.5 1')" ] ||
    fail "neuron B: $(cat "$work/out/tree00001.swc")"
grep -q '^#|    Project = sample$' "$work/out/tree00000.swc" || fail "header: $(cat "$work/out/tree00000.swc")"

# The exported trees import back onto the same skeleton.
"$app" annotations "$project" import swc "$work/out/tree00000.swc" "$work/out/tree00001.swc" >/dev/null || fail "re-import"
mkdir -p "$work/again"
"$app" annotations "$project" export swc "$work/again/tree.swc" >/dev/null || fail "export again"
for k in 0 1; do
    cmp -s <(rows "$work/out/tree0000$k.swc") <(rows "$work/again/tree0000$k.swc") || fail "re-import changed neuron $k"
done

# The other exports, and HOC back in.
"$app" annotations "$project" export skeleton-csv "$work/skel.csv" >/dev/null || fail "csv"
[ "$(head -2 "$work/skel.csv")" = "$(printf 'id,type,x,y,z,radius,parent_id\n1,1,0,0,0,2,-1')" ] || fail "csv: $(cat "$work/skel.csv")"
[ -f "$work/skel (1).csv" ] || fail "second csv"
out=$("$app" annotations "$project" export adjacency "$work/graph.csv") || fail "adjacency: $out"
[ "$out" = "Exported 6 skeleton nodes to $work/graph_adjacency.csv, $work/graph_positions.csv" ] ||
    fail "adjacency text: $out"
[ "$(head -2 "$work/graph_adjacency.csv")" = "$(printf 'Node ID, Adjacent Node IDs\n2, 3, 5')" ] ||
    fail "adjacency: $(cat "$work/graph_adjacency.csv")"
[ "$(wc -l < "$work/graph_positions.csv")" -eq 7 ] || fail "positions: $(cat "$work/graph_positions.csv")"
"$app" annotations "$project" export hoc "$work/skel.hoc" >/dev/null || fail "hoc export"
out=$("$app" annotations "$project" import hoc "$work/skel.hoc") || fail "hoc import: $out"
grep -q "^Imported 6 skeleton nodes" <<<"$out" || fail "hoc import text: $out"
"$app" annotations "$project" import swc "$work/a.swc" "$work/b.swc" >/dev/null || fail "import once more"
"$app" annotations "$project" export swc "$work/before.swc" >/dev/null || fail "export before"

# Refused: a field that is no number, an id that is no number, an empty Vaa3D file, and more
# than one file where one is taken. The stored skeleton stays.
printf '1 1 0 0 0 1 -1\n2 1 0 zero 0 1 1\n' > "$work/bad.swc"
err=$("$app" annotations "$project" import swc "$work/a.swc" "$work/bad.swc" 2>&1 >/dev/null); status=$?
[ "$status" -eq 1 ] || fail "a damaged file was imported (exit $status)"
grep -q "Line 2 of $work/bad.swc: a coordinate is not a number" <<<"$err" || fail "message: $err"
printf 'one 1 0 0 0 1 -1\n' > "$work/id.swc"
"$app" annotations "$project" import swc "$work/id.swc" 2>/dev/null && fail "an id that is no number was imported"
: > "$work/empty.swc"
"$app" annotations "$project" import swc-vaa3d "$work/empty.swc" 2>/dev/null && fail "an empty Vaa3D file was imported"
"$app" annotations "$project" import swc-vaa3d "$work/a.swc" "$work/b.swc" 2>/dev/null; [ $? -eq 2 ] || fail "two Vaa3D files"
"$app" annotations "$project" export skeleton-csv "$work/x.csv" "$work/y.csv" 2>/dev/null; [ $? -eq 2 ] || fail "two exports"
# Files that read nothing fail and change nothing: a HOC import of a CSV table or a greeting,
# an SWC import of an empty or comment-only file (alone or beside a good one).
printf 'id,x,y,z\n1,2,3,4\n' > "$work/table.csv"
printf 'hello world\n' > "$work/hello.hoc"
printf '# only comments\n#\n\n' > "$work/comments.swc"
for args in "hoc|$work/table.csv" "hoc|$work/hello.hoc" "swc|$work/empty.swc" "swc|$work/comments.swc" \
            "swc|$work/a.swc|$work/comments.swc"; do
    IFS='|' read -r -a words <<<"$args"
    out=$("$app" annotations "$project" import "${words[@]}" 2>&1); status=$?
    [ "$status" -eq 1 ] || fail "import ${words[*]} read nothing and exited $status: $out"
    grep -q "the skeleton was not imported" <<<"$out" || fail "import ${words[*]}: $out"
    grep -q "the project's skeleton nodes are as they were" <<<"$out" || fail "import ${words[*]}: $out"
done
# An id used twice in one file and a loop of parents are refused with the line that shows them.
printf '1 1 0 0 0 1 -1\n2 1 1 0 0 1 1\n2 1 2 0 0 1 1\n' > "$work/twice.swc"
err=$("$app" annotations "$project" import swc "$work/twice.swc" 2>&1 >/dev/null); status=$?
[ "$status" -eq 1 ] || fail "an id used twice was imported (exit $status)"
grep -q "Line 3 of $work/twice.swc: the id 2 is already used on line 2" <<<"$err" || fail "message: $err"
printf '# a ring\n1 1 0 0 0 1 3\n2 1 1 0 0 1 1\n3 1 2 0 0 1 2\n' > "$work/ring.swc"
err=$("$app" annotations "$project" import swc "$work/ring.swc" 2>&1 >/dev/null); status=$?
[ "$status" -eq 1 ] || fail "a loop was imported (exit $status)"
grep -q "Line [234] of $work/ring.swc: the parents of the id [123] lead back to it (a loop)" <<<"$err" || fail "message: $err"
"$app" annotations "$project" export swc "$work/after.swc" >/dev/null || fail "export after"
for k in 0 1; do
    cmp -s <(rows "$work/before0000$k.swc") <(rows "$work/after0000$k.swc") || fail "a refused import changed neuron $k"
done

# A Vaa3D file: voxel size 2, positions centred on the volume and y mirrored.
printf '# vaa3d\n1 2 4 6 8 2 -1\n' > "$work/v.swc"
out=$("$app" annotations "$project" import swc-vaa3d "$work/v.swc" --units voxels) || fail "vaa3d: $out"
[ "$out" = "Imported 1 skeleton nodes from $work/v.swc" ] || fail "vaa3d text: $out"

# Files whose ids would collide: the first does not number 1..n, so the second's ids follow its
# highest id rather than its count, and all eight nodes are stored.
printf '1 1 0 0 0 1 -1\n2 3 1 0 0 1 1\n3 3 2 0 0 1 2\n7 3 3 0 0 1 3\n8 3 4 0 0 1 7\n' > "$work/gaps.swc"
printf '1 1 9 0 0 1 -1\n2 3 9 1 0 1 1\n3 3 9 2 0 1 2\n' > "$work/next.swc"
out=$("$app" annotations "$project" import swc "$work/gaps.swc" "$work/next.swc") || fail "gaps: $out"
[ "$out" = "Imported 8 skeleton nodes from $work/gaps.swc, $work/next.swc" ] || fail "gaps text: $out"
echo "PASSED"
