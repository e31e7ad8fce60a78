#!/usr/bin/env bash
# A user's build of a standard build type succeeds: a plain configure does not turn warnings
# into errors (scripts/test.sh does, for CI), and what GCC's flow warnings have misread compiles
# warning-free at the flags of the types CI does not build. The Release type's -O3 needs no
# check here: CI builds the whole engine so, with warnings as errors (scripts/test.sh).
# Arguments: COMPILER SOURCE_ROOT INCLUDE_FLAGS...
set -euo pipefail
compiler="$1"
root="$2"
shift 2
includes=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

# A configure with nothing but the build type leaves warnings as warnings.
cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVISTOR_BUILD_TESTS=OFF \
  -DQVISTOR_BUILD_BENCH=OFF >"$work/configure.log" 2>&1 || { echo "FAIL: configure"; tail "$work/configure.log"; exit 1; }
if ! grep -q '^QVISTOR_WERROR:BOOL=OFF$' "$work/build/CMakeCache.txt"; then
  echo "FAIL: a user's Release configure treats warnings as errors"
  status=1
fi

# Debug, at the flags CMake gives it with GCC.
if ! "$compiler" -std=c++20 -g0 -Wall -Wextra -Wno-unused-parameter -Werror "${includes[@]}" \
    -c "$root/sources/projectfileio/metadataarchive.cpp" -o "$work/metadataarchive.o" 2>"$work/log"; then
  echo "FAIL: metadataarchive.cpp warns in a Debug build:"
  grep -m 3 "error:" "$work/log" || cat "$work/log"
  status=1
fi

# The benchmarks' allocation counter replaces operator new and delete: at the default type's
# -O2, a container's node freed through it must not read as a mismatched free.
cat >"$work/counted.cpp" <<'CPP'
#include "bench/allocationcounter.h"
#include <map>
#include <string>
int main() {
    std::map<std::string, int> counts;
    counts["frame"] = 1;
    return BenchAllocations::Count() > 0 ? 0 : 1;
}
CPP
if ! "$compiler" -std=c++20 -O2 -DNDEBUG -Wall -Wextra -Wno-unused-parameter -Werror -I"$root" \
    -c "$work/counted.cpp" -o "$work/counted.o" 2>"$work/log"; then
  echo "FAIL: bench/allocationcounter.h warns in a RelWithDebInfo build:"
  grep -m 3 "error:" "$work/log" || cat "$work/log"
  status=1
fi
exit "$status"
