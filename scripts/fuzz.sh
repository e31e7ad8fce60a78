#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address sanitizer) and runs each for a while.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QVISTOR_FUZZ_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQVISTOR_SANITIZE=address -DQVISTOR_BUILD_FUZZ=ON \
  -DQVISTOR_BUILD_TESTS=OFF -DQVISTOR_BUILD_BENCH=OFF -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target zipreader_fuzz configxml_fuzz
export QVISTOR_HOME="$build/fuzzhome"
# Seeds: small archives (stored, deflated, zip64 fields, folders) and the shipped settings.
mkdir -p "$build/corpus/zipreader_fuzz" "$build/corpus/configxml_fuzz"
python3 - "$build/corpus/zipreader_fuzz" <<'PY'
import sys, zipfile
for i, method in enumerate([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED]):
    with zipfile.ZipFile(f"{sys.argv[1]}/seed{i}.zip", "w", method) as z:
        z.writestr("dir/", b"")
        with z.open("dir/a.txt", "w", force_zip64=True) as f:
            f.write(b"voxel " * 40)
        z.writestr("b.bin", bytes(range(256)))
PY
cp "$root"/resources/*.xml "$build/corpus/configxml_fuzz/"
for target in zipreader_fuzz configxml_fuzz; do
  mkdir -p "$build/corpus/$target"
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 "$build/corpus/$target"
done
