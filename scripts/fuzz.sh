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

# Define lists with stage texts (list, a zero byte, the text) and small PVR files: RGBA with
# mips and metadata, BC1 with mips, a BC3 cube map.
mkdir -p "$build/corpus/fuzz_definelist" "$build/corpus/fuzz_pvr"
printf 'A;B=2\0// c\n#version 450 core\nvoid main(){}\n' > "$build/corpus/fuzz_definelist/seed0"
printf ' X = 1 ; _y\0void main(){}' > "$build/corpus/fuzz_definelist/seed1"
python3 - "$build/corpus/fuzz_pvr" <<'PY'
import struct, sys
def pvr(low, high, w, h, faces, mips, meta=b""):
    head = struct.pack("<13I", 0x03525650, 0, low, high, 0, 0, h, w, 1, 1, faces, mips, len(meta)) + meta
    body = b""
    for i in range(mips):
        lw, lh = max(1, w >> i), max(1, h >> i)
        size = lw * lh * 4 if high else ((lw + 3) // 4) * ((lh + 3) // 4) * (8 if low == 7 else 16)
        body += bytes((i * 31 + k) % 256 for k in range(size)) * faces
    return head + body
open(sys.argv[1] + "/rgba.pvr", "wb").write(pvr(0x61626772, 0x08080808, 8, 4, 1, 4, b"meta" * 3))
open(sys.argv[1] + "/bc1.pvr", "wb").write(pvr(7, 0, 16, 16, 1, 5))
open(sys.argv[1] + "/cube.pvr", "wb").write(pvr(11, 0, 8, 8, 6, 2))
PY

# Shader settings: a full export and a few damaged ones.
mkdir -p "$build/corpus/fuzz_shadersettings"
printf '%s' '{"ActiveRenderer":"R1","Palette":3,"Renders":{"R0":{"EnabledOptions":["a","CUT_PLANE"],"Sliders":{"u_i":"0.5","u_w":"0.1 0.9","u_c":"1 2 3 4"}},"R1":{"EnabledOptions":["COLORRGB"],"Sliders":{"u_i":"1 1 1"}}}}' > "$build/corpus/fuzz_shadersettings/seed0.json"
printf '%s' '{"Palette":"transfer","Renders":{"R0":{"EnabledOptions":["b"]}}}' > "$build/corpus/fuzz_shadersettings/seed1.json"
printf '%s' '"{\"Palette\": \"abc\", \"ActiveRenderer\": 2}"' > "$build/corpus/fuzz_shadersettings/seed2.json"

for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  corpus="$build/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  echo "== $(basename "$target") for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -3
done
