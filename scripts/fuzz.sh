#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang and AddressSanitizer and runs
# each for a while:  scripts/fuzz.sh [SECONDS_PER_TARGET, default 60]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QVISTOR_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
"$root/scripts/install-deps.sh"
if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "ok installed"; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev
fi
CC=clang CXX=clang++ QVISTOR_BUILD_DIR="$build" "$root/scripts/build.sh" \
  -DQVISTOR_FUZZ=ON -DQVISTOR_SANITIZE=address -DQVISTOR_BUILD_TESTS=OFF -DQVISTOR_BUILD_BENCH=OFF
export QVISTOR_HOME="$build/fuzzhome"

# Seeds: small archives (stored, deflated, zip64 fields, folders) and the shipped settings.
mkdir -p "$build/corpus/fuzz_zipreader" "$build/corpus/fuzz_configxml"
python3 - "$build/corpus/fuzz_zipreader" <<'PY'
import sys, zipfile
for i, method in enumerate([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED]):
    with zipfile.ZipFile(f"{sys.argv[1]}/seed{i}.zip", "w", method) as z:
        z.writestr("dir/", b"")
        with z.open("dir/a.txt", "w", force_zip64=True) as f:
            f.write(b"voxel " * 40)
        z.writestr("b.bin", bytes(range(256)))
PY
cp "$root"/resources/*.xml "$build/corpus/fuzz_configxml/"

# Block containers: one raw 4x4x4 8-bit block (height 0), and a height-1 tree of 16-bit
# blocks whose last record is missing from the index, both with their index tables.
mkdir -p "$build/corpus/fuzz_container"
python3 - "$build/corpus/fuzz_container" <<'PY'
import struct, sys
def container(block, height, dtype, bpv, paths):
    u = block[0] * block[1] * block[2] * bpv
    out = bytearray(b"qvis" + struct.pack("<I", 2) + struct.pack("<7i", *block, 1, height, 1, dtype))
    per_frame = (8 ** (height + 1) - 1) // 7
    size = 1
    while size < per_frame:
        size *= 2
    offsets = [0] * size
    for path in paths:
        offsets[path] = len(out)
        payload = struct.pack("<ii", -1, u) + bytes((path * 7 + i) % 251 for i in range(u))
        out += struct.pack("<I4i", 0x75677666, len(payload), 0, path, 0) + payload + struct.pack("<I", 0x46687869)
    table = len(out)
    out += struct.pack("<3i", size, per_frame, size) + struct.pack("<%dQ" % size, *offsets)
    out += struct.pack("<Q", table) + b"INDX"
    return bytes(out)
open(sys.argv[1] + "/seed0.qvg", "wb").write(container((4, 4, 4), 0, 0, 1, [0]))
open(sys.argv[1] + "/seed1.qvg", "wb").write(container((4, 2, 2), 1, 1, 2, range(9)))
PY

# Web answers: header lines, an empty line, then a JSON body or a small blosc cut-out.
mkdir -p "$build/corpus/fuzz_webanswers"
python3 - "$build/corpus/fuzz_webanswers" <<'PY'
import struct, sys
d = sys.argv[1]
open(d + "/json.txt", "wb").write(b"HTTP/1.1 200 OK\r\ncontent-type: application/json; charset=utf-8\r\n"
    b"Set-Cookie: a=b\r\n\r\n" b'{"version":"1500","fileName":"x.exe","code":2000,"channels":["em",1],'
    b'"x_start":0,"x_stop":1e3,"message":null,"datatype":"uint16","nested":[[{"a":[]}]]}')
payload = bytes(range(12))  # a 3 x 2 x 1 block of 16-bit samples, stored without compression
open(d + "/cutout.bin", "wb").write(b"\n" + struct.pack("<BBBBIII", 2, 1, 0x02, 2, 12, 12, 16 + 12) + payload)
PY

for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  corpus="$build/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  echo "== $(basename "$target") for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -3
done
