#!/usr/bin/env bash
# A user's build of a standard build type succeeds: the files GCC's flow warnings have
# misread compile warning-free at each type's own flags, and a plain configure does not turn
# warnings into errors (scripts/test.sh does, for CI).
# Arguments: COMPILER SOURCE_ROOT INCLUDE_FLAGS...
set -euo pipefail
compiler="$1"
root="$2"
shift 2
includes=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
status=0

# Build type and the flags CMake gives it with GCC.
while read -r type flags; do
  # shellcheck disable=SC2086
  if ! "$compiler" -std=c++20 $flags -Wall -Wextra -Wno-unused-parameter -Werror "${includes[@]}" \
      -c "$root/sources/projectfileio/metadataarchive.cpp" -o "$work/metadataarchive.o" 2>"$work/log"; then
    echo "FAIL: metadataarchive.cpp warns in a $type build:"
    grep -m 3 "error:" "$work/log" || cat "$work/log"
    status=1
  fi
done <<'TYPES'
Release -O3 -DNDEBUG
Debug -g0
TYPES

# A configure with nothing but the build type leaves warnings as warnings.
cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVISTOR_BUILD_TESTS=OFF \
  -DQVISTOR_BUILD_BENCH=OFF >"$work/configure.log" 2>&1 || { echo "FAIL: configure"; tail "$work/configure.log"; exit 1; }
if ! grep -q '^QVISTOR_WERROR:BOOL=OFF$' "$work/build/CMakeCache.txt"; then
  echo "FAIL: a user's Release configure treats warnings as errors"
  status=1
fi
exit "$status"
