#!/usr/bin/env bash
# The host program starts without the libraries that only some features need (web requests,
# Imaris files, compressed DICOM, JPEG 2000, text, BossDB cut-outs, windows, video encoding,
# embedded Python, voice audio, the profiler's ImGui window):
# they are opened on first use. The DICOM codec and video modules it opens then lie beside the
# engine library.
set -uo pipefail
app="$1"
# The Python extension module: built beside its proxies (build/python), installed beside the engine.
pyext="$2"
fail() { echo "FAILED: $*"; exit 1; }

# What the dynamic loader maps at start, without running the program.
loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$app") || fail "the loader cannot start $app: $loaded"
grep -q 'libqvistor\.so' <<< "$loaded" || fail "the engine library is not loaded: $loaded"
for name in libcurl libhdf5 libdcmdata libdcmjpeg liboflog libxml2 libicuuc libssl libcrypto libgnutls libkrb5 \
    libfreetype libbrotli libopenjp2 libblosc libglfw libX11 libxcb libavcodec libavformat libavutil libswscale \
    libpocketsphinx libsphinxbase libsphinxad libtinygltf libstb libsqlite3 libopenal libpython3 libqvistor-imgui \
    libTKernel libTKSTEP libqvistor-step; do
    grep -q "$name" <<< "$loaded" && fail "$name is loaded at start"
done

engine=$(sed -n 's/.*libqvistor\.so[^ ]* => \([^ ]*\) .*/\1/p' <<< "$loaded" | head -1)
[ -f "$(dirname "$engine")/libqvistor-dcmtk.so" ] || fail "no DICOM codec module beside $engine"
[ -f "$(dirname "$engine")/libqvistor-video.so" ] || fail "no video module beside $engine"
[ -f "$(dirname "$engine")/libqvistor-sphinx.so" ] || fail "no speech module beside $engine"
[ -f "$(dirname "$engine")/libqvistor-x11.so" ] || fail "no X11 module beside $engine"
[ -f "$(dirname "$engine")/libqvistor-gltf.so" ] || fail "no glTF module beside $engine"
[ -f "$(dirname "$engine")/libqvistor-python.so" ] || fail "no Python module beside $engine"
[ -f "$(dirname "$engine")/libqvistor-step.so" ] || fail "no STEP module beside $engine"
[ -f "$(dirname "$engine")/libqvistor-imgui.so" ] || fail "no profiler window module beside $engine"
[ -f "$pyext" ] || fail "no Python extension module at $pyext"
# The extension module runs in the importing interpreter: it must bring no libpython of its own.
readelf -d "$pyext" | grep -q "NEEDED.*libpython" && fail "the extension module needs libpython"

version=$("$app" --version) || fail "--version: $version"
[[ "$version" == qvistor\ * ]] || fail "--version printed: $version"
echo "PASSED"
