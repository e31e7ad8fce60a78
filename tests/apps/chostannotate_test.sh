#!/usr/bin/env bash
# qvistor-chost annotate adds every kind of annotation to a generated project through the
# exports and writes them as CSV, JSON, SWC and HOC; qvistor annotations imports those files
# into an untouched copy of the project with the same counts and the same positions, and the
# annotated project keeps them when it is opened again.
# Usage: chostannotate_test.sh QVISTOR QVISTOR-CHOST WORK ARCHIVE_FOLDER
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/hosttest.sh"
chost="$(realpath "$2")"
qv_begin "$(realpath "$1")" "$4" "$3"
work="$(realpath "$work")"
qv_sample_project
cp -r "$project" "$work/copy" || fail "copy of the project"
mkdir -p "$work/files"

managers="managers: points 3 arrows 2 boxes 1 regions 1"
store="store: counts 3 trace-points 3 onion-series 1 skeleton-nodes 3"
out=$("$chost" annotate "$project" --out "$work/files" 2>&1) || fail "annotate: $out"
grep -qxF "$managers" <<<"$out" || fail "managers after annotating: $out"
grep -qxF "$store" <<<"$out" || fail "store after annotating: $out"
# A manager of the host's own, given the engine's Core, reads the written files back.
grep -qxF "read back: points 3 (CSV) 3 (JSON)" <<<"$out" || fail "read back: $out"
swc=$(ls "$work/files"/skeleton*.swc 2>/dev/null | head -n 1)
[ -n "$swc" ] || fail "no SWC file written: $(ls "$work/files")"

# Opened again, the project holds what was added.
out=$("$chost" annotate "$project" --report 2>&1) || fail "report: $out"
grep -qxF "$managers" <<<"$out" || fail "managers after reopening: $out"
grep -qxF "$store" <<<"$out" || fail "store after reopening: $out"

# Each file into the untouched copy gives the same count.
import() {
    local kind="$1" file="$2" expected="$3" got
    got=$("$app" annotations "$work/copy" import "$kind" "$file" 2>&1) || fail "import $kind: $got"
    [ "$got" = "Imported $expected from $file" ] || fail "import $kind: $got (expected $expected)"
}
import counts-csv "$work/files/counts.csv" "3 counting points"
import counts-json "$work/files/counts.json" "3 counting points"
import traces-csv "$work/files/traces.csv" "3 trace points"
import traces-json "$work/files/traces.json" "3 trace points"
import onion-csv "$work/files/onion.csv" "1 onion series"
import swc "$swc" "3 skeleton nodes"
import hoc "$work/files/skeleton.hoc" "3 skeleton nodes"

# The copy's own export places the points where the exports wrote them.
"$app" annotations "$work/copy" export counts-csv "$work/copy.csv" >/dev/null || fail "export from the copy"
"$py" - "$work/files/counts.csv" "$work/copy.csv" <<'PY' || fail "counting point positions differ"
import csv, sys
def rows(path):
    with open(path) as f:
        lines = [r for r in csv.reader(f) if r and not r[0].startswith("#")]
    assert lines[0] == ["color", "x", "y", "z"], lines[0]
    return sorted((r[0], *(round(float(v), 3) for v in r[1:4])) for r in lines[1:])
a, b = rows(sys.argv[1]), rows(sys.argv[2])
print("counting points:", a)
# Three colours at three distinct places, the same in both files.
sys.exit(0 if a == b and len({p[1:] for p in a}) == 3 else 1)
PY

# Bad input: a reason and a failure, nothing written.
out=$("$chost" annotate "$work/none" --report 2>&1) && fail "a missing project was accepted"
grep -q "is not a project" <<<"$out" || fail "missing project: $out"
out=$("$chost" annotate "$project" --out "$work/nofolder" 2>&1) && fail "a missing folder was accepted"
grep -q "is not a folder" <<<"$out" || fail "missing folder: $out"
out=$("$chost" annotate "$project" --bogus 2>&1)
[ $? -eq 2 ] || fail "an unknown option: $out"
echo "PASSED"
