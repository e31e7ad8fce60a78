#!/usr/bin/env bash
# A running `qvistor view` driven over the local IPC channel by nngcat and `qvistor ipc`: a
# project created, opened by name, its shader settings exported and imported back, the
# project list refreshed; bad requests answered with a clear text and "\t" (or the client's
# limit line) without changing anything outside the project's folder; an engine killed
# mid-answer, and its restart over the socket it left behind.
set -uo pipefail
app="$(realpath "$1")"
work="$2"
cd "$3"  # the working folder holds data.kz
rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"
export QVISTOR_HOME="$work/home"
# A short path of its own: socket paths are limited to about 100 bytes.
address="ipc:///tmp/qvistor-ipc-e2e-$$.ipc"
engine=""
stop_engine() {
    if [ -n "$engine" ]; then
        kill "$engine" 2>/dev/null
        wait "$engine" 2>/dev/null
        engine=""
    fi
    rm -f "/tmp/qvistor-ipc-e2e-$$.ipc"
}
fail() {
    echo "FAILED: $*"
    [ -f "$work/view.err" ] && tail -5 "$work/view.err"
    stop_engine
    exit 1
}
trap stop_engine EXIT
wait_for() {
    local deadline=$((SECONDS + 60))
    until eval "$1"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.05
    done
}
start_engine() {
    : > "$work/view.out"
    "$app" view --ipc "$address" > "$work/view.out" 2> "$work/view.err" &
    engine=$!
    wait_for 'grep -q "^Serving IPC at $address" "$work/view.out" || ! kill -0 $engine 2>/dev/null' &&
        grep -q "^Serving IPC at $address" "$work/view.out" || fail "the engine did not serve $address"
}
# A request that needs the frame may first say it waits for one (a slow frame on a busy
# machine); that notice is not what these checks are about.
ipc() { "$app" ipc --address "$address" --timeout 30 "$@" | sed -u "/^Waiting for the engine's frame thread/d"; }
# One request through nngcat, its answer texts one per line (the terminator shows as a tab).
nngcat_ask() {
    nngcat --pair0 --dial "$address" --file "$1" --raw --recv-timeout "${2:-3}" 2>/dev/null | tr '\0' '\n'
}
request() {  # ID TEXT [nul]: a request file
    /usr/bin/python3 -c 'import struct,sys; t=sys.argv[2].encode(); sys.stdout.buffer.write(struct.pack("<i", int(sys.argv[1])) + t + (b"\0" if sys.argv[3] == "1" else b""))' "$1" "$2" "${3:-1}"
}
outside() { (cd "$work" && find . -path ./out -prune -o -path ./home -prune -o -name 'view.*' -prune -o -print | sort | xargs -d '\n' md5sum 2>/dev/null); }

"$app" generate-sample "$work/series" 64 48 3 >/dev/null || fail "generate-sample"
"$app" generate-sample "$work/big" 320 320 40 >/dev/null || fail "generate-sample big"
# Large enough that its creation is still running when the engine is killed below.
"$app" generate-sample "$work/huge" 1024 1024 160 >/dev/null || fail "generate-sample huge"
mkdir -p "$work/outside" && echo "keep" > "$work/outside/letter.txt"
start_engine

# 1. Create over nngcat: the texts in their order, then "\t".
request 1 "$work/series/sample_0000.tif	$work/out	blobs	8	1,2,3" > "$work/create.bin"
got=$(nngcat_ask "$work/create.bin" 5)
expected_re=$'^Found 3 file\\(s\\) from which to create the project\\.\nMarked for downsampling to 8-bit\\.\n(Creating project: [0-9]+% complete\\.\\.\\.\n)*Finished creating project\\.\nAdded project "blobs" to library\\.\nVoxel size set to \\(1, 2, 3\\)\\.\n\t$'
[[ "$got" =~ $expected_re ]] || fail "create answer: $got"
described=$("$app" describe-project "$work/out/blobs") || fail "describe-project"
grep -q '^Samples: 8-Bit, 1 channel' <<< "$described" || fail "not 8-bit: $described"
grep -q '^Voxel size: 1 x 2 x 3' <<< "$described" || fail "voxel size: $described"
grep -q "\"$work/out/blobs/blobs.qvg\"" "$QVISTOR_HOME/ProgramData/Qvistor/QvistorProjectsLibrary.json" ||
    fail "the library holds no entry: $(cat "$QVISTOR_HOME/ProgramData/Qvistor/QvistorProjectsLibrary.json")"

# 2. Open by name; export, change, import back: the second export is byte-identical.
[ "$(ipc 0 blobs)" = "Opened project blobs." ] || fail "open"
[ "$(ipc 3 "$work/out/s1.json")" = "Exported shader settings to \"$work/out/s1.json\"." ] || fail "export"
/usr/bin/python3 - "$work/out/s1.json" "$work/out/changed.json" <<'PY' || fail "changing the settings"
import json, struct, sys
data = open(sys.argv[1], "rb").read()
n = struct.unpack("<i", data[:4])[0]
doc = json.loads(data[4:4 + n])
doc["Renders"][doc["ActiveRenderer"]]["Sliders"]["u_density"] = "0.25"
text = json.dumps(doc, separators=(",", ":")).encode() + b"\n"
open(sys.argv[2], "wb").write(struct.pack("<i", len(text)) + text)
PY
[ "$(ipc 2 "$work/out/changed.json")" = "Loaded shader settings from \"$work/out/changed.json\"." ] || fail "import"
ipc 3 "$work/out/s-changed.json" >/dev/null || fail "export changed"
cmp -s "$work/out/s1.json" "$work/out/s-changed.json" && fail "the change did not apply"
ipc 2 "$work/out/s1.json" >/dev/null || fail "import back"
ipc 3 "$work/out/s2.json" >/dev/null || fail "second export"
cmp "$work/out/s1.json" "$work/out/s2.json" || fail "second export differs"
[ "$(ipc 4)" = "Refreshed 2D UI project list." ] || fail "refresh"
wait_for 'grep -q "^Project list refreshed" "$work/view.out"' || fail "the host heard of no refresh"

