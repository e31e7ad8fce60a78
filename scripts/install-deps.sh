#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the example need. Idempotent:
# does nothing when all are present.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  # LLVM's linker: links the test programs several times faster than GNU ld.
  lld
  # SWIG 4 generates the C exports of the host bindings (sources/generated/).
  swig
  libgtest-dev libgmock-dev libbenchmark-dev
  liblz4-dev libxxhash-dev libglm-dev
  # OpenGL: GLFW window and context, libepoxy loader, Mesa llvmpipe under Xvfb for the gl tests.
  libglfw3-dev libepoxy-dev libgl1-mesa-dri xvfb xauth
  # Synthetic key presses into the engine's window in the host program's tests; ImageMagick
  # makes the project list test's thumbnails.
  xdotool imagemagick
  # X extension libraries GLFW loads at run time (recommended, not required, by its package).
  libxrandr2 libxinerama1 libxcursor1 libxi6
  zlib1g-dev libpugixml-dev unzip python3 locales
  libleveldb-dev zip
  libtiff-dev libpng-dev libjpeg62-turbo-dev liblzma-dev
  # Imaris files; h5dump checks the reader in the tests.
  libhdf5-dev hdf5-tools
  # The ND2 library's attribute and metadata texts are JSON.
  libjsoncpp-dev
  # Web requests (libcurl over OpenSSL, CA certificates for HTTPS checks), JSON answers,
  # BossDB cut-outs (c-blosc); curl and openssl serve the web tests and benchmark.
  libcurl4-openssl-dev ca-certificates libblosc-dev libssl-dev curl openssl
  # Annotation and mesh files: JSON documents and OBJ meshes.
  libtinyobjloader-dev
  # References only for the mesh tests and benchmarks: assimp's counts and timings of mesh
  # files, scikit-image's marching cubes.
  assimp-utils python3-skimage
  # The tablet's whiteboard is checked against cairo drawing the same strokes; the host tests
  # read the engine's PNGs with Pillow.
  python3-cairo python3-pil
  # The local IPC channel (nng pair sockets); nngcat talks to a running engine in the tests.
  libnng-dev nng-utils
  # DICOM: DCMTK's JPEG decoders and OpenJPEG; their command-line tools make the test fixtures.
  libdcmtk-dev libopenjp2-7-dev dcmtk libopenjp2-tools
  # Text engine: FreeType (with its stroker) and the DejaVu fonts shipped into resources/fonts.
  libfreetype-dev fonts-dejavu-core
  # Image registration runs the elastix program; the mask statistics tests compare with numpy.
  elastix python3-numpy
  # The Python bridge and the extension module: embedded Python 3, numpy's C headers, and the
  # property-based tests of the module's entries.
  python3-dev python3-numpy python3-hypothesis
  # Stereo panoramas are checked against FFmpeg's v360 filter; its TGA decoder reads the cube maps.
  ffmpeg
  # Captured videos: H.264 (libx264) and AAC through FFmpeg's libraries; ffprobe checks them.
  # Thumbnails are resampled with stb_image_resize.
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libstb-dev
  # Voice audio: OpenAL Soft (its null back end in the tests); microphone recordings are MP3
  # through FFmpeg's LAME encoder. openal-info names the devices the settings menu's Audio tab
  # must list.
  libopenal-dev openal-info
  # References only for the cut-plane outline tests and the counting benchmark: CGAL's plane and
  # box intersection, nanoflann's nearest points.
  libcgal-dev libnanoflann-dev
  # Assisted skeleton tracing searches its helper graph with Boost.Graph's A* (headers only).
  libboost-dev
  # Voice commands: PocketSphinx with its US English model; pocketsphinx_continuous is the
  # benchmark's reference, espeak-ng and sox make the tests' speech. Our X11 layer (the
  # system-wide hot key, re-docking the window) builds on Xlib.
  libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us pocketsphinx espeak-ng sox libx11-dev
  # The room server's benchmark measures loopback UDP with iperf3 as its reference.
  iperf3
  # Mesh simplification: meshoptimizer's quadric edge collapses.
  libmeshoptimizer-dev
  # The transformation tool's point-set alignment: Eigen's SVD (headers only); its umeyama is the
  # tests' and benchmark's reference.
  libeigen3-dev
  # Avatars: binary glTF heads read by tinygltf (in a module of their own).
  libtinygltf-dev
  # STEP mesh imports: OpenCASCADE reads and triangulates them (in a module of their own).
  libocct-data-exchange-dev libocct-modeling-algorithms-dev
  # The old notebook database the card import reads once (SQLite, opened on first use).
  libsqlite3-dev
  # The debug profiler's window: Dear ImGui with its GLFW and OpenGL 3 bindings (and stb).
  libimgui-dev libstb-dev
  # Other programs' writers of TIFF, DICOM and Imaris files make the readers' test volumes,
  # and gemmi writes the molecule readers' PDB and mmCIF files.
  python3-tifffile python3-pydicom python3-h5py python3-gemmi
  # libtiff's own tools (tiffcp) rewrite TIFF files in other layouts for the TIFF reader's tests.
  libtiff-tools
  # The volume-draw and render-project benchmarks draw the same voxels with VTK's GPU ray caster.
  python3-vtk9
  # The conversion benchmark's reference writes LZ4 blocks into a zarr store.
  python3-zarr python3-numcodecs
)

# The recogniser reads its model from "../data/Sphinx_Language/" of the working folder (the
# build folder beside data/): the model and dictionary of pocketsphinx-en-us are linked there.
link_sphinx_model() {
  local root model
  root="$(cd "$(dirname "$0")/.." && pwd)"
  model=/usr/share/pocketsphinx/model/en-us
  [ -d "$model/en-us" ] || return 0
  mkdir -p "$root/data/Sphinx_Language/en-us"
  ln -sfn "$model/en-us" "$root/data/Sphinx_Language/en-us/en-us"
  ln -sfn "$model/cmudict-en-us.dict" "$root/data/Sphinx_Language/en-us/cmudict-en-us.dict"
}
trap link_sphinx_model EXIT

source "$(dirname "$0")/install-packages.sh"
install_packages "${PACKAGES[@]}"
