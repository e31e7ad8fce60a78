#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/fuzz_*.cpp) with clang and AddressSanitizer and runs
# each for a while:  scripts/fuzz.sh [SECONDS_PER_TARGET, default 60] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QVISTOR_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
"$root/scripts/install-deps.sh"
if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "ok installed"; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev
fi
# Optimised lightly with line tables only, as fuzzing builds usually are: quicker to build,
# and the reports still name lines. Clang's warnings are not the g++ ones the normal build
# keeps at zero, so they do not stop a fuzz build.
flags="-O1 -gline-tables-only -DNDEBUG"
CC=clang CXX=clang++ QVISTOR_BUILD_DIR="$build" "$root/scripts/build.sh" \
  -DQVISTOR_FUZZ=ON -DQVISTOR_SANITIZE=address -DQVISTOR_BUILD_TESTS=OFF -DQVISTOR_BUILD_BENCH=OFF \
  -DQVISTOR_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags"
export QVISTOR_HOME="$build/fuzzhome"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan-suppressions.txt"

"$root/scripts/fuzz-seeds.sh" "$build/corpus"

# The C host's self test in this AddressSanitizer build, whose exports check every handle: each
# constructor's object made, used and deleted, the deletes a host may not make refused (the
# handle staying valid), objects refused once their Core is gone; with a display also on the
# frame thread of a started engine (its folder holds data.kz).
mkdir -p "$build/fuzzlogs"
# chost_selftest LOG-NAME [PREFIX...] [-- SELFTEST-ARGUMENTS...]
chost_selftest() {
  local name="$1" prefix=() arguments=()
  shift
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do prefix+=("$1"); shift; done
  [ $# -gt 0 ] && shift && arguments=("$@")
  local log="$build/fuzzlogs/$name.log"
  if ! (cd "$build" && QVISTOR_HOME="$build/chosthome" "${prefix[@]}" apps/qvistor-chost selftest "${arguments[@]}") \
       >"$log" 2>&1; then
    echo "$name: FAILED: $log"
    exit 1
  fi
  echo "$name: $(tail -1 "$log")"
}
chost_selftest chost-selftest env
if command -v xvfb-run >/dev/null; then chost_selftest chost-selftest-engine xvfb-run -a -- --engine; fi

# Each target fuzzes its corpus (new inputs are added to it) at the lowest priority, with
# QVISTOR_FUZZ_JOBS targets at once (default 1). Logs go to fuzzlogs/; one line per target
# says how long it ran and how many inputs it tried. A crash leaves its input beside the log
# and makes the script fail.
mkdir -p "$build/fuzzlogs"
run_target() {
  local target="$1" name corpus log start status
  name="$(basename "$target")"
  corpus="$build/corpus/$name"
  log="$build/fuzzlogs/$name.log"
  mkdir -p "$corpus"
  start=$(date +%s)
  status=0
  nice -n 19 "$target" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzzlogs/$name-" "$corpus" >"$log" 2>&1 || status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    echo "$name: clean for $(( $(date +%s) - start )) s, ${runs:-?} inputs"
  else
    echo "$name: FAILED (exit $status) after $(( $(date +%s) - start )) s, ${runs:-?} inputs: $log"
  fi
  return "$status"
}
export -f run_target
export build seconds
targets=("$build"/fuzz/fuzz_*)
if [ $# -gt 1 ]; then  # further arguments name the targets to run
  targets=()
  for name in "${@:2}"; do targets+=("$build/fuzz/$name"); done
fi
printf '%s\n' "${targets[@]}" | xargs -P "${QVISTOR_FUZZ_JOBS:-1}" -I{} bash -c 'run_target "$1"' _ {}
