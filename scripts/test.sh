#!/usr/bin/env bash
# Installs dependencies, builds and runs every test. Non-zero exit on any failure.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QVISTOR_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$@"
cd "$build"
# Tests keep every file they write under the build's own home folder.
rm -rf "$build/testhome"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
