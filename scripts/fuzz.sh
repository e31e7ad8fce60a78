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

# DICOM seeds for the image-file target, made with DCMTK and OpenJPEG: raw 16-bit, JPEG
# baseline, JPEG lossless and JPEG 2000 pixel data (first byte 4: the DICOM reader), and a
# bare code stream (first byte 5).
corpus="$build/corpus/fuzz_imagefiles"
work="$build/corpus/dicom-work"
mkdir -p "$corpus" "$work"
python3 - "$work" <<'PY'
import struct, sys
w = sys.argv[1]
open(w + "/p16.raw", "wb").write(b"".join(struct.pack("<H", (i * 37) % 4096) for i in range(16 * 12)))
open(w + "/p8.raw", "wb").write(bytes((i * 7) % 256 for i in range(16 * 12)))
PY
dump() {  # bits file transfer-syntax pixel-line
  printf '%s\n' "(0002,0010) UI =$3" "(0008,0016) UI =SecondaryCaptureImageStorage" "(0008,0018) UI [1.2.3.$1]" \
    "(0020,0011) IS [1]" "(0020,0013) IS [1]" "(0028,0002) US 1" "(0028,0004) CS [MONOCHROME2]" \
    "(0028,0010) US 12" "(0028,0011) US 16" "(0028,0100) US $1" "(0028,0101) US $( [ "$1" = 16 ] && echo 12 || echo 8)" \
    "(0028,0103) US 0" "$4" > "$work/$2.txt"
  dump2dcm "$work/$2.txt" "$work/$2.dcm"
}
dump 16 raw16 LittleEndianExplicit "(7fe0,0010) OW =$work/p16.raw"
dump 8 raw8 LittleEndianExplicit "(7fe0,0010) OB =$work/p8.raw"
dcmcjpeg +eb "$work/raw8.dcm" "$work/baseline.dcm"
dcmcjpeg +e1 "$work/raw16.dcm" "$work/lossless.dcm"
cp "$work/p16.raw" "$work/p16.rawl" && opj_compress -i "$work/p16.rawl" -o "$work/p16.j2k" -F 16,12,1,12,u -n 2 >/dev/null
dump 16 j2k JPEG2000LosslessOnly "(7fe0,0010) OB (PixelSequence)
(fffe,e000) pi (no value available)
(fffe,e000) pi =$work/p16.j2k
(fffe,e0dd) na (SequenceDelimitationItem)"
for name in raw16 raw8 baseline lossless j2k; do
  { printf '\004'; cat "$work/$name.dcm"; } > "$corpus/seed-$name"
done
{ printf '\005'; cat "$work/p16.j2k"; } > "$corpus/seed-codestream"

for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  corpus="$build/corpus/$(basename "$target")"
  mkdir -p "$corpus"
  echo "== $(basename "$target") for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$corpus" 2>&1 | tail -3
done
