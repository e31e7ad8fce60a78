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
# Mono for the test that drives the generated C# module of the host bindings.
phase install "$root/scripts/mono-deps.sh"
# Built without debug information unless QVISTOR_DEBUG_INFO=ON: the tests need none, and it
# costs a tenth of the compile time and most of the linker's. Benchmarks and fuzz drivers are
# built unoptimised (QVISTOR_BENCH_FLAGS), and so are the benchmarks timed only optimised
# elsewhere (QVISTOR_BENCH_OPTIMISED_FLAGS): here they are only checked and replayed. A new
# compiler warning fails this build (a user's build only reports it), and so does an include of
# a library a target does not link (each library's include folder holds its own headers only).
# The engine builds as the Release type (-O3): GCC's flow warnings (-Wrestrict, -Warray-bounds)
# see through the most inlining there, so this build's -Werror holds the whole library, its
# programs and the tests' references warning-free at -O3, for a few per cent more compile time
# than the default type's -O2 (0 to 14% on three of the heaviest units), not a second build.
options=(-DCMAKE_BUILD_TYPE="${QVISTOR_BUILD_TYPE:-Release}" -DQVISTOR_WERROR=ON -DQVISTOR_STRICT_INCLUDES=ON
  -DQVISTOR_DEBUG_INFO="${QVISTOR_DEBUG_INFO:-OFF}" -DQVISTOR_BENCH_FLAGS="${QVISTOR_BENCH_FLAGS:--O0}"
  -DQVISTOR_BENCH_OPTIMISED_FLAGS="${QVISTOR_BENCH_OPTIMISED_FLAGS:--O0}" "$@")
"$root/scripts/build.sh" "${options[@]}"
cd "$build"
# The tests' Python is the distribution's, with the modules install-deps.sh puts there (numpy,
# scipy, scikit-image): a version manager's shim found first on PATH costs seconds of start-up
# per call, and the tests start Python hundreds of times.
if [ -x /usr/bin/python3 ]; then
  mkdir -p "$build/ci-python"
  ln -sf /usr/bin/python3 "$build/ci-python/python3"
  export PATH="$build/ci-python:$PATH"
fi
# Tests keep every file they write under the build's own home folder.
rm -rf "$build/testhome"
ctest_args=(--output-on-failure --timeout 600 --no-tests=ignore)
# One test more than processors: the tests spend part of their time waiting (engines in a room
# keep to the wall clock, narrations play in real time, X servers start, a service stands
# silent until its time-out), which on 2 processors left them idle a third of the non-GL phase
# and a quarter of the GL phase.
ctest_jobs=$(($(nproc) + 1))
# Tests labelled gl need an OpenGL context: they run in a virtual X server with Mesa's
# software renderer, so machines without a display run them for real. Every run always
# happens; the script fails when any does.
# A cold ctest knows no test's duration and would start the slowest ones last, leaving one
# processor idle while they finish: tests/ci-test-costs.txt holds the durations of a measured
# run, so they start first. Once ctest has run here it keeps its own figures.
costs="$build/Testing/Temporary/CTestCostData.txt"
if [ ! -s "$costs" ] && [ -f "$root/tests/ci-test-costs.txt" ]; then
  mkdir -p "$(dirname "$costs")"
  { awk 'NF == 2 && $1 !~ /^#/ { print $1, 1, $2 }' "$root/tests/ci-test-costs.txt"; echo ---; } >"$costs"
fi
status=0
phase tests ctest "${ctest_args[@]}" --parallel "$ctest_jobs" --output-junit "$build/ci-tests.xml" -LE gl || status=$?
# Mesa's software renderer draws on the processor: the engine's windows are made small and
# single-sampled (tests that assert the full window or its multisampling set their own), and
# the renderer starts one thread per processor this script may use, not per machine core.
phase gl-tests env QVISTOR_WINDOW_SIZE="${QVISTOR_WINDOW_SIZE-600x400}" QVISTOR_MSAA="${QVISTOR_MSAA-0}" \
  LP_NUM_THREADS="${LP_NUM_THREADS:-$(nproc)}" xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest "${ctest_args[@]}" --parallel "$ctest_jobs" --output-junit "$build/ci-gl-tests.xml" -L gl || status=$?
# The README's first command: the real script, on a small sample, against this build (its
# configure and build steps find everything made; a fresh folder recompiled the whole engine
# when ccache was off). That its targets alone make every file its install copies, as in a
# fresh folder, is the test Scripts.RunExampleBuildsOnlyWhatItRuns (ninja's commands from nothing).
phase example env -u QVISTOR_PHASES QVISTOR_BUILD_DIR="$build" QVISTOR_EXAMPLE_SAMPLE="256 256 32" \
  "$root/scripts/run-example.sh" "${options[@]}" || status=$?
python3 "$root/scripts/ci-times.py" "$build" || true

if [ "${QVISTOR_TSAN:-0}" = "1" ]; then
  QVISTOR_BUILD_DIR="${QVISTOR_TSAN_BUILD_DIR:-$root/build-tsan}" \
    "$root/scripts/tsan-tests.sh" || status=$?
fi
exit "$status"
