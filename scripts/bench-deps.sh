#!/usr/bin/env bash
# Installs the reference tools the benchmarks compare against (not needed by the build or
# the tests). Idempotent.
set -euo pipefail
PACKAGES=(
  # hdf5box_bench reads the same boxes with h5py.
  python3-h5py
)
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then missing+=("$p"); fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
