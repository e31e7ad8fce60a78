#!/usr/bin/env bash
# Configures and builds into build/ (or $QVISTOR_BUILD_DIR). Extra arguments go to cmake.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QVISTOR_BUILD_DIR:-$root/build}"
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_NOHASHDIR=1
source "$root/scripts/phase.sh"
phase configure cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
phase build cmake --build "$build" --parallel "$(nproc)"
