#!/usr/bin/env bash
# qvistor annotations: counting points and measurements imported into a project and exported in
# each origin and unit byte for byte; a damaged file, a row that does not parse, a colour outside
# the palette, a wrong kind and a missing project change nothing.
# usage: annotations_test.sh QVISTOR WORK
set -uo pipefail
app="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

"$app" generate-sample "$work/series" 40 24 12 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample "" 2,2,2 >/dev/null || fail "create-project"
project="$work/projects/sample"

# The padded extent in voxels: the block size times 2^height, which the engine centres.
desc=$("$app" describe-project "$project") || fail "describe-project: $desc"
read -r bx by bz <<<"$(echo "$desc" | sed -n 's/^Block size: \([0-9]*\) x \([0-9]*\) x \([0-9]*\) voxels$/\1 \2 \3/p')"
height=$(echo "$desc" | sed -n 's/^Pyramid height: \([0-9]*\) .*/\1/p')
[ -n "$bx" ] && [ -n "$height" ] || fail "describe: $desc"
n=$((1 << height))
ex=$((bx * n)); ey=$((by * n)); ez=$((bz * n))

printf 'color,x,y,z\nRed,2,-4,6\nBlue,-10,8,0\n3,0.5,0,-1\n' > "$work/in.csv"
out=$("$app" annotations "$project" import counts-csv "$work/in.csv") || fail "import: $out"
[ "$out" = "Imported 3 counting points from $work/in.csv" ] || fail "import text: $out"

# Expected rows in each frame, from the centred physical positions (voxel size 2).
expect() {  # origin units -> the exported CSV
    /usr/bin/python3 - "$1" "$2" "$ex" "$ey" "$ez" <<'PY'
import sys
origin, units, ex, ey, ez = sys.argv[1], sys.argv[2], *map(float, sys.argv[3:])
rows = [("Red", (2, -4, 6)), ("Blue", (-10, 8, 0)), ("Green", (0.5, 0, -1))]
half = (ex / 2, ey / 2, ez / 2)
out = "color,x,y,z\n"
for name, p in rows:
    v = [c / 2 for c in p]  # voxels, centred
    if origin == "bottom-left":
        v = [c + h for c, h in zip(v, half)]
    if units == "physical":
        v = [c * 2 for c in v]
    out += name + "," + ",".join("%f" % c for c in v) + "\n"
sys.stdout.write(out)
PY
}
for origin in center bottom-left; do
    for units in physical voxels; do
        file="$work/out-$origin-$units.csv"
        out=$("$app" annotations "$project" export counts-csv "$file" --origin $origin --units $units) ||
            fail "export $origin $units: $out"
        [ "$out" = "Exported 3 counting points to $file" ] || fail "export text: $out"
        cmp -s <(expect $origin $units) "$file" || fail "$origin $units: $(cat "$file")"
        # The export imports back onto the same points.
        "$app" annotations "$project" import counts-csv "$file" --origin $origin --units $units >/dev/null ||
            fail "re-import $origin $units"
        "$app" annotations "$project" export counts-csv "$work/again.csv" >/dev/null || fail "export again"
        cmp -s "$work/again.csv" "$work/out-center-physical.csv" || fail "re-import $origin $units moved the points"
    done
done

# JSON out and in; Vaa3D markers in.
"$app" annotations "$project" export counts-json "$work/out.json" >/dev/null || fail "export json"
grep -q '"countingPoints"' "$work/out.json" || fail "json: $(cat "$work/out.json")"
"$app" annotations "$project" import counts-json "$work/out.json" >/dev/null || fail "import json"

# A damaged file: a clear error, exit 1, and the stored points as they were.
printf 'color,x,y,z\nRed,1,2,3\nRed,1,nope,3\n' > "$work/bad.csv"
err=$("$app" annotations "$project" import counts-csv "$work/bad.csv" 2>&1 >/dev/null); status=$?
[ "$status" -eq 1 ] || fail "a damaged file was imported (exit $status)"
grep -q "Line 3 of $work/bad.csv: a coordinate is not a number; nothing was imported." <<<"$err" || fail "message: $err"
"$app" annotations "$project" export counts-csv "$work/after.csv" >/dev/null || fail "export after"
cmp -s "$work/after.csv" "$work/out-center-physical.csv" || fail "the damaged import changed the points"
printf '{"countingPoints": [{"color": "Red", "x": 1, "y": 2, "z": 3}, {"color": "Red", "x": [1]}]}' > "$work/bad.json"
"$app" annotations "$project" import counts-json "$work/bad.json" 2>/dev/null && fail "a damaged JSON file was imported"
"$app" annotations "$project" export counts-csv "$work/after.csv" >/dev/null || fail "export after json"
cmp -s "$work/after.csv" "$work/out-center-physical.csv" || fail "the damaged JSON import changed the points"

# Rows that do not parse are named with their line, exit 1, the points unchanged: a wrong
# field count, another separator, a colour outside the palette (the eraser's id and name, the
# "Error" an export writes for an unknown id), and files that hold no table at all.
cases=(
    "2|color,x,y,z\nRed,1,2\n"
    "2|color,x,y,z\nRed;1;2;3\n"
    "3|color,x,y,z\nRed,1,2,3\n9,1,2,3\n"
    "2|color,x,y,z\n7,1,2,3\n"
    "2|color,x,y,z\nEraser,1,2,3\n"
    "2|color,x,y,z\nError,1,2,3\n"
    "1|hello world\n"
    "0|"
)
for entry in "${cases[@]}"; do
    line=${entry%%|*}
    printf "${entry#*|}" > "$work/rows.csv"
    err=$("$app" annotations "$project" import counts-csv "$work/rows.csv" 2>&1 >/dev/null); status=$?
    [ "$status" -eq 1 ] || fail "counts-csv \"${entry#*|}\" was imported (exit $status)"
    if [ "$line" -gt 0 ]; then
        grep -q "Line $line of $work/rows.csv: .*; nothing was imported." <<<"$err" || fail "message: $err"
    else
        grep -q "holds no \"color,x,y,z\" header; nothing was imported." <<<"$err" || fail "message: $err"
    fi
    "$app" annotations "$project" export counts-csv "$work/after.csv" >/dev/null || fail "export after rows"
    cmp -s "$work/after.csv" "$work/out-center-physical.csv" || fail "\"${entry#*|}\" changed the points"
