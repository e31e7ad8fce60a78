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

# Annotation files: the first byte picks the importer (see fuzz_annotationfiles.cpp).
mkdir -p "$build/corpus/fuzz_annotationfiles"
python3 - "$build/corpus/fuzz_annotationfiles" <<'PY'
import sys
seeds = [
    b"color,x,y,z\nRed,1.5,2,3\n3,0,0,0\n",
    b'/** c */{"countingPoints": [{"color": "Blue", "x": 1, "y": 2, "z": 3}, {"color": 2}]}',
    b"#x,y,z\n10,20,30,1\n",
    b"SERIES,COLOR,FRAME,X,Y,Z\n3,Red,1,0,0,0\r\n3,Blue,2,1,1,1\n",
    b"series,frame,x,y,z\nRed,0,1,2,3\nGreen,7,1,1,1\n",
    b'{"traceList": {"Red": [{"frame": 1, "x": 1, "y": 2, "z": 3}], "Other": []}}',
    b"x1,y1,z1,...,xn,yn,zn\n0,0,0,2,0,0,\n1,1,1,4,5,1\n",
    b'{"measurements": [{"anchors": [{"x": 1}, {"y": 2}]}], "angles": [{"position": {"x": 1}, "ref1": {}, "ref2": {"z": 3}}]}',
    b"# OFFSET 1 2 3\n1 1 0 0 0 2 -1\n2 3 1 0 0 1 1\n3\t3\t0\t1\t0\t1\t1\n",
    b"#n\n1 1 10 20 30 3 -1\n2 3 1 2 3 1 1\n",
    b"a,b,c\n1,x,.5\n-2,y,+3\n1,2,3,4\n",
    b'{"meshReview": [{"grade": "Good"}, {"grade": "Bad"}, 3]}',
    b"objref soma\r\nsoma = new SectionList()\r\ncreate sections[2]\r\naccess sections[0]\r\nsoma.append()\r\n"
    b"sections[0] {\r\n\tpt3dadd(1, 2, 3, 4) // SWC ID = 1\r\n}\r\naccess sections[1]\r\n"
    b"connect sections[1](0), sections[0](1)\r\nsections[1] {\r\n\tpt3dadd(-1, 0.5, 3, 1)\r\n}\r\n",
]
for i, seed in enumerate(seeds):
    open(f"{sys.argv[1]}/seed{i}", "wb").write(bytes([i]) + seed)
PY

for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  corpus="$build/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  echo "== $(basename "$target") for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -3
done
