#!/usr/bin/env bash
# Configures and builds into build/ (or $QVISTOR_BUILD_DIR). Extra arguments go to cmake.
# QVISTOR_BUILD_TARGETS="a b": builds only those targets (and what they need), not everything.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QVISTOR_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_NOHASHDIR=1
source "$root/scripts/phase.sh"
# The layering check reads CMake's code model: asked for ahead of the first run, that run writes
# it (cmake/QvLayering.cmake).
mkdir -p "$build/.cmake/api/v1/query/client-qvistor"
touch "$build/.cmake/api/v1/query/client-qvistor/codemodel-v2"
phase configure cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
targets=()
for target in ${QVISTOR_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
phase build cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
