#!/usr/bin/env bash
# Installs what the benchmarks use beside the build: perf for profiles, and the Debian Python
# packages of the reference converter bench/reference_converter.py, h5py and VTK. Idempotent. Not
# needed by the build or the tests.
set -euo pipefail

PACKAGES=(
  linux-perf time
  # cards_bench iterates the same card database with plyvel.
  python3-plyvel
  python3 python3-numpy python3-tifffile python3-zarr python3-numcodecs
  # maskstats_bench times scipy.ndimage's per-label statistics beside the engine's.
  python3-scipy
  # hdf5box_bench reads the same boxes with h5py; pyqvistor_bench reads a region with h5py and
  # tifffile beside the Python module.
  python3-h5py python3-tifffile
  # volumedraw_bench draws the same volume with VTK's GPU ray-cast mapper.
  python3-vtk9
  # molecule_bench reads the same PDB and mmCIF files with gemmi.
  python3-gemmi
  # autocount_bench: radius queries of nanoflann, and scikit-image's peak_local_max over
  # scipy's distance transform on the same volume.
  libnanoflann-dev python3-skimage
  # supervoxels_bench runs scikit-image's slic on the same block as the engine's supervoxels
  # (python3-skimage, above).
  # sharingtools_bench encodes the camera's picture to PNG with Pillow as well.
  python3-pil
  # audioencode_bench encodes the same samples to MP3 with the lame command.
  lame
  # meshpick_bench intersects the same rays with the same triangles in Embree.
  libembree-dev
  # bdelta_bench diffs the same world-state pairs with xdelta3 and bsdiff.
  xdelta3 bsdiff
  # skeletontracing_bench finds the same shortest paths with igraph.
  python3-igraph
  # skeleton_bench and mvdimport_bench read the same SWC text and CSV table with pandas (and
  # skeleton_bench labels components with scipy).
  python3-pandas
  # whiteboard_bench draws the same strokes with cairo.
  python3-cairo
)

source "$(dirname "$0")/install-packages.sh"
install_packages "${PACKAGES[@]}"
