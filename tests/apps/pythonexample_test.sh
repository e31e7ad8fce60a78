#!/usr/bin/env bash
# examples/python/convert.py end to end against a running `qvistor view --ipc ADDRESS
# --screenshot OUT`: the script converts a series through the Python module, and its dialer
# opens the project in the engine, whose picture (taken only once that project has streamed)
# shows the volume where a picture of the empty room shows none. Without a project opened
# over the channel the engine writes no picture and says so.
set -uo pipefail
app="$(realpath "$1")"
work="$2"
python_dir="$3"
example="$4"
cd "$5"  # the working folder holds data.kz
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
export QVISTOR_HOME="$work/home"
address="ipc:///tmp/qvistor-pyexample-$$.ipc"
viewer=""
stop() {
    [ -n "$viewer" ] && kill "$viewer" 2>/dev/null && wait "$viewer" 2>/dev/null
    rm -f "/tmp/qvistor-pyexample-$$.ipc"
}
fail() {
    echo "FAILED: $*"
    [ -f "$work/view.err" ] && tail -5 "$work/view.err"
    stop
    exit 1
}
trap stop EXIT

"$app" generate-sample "$work/series" 96 80 24 >/dev/null || fail "generate-sample"
printf 'color,x,y,z\n0,1,2,3\n2,-4,5,6\n' > "$work/counts.csv"

"$app" view --ipc "$address" --screenshot "$work/shown.png" > "$work/view.out" 2> "$work/view.err" &
viewer=$!
PYTHONPATH="$python_dir" timeout 120 /usr/bin/python3 "$example" "$work/series" "$work/projects" blobs \
    --counts "$work/counts.csv" --ipc "$address" > "$work/convert.out" 2>&1 || fail "convert.py: $(cat "$work/convert.out")"
wait "$viewer" || fail "the engine wrote no picture: $(cat "$work/view.err")"
viewer=""
for line in "A region of 96 x 80 x 24 voxels equals the TIFF reader's block." \
            "Imported 2 counting points from $work/counts.csv; exported them to $work/projects/blobs_counts.json." \
            "Opened project blobs."; do
    grep -qxF "$line" "$work/convert.out" || fail "convert.py did not say \"$line\": $(cat "$work/convert.out")"
done
grep -q '"countingList"' "$work/projects/blobs_counts.json" || fail "no counts in the JSON export"
grep -q 'Converted while another thread ran' "$work/convert.out" || fail "no conversion: $(cat "$work/convert.out")"

# The empty room for comparison: the volume's dark blobs change many pixels.
"$app" view --screenshot "$work/empty.png" > /dev/null 2>&1 || fail "view of the empty room"
/usr/bin/python3 - "$work/shown.png" "$work/empty.png" <<'PY' || fail "the picture shows no volume"
import struct, sys, zlib

def pixels(path):
    data = open(path, "rb").read()
    width, height = struct.unpack(">II", data[16:24])
    chunks, at = [], 8
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        if kind == b"IDAT":
            chunks.append(data[at + 8:at + 8 + size])
        at += 12 + size
    raw = zlib.decompress(b"".join(chunks))
    channels = (len(raw) // height - 1) // width
    rows, previous = [], bytearray(width * channels)
    for y in range(height):
        line = raw[y * (width * channels + 1):(y + 1) * (width * channels + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(len(row)):
            a = row[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1: row[x] = (row[x] + a) & 255
            elif kind == 2: row[x] = (row[x] + b) & 255
            elif kind == 3: row[x] = (row[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(row))
        previous = row
    return width, channels, rows

w1, c1, shown = pixels(sys.argv[1])
w2, c2, empty = pixels(sys.argv[2])
changed = sum(1 for r1, r2 in zip(shown, empty) for x in range(min(w1, w2))
              if abs(r1[x * c1] - r2[x * c2]) > 40)
print("pixels changed by the volume:", changed)
sys.exit(0 if changed > 2000 else 1)
PY

# No project is opened over the channel: no picture, and the reason, once the wait the run
# asks for has passed without progress (the default minute would only draw idle frames).
timeout 120 "$app" view --ipc "ipc:///tmp/qvistor-pyexample-none-$$.ipc" --screenshot "$work/none.png" --timeout 2 \
    > /dev/null 2> "$work/none.err" && fail "a picture without a project"
[ ! -e "$work/none.png" ] || fail "none.png was written"
grep -q "the project's blocks did not arrive in time" "$work/none.err" || fail "no reason: $(cat "$work/none.err")"
# Said once, as the command ends, not again by each step it passed through.
[ "$(grep -c '^qvistor: ' "$work/none.err")" -eq 1 ] || fail "the reason was not said once: $(cat "$work/none.err")"
for bad in 0 -1 1.5 x 86401; do
    "$app" view --screenshot "$work/bad.png" --timeout "$bad" >/dev/null 2>&1
    status=$?
    [ "$status" -eq 2 ] || fail "--timeout $bad: exit $status, not 2"
done
[ ! -e "$work/bad.png" ] || fail "a refused --timeout wrote a picture"
echo "ok"