# 3. Bad requests: a clear text, then "\t"; nothing outside the project folder changes.
for n in 0 1 2 3; do
    head -c "$n" /dev/zero > "$work/out/short.bin"
    got=$(nngcat_ask "$work/out/short.bin")
    [[ "$got" == "The request has $n byte(s); it must start with a 4-byte command id"*$'\n\t' ]] || fail "length $n: $got"
done
mkdir -p "$work/png"
/usr/bin/python3 - "$work/png" <<'PY'
import struct, sys, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
for z in range(2):
    raw = b"".join(b"\0" + bytes([z * 40] * 8) for _ in range(6))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 6, 8, 0, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(f"{sys.argv[1]}/slice_{z:03d}.png", "wb").write(png)
PY
printf 'not json' > "$work/out/bad.json"
before=$(outside)
check() {  # EXPECTED-START ARGS...: the answer's single text starts with EXPECTED-START
    local want="$1"; shift
    local got
    got=$(ipc "$@") || fail "no answer to $*: $got"
    [[ "$got" == "$want"* && "$got" != *$'\n'* ]] || fail "answer to $*: $got"
}
check "Unknown command id 7;" 7 x
check "Unknown command id -1;" -1
check "Command 1 needs a text payload" 1
check "The payload of command 0 must end in a NUL byte" --no-nul 0 blobs
check "The project name \"..\" cannot be used" 1 "$work/series/sample_0000.tif" "$work/out" .. "" ""
check "The project name \"$work/outside\" cannot be used" 1 "$work/series/sample_0000.tif" "$work/out" "$work/outside" "" ""
check "The project name \"../outside\" cannot be used" 1 "$work/series/sample_0000.tif" "$work/out" ../outside "" ""
check "A create request has 5 tab-separated fields" 1 "$work/series/sample_0000.tif" "$work/out" x
check "The format of the specified files is not yet supported" 1 "$work/png/slice_000.png" "$work/out" p "" ""
check "The file at \"$work/out/bad.json\" is not a shader settings file" 2 "$work/out/bad.json"
check "Could not open shader settings JSON file at" 2 "$work/out/missing.json"
check "No project named nothere was found." 0 nothere
[ "$(outside)" = "$before" ] || fail "something outside the project folder changed"
[ -d "$work/out/blobs" ] && [ ! -e "$work/outside/p" ] && [ ! -e "$work/out/p" ] || fail "a refused request made a project"

# 4. One request during another: the second is answered after the first, or its client gives
# up with its limit line; both clients end.
ipc 1 "$work/big/sample_0000.tif" "$work/out" big "" "" > "$work/out/first.txt" 2>&1 &
first=$!
sleep 0.3
second=$(ipc 4 2>&1)
[[ "$second" == "Refreshed 2D UI project list." || "$second" == *"ERROR: "* ]] || fail "second request: $second"
wait "$first" || fail "first request: $(cat "$work/out/first.txt")"
grep -q '^Added project "big" to library\.$' "$work/out/first.txt" || fail "first answer: $(cat "$work/out/first.txt")"

# 5. The engine killed mid-answer: the client ends with its limit line; a new engine serves
# the same address over the socket the killed one left.
ipc 1 "$work/huge/sample_0000.tif" "$work/out" big2 "" "" > "$work/out/killed.txt" 2>&1 &
client=$!
wait_for 'grep -q "^Found 160 file" "$work/out/killed.txt"' || fail "no answer began: $(cat "$work/out/killed.txt")"
kill -9 "$engine"
wait "$engine" 2>/dev/null
engine=""
started=$SECONDS
wait "$client" && fail "a client of a killed engine succeeded"
[ $((SECONDS - started)) -le 10 ] || fail "the client waited $((SECONDS - started)) s for a dead engine"
grep -q '^ERROR: The engine closed the channel before its answer was complete\.$' "$work/out/killed.txt" ||
    fail "limit line: $(cat "$work/out/killed.txt")"
[ -S "/tmp/qvistor-ipc-e2e-$$.ipc" ] || fail "the killed engine left no socket (the restart below proves nothing)"
[ ! -e "$work/out/big2" ] || fail "a killed creation left a project"
start_engine
[ "$(ipc 4)" = "Refreshed 2D UI project list." ] || fail "refresh after the restart"
stop_engine
"$app" ipc --address "$address" 4 > "$work/out/none.txt" 2>&1 && fail "an answer without an engine"
grep -q "no engine answers at $address" "$work/out/none.txt" || fail "no-engine text: $(cat "$work/out/none.txt")"
echo "IPC channel: all checks passed"
