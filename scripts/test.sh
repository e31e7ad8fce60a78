#!/usr/bin/env bash
# Installs dependencies, builds and runs every test. Non-zero exit on any failure.
#
# With QVISTOR_TSAN=1 the threaded tests also run in a second build under ThreadSanitizer
# ($QVISTOR_TSAN_BUILD_DIR, default build-tsan). CI leaves it off: the second build alone
# costs about twice the first one's compile time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QVISTOR_BUILD_DIR:-$root/build}"
source "$root/scripts/phase.sh"
# Each phase's wall and CPU time; scripts/ci-times.py prints them at the end with the slowest
# compile units and tests.
export QVISTOR_PHASES="$build/ci-phases.txt"
mkdir -p "$build"
: >"$QVISTOR_PHASES"
phase install "$root/scripts/install-deps.sh"
# Built without debug information unless QVISTOR_DEBUG_INFO=ON: the tests need none, and it
# costs a tenth of the compile time and most of the linker's. Benchmarks and fuzz drivers are
# built unoptimised (QVISTOR_BENCH_FLAGS): here they are only checked and replayed.
"$root/scripts/build.sh" -DQVISTOR_DEBUG_INFO="${QVISTOR_DEBUG_INFO:-OFF}" \
  -DQVISTOR_BENCH_FLAGS="${QVISTOR_BENCH_FLAGS:--O0}" "$@"
cd "$build"
# Tests keep every file they write under the build's own home folder.
rm -rf "$build/testhome"
ctest_args=(--output-on-failure --parallel "$(nproc)" --timeout 600 --no-tests=ignore)
# Tests labelled gl need an OpenGL context: they run in a virtual X server with Mesa's
# software renderer, so machines without a display run them for real. Every run always
# happens; the script fails when any does.
status=0
phase tests ctest "${ctest_args[@]}" --output-junit "$build/ci-tests.xml" -LE gl || status=$?
phase gl-tests xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest "${ctest_args[@]}" --output-junit "$build/ci-gl-tests.xml" -L gl || status=$?
python3 "$root/scripts/ci-times.py" "$build" || true

if [ "${QVISTOR_TSAN:-0}" = "1" ]; then
  QVISTOR_BUILD_DIR="${QVISTOR_TSAN_BUILD_DIR:-$root/build-tsan}" \
    "$root/scripts/tsan-tests.sh" || status=$?
fi
exit "$status"