done
# Vaa3D marker lists with tabs are no comma-separated rows.
printf '#x,y,z,r\n10\t20\t30\t1\n' > "$work/markers.csv"
err=$("$app" annotations "$project" import counts-vaa3d "$work/markers.csv" 2>&1 >/dev/null); status=$?
[ "$status" -eq 1 ] || fail "a tab-separated marker list was imported (exit $status)"
grep -q "Line 2 of $work/markers.csv" <<<"$err" || fail "message: $err"

# Measurements in and out in the same origin and units come back as they were written, and
# land where the default frame says.
printf 'x1,y1,z1,...,xn,yn,zn\n1,2,3,5,2,3,\n' > "$work/m.csv"
for origin in center bottom-left; do
    for units in physical voxels; do
        "$app" annotations "$project" import measurements-csv "$work/m.csv" --origin $origin --units $units >/dev/null ||
            fail "measurements in $origin $units"
        "$app" annotations "$project" export measurements-csv "$work/m-out.csv" --origin $origin --units $units >/dev/null ||
            fail "measurements out $origin $units"
        [ "$(sed -n 2p "$work/m-out.csv")" = "1.000000,2.000000,3.000000,5.000000,2.000000,3.000000," ] ||
            fail "measurements $origin $units moved: $(cat "$work/m-out.csv")"
    done
done
"$app" annotations "$project" export measurements-csv "$work/m-centre.csv" >/dev/null || fail "measurements out"
want=$(/usr/bin/python3 -c "
ex, ey, ez = $ex, $ey, $ez
p = [(1, 2, 3), (5, 2, 3)]  # voxels from the corner, voxel size 2
print(''.join('%f,%f,%f,' % ((x - ex / 2) * 2, (y - ey / 2) * 2, (z - ez / 2) * 2) for x, y, z in p))")
[ "$(sed -n 2p "$work/m-centre.csv")" = "$want" ] || fail "measurements in the default frame: $(cat "$work/m-centre.csv")"

# A length and a 60 degree angle: each export says how many measurements its file holds, and
# the CSV file, which holds lengths only, names the angle it leaves out. The positions are in
# the project's physical units (voxel size 2), so the length's end comes out at x = 4.
cat > "$work/la.json" <<'JSON'
{"measurements": [{"anchors": [{"x": 0, "y": 0, "z": 0}, {"x": 4, "y": 0, "z": 0}]}],
 "angles": [{"position": {"x": 0, "y": 0, "z": 0}, "ref1": {"x": 2, "y": 0, "z": 0},
             "ref2": {"x": 1, "y": 1.7320508, "z": 0}}]}
JSON
out=$("$app" annotations "$project" import measurements-json "$work/la.json") || fail "import length and angle: $out"
[ "$out" = "Imported 2 measurements from $work/la.json" ] || fail "import text: $out"
exports() {  # KIND FILE LENGTHS ANGLES SAID...: the export's text lines and what its file holds
    local kind="$1" file="$work/$2" lengths="$3" angles="$4"
    shift 4
    local out
    out=$("$app" annotations "$project" export "$kind" "$file") || fail "export $kind: $out"
    [ "$out" = "$(printf '%s\n' "$@")" ] || fail "export $kind said: $out"
    /usr/bin/python3 - "$file" "$lengths" "$angles" <<'PY' || fail "$kind wrote: $(cat "$file")"
import json, sys
path, lengths, angles = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
text = open(path, encoding="utf-8").read()
if path.endswith(".csv"):
    rows = text.splitlines()[1:]
    assert len(rows) == lengths and rows[0].startswith("0.000000,0.000000,0.000000,4.000000,"), rows
else:
    doc = json.loads(text)
    assert len(doc["measurements"]) == lengths and len(doc["angles"]) == angles, doc
    assert abs(doc["angles"][0]["angle"] - 60.0) < 1e-3, doc["angles"]
PY
}
exports measurements-csv la.csv 1 0 "Exported 1 measurements to $work/la.csv" \
    "Not exported: 1 angle measurements: a measurements CSV file holds lengths only (measurements-json holds both)"
exports measurements-json la-out.json 1 1 "Exported 2 measurements to $work/la-out.json"

# Wrong arguments and a path that is no project.
"$app" annotations "$project" import counts-svg "$work/in.csv" 2>/dev/null; [ $? -eq 2 ] || fail "unknown kind"
"$app" annotations "$project" export counts-vaa3d "$work/x.csv" 2>/dev/null; [ $? -eq 2 ] || fail "vaa3d export"
"$app" annotations "$project" export counts-csv "$work/x.csv" --origin top 2>/dev/null; [ $? -eq 2 ] || fail "bad origin"
"$app" annotations "$project" import counts-csv "$work/absent.csv" 2>/dev/null; [ $? -eq 1 ] || fail "absent file"
"$app" annotations "$work/series" export counts-csv "$work/x.csv" 2>/dev/null; [ $? -eq 1 ] || fail "not a project"
[ ! -e "$work/x.csv" ] || fail "a refused export wrote a file"
echo ok
