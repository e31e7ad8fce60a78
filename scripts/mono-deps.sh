#!/usr/bin/env bash
# The C# compiler and runtime of the test that drives the generated C# module of the host
# bindings (tests/bindings): not needed to build or run the engine, so scripts/install-deps.sh
# leaves them out. Idempotent.
set -euo pipefail
source "$(dirname "$0")/install-packages.sh"
install_packages mono-mcs mono-runtime
