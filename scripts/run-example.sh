#!/usr/bin/env bash
# The main job: install, build, run the host program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QVISTOR_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
app="$build/apps/qvistor"
"$app" --version
"$app" demo
