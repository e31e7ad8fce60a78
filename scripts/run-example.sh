#!/usr/bin/env bash
# The main job: install, build, then make a sample TIFF series and convert it into a project
# with the host program, and open the project again to describe it.
# Arguments go to CMake (as with scripts/build.sh). QVISTOR_EXAMPLE_SAMPLE="W H D" sets the
# sample's size (default 1024 1024 160).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QVISTOR_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh"
# Only what the example runs: the host program with the engine and its modules, the resource
# archive, the Python module and the C example the guide runs (no tests, benchmarks or fuzz
# drivers).
QVISTOR_BUILD_TARGETS="qvistor_app qv_data_archive qvistor_pyext qvistor_example_c" "$root/scripts/build.sh" "$@"
app="$build/apps/qvistor"
"$app" --version

# Everything the example writes stays under one folder of the build (QVISTOR_HOME keeps the
# engine's own working files there too).
example="$build/example"
export QVISTOR_HOME="$example/home"
rm -rf "$example"
mkdir -p "$example"

# About 320 MB of 16-bit voxels: soft blobs over a dim background, one file per plane.
read -r -a sample <<< "${QVISTOR_EXAMPLE_SAMPLE:-1024 1024 160}"
"$app" generate-sample "$example/series" "${sample[@]}"

# Converts the series; the texts are those the create-project command sends its caller.
start=$(date +%s.%N)
"$app" create-project "$example/series/sample_0000.tif" "$example/projects" sample "" "0.5,0.5,2"
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "Conversion took %.1f s.\n", e - s }'

# A second run of the tool opens the project and describes it.
"$app" describe-project "$example/projects/sample"
echo "The project is in $example/projects/sample"

# The volume drawn by the engine's off-screen render (its window hidden: under Xvfb when there
# is no display).
picture="$(realpath "$example")/sample.png"
render=("$(realpath "$app")" render-project "$(realpath "$example")/projects/sample" "$picture" --size 960x720)
if [ -n "${DISPLAY:-}" ]; then "${render[@]}"; else xvfb-run -a -s "-screen 0 1280x1024x24" "${render[@]}"; fi
echo "The picture of the project is $picture"

# The same from Python: the module installed into Debian's python3 (no PYTHONPATH), a series
# converted by examples/python/convert.py, which then asks a running engine over the local
# IPC channel to open the project; the engine's picture shows the volume.
cmake --install "$build" --component python
"$app" generate-sample "$example/pyseries" 256 256 64 >/dev/null
printf 'color,x,y,z\n0,10,20,30\n1,-15,5,2\n' > "$example/counts.csv"
address="ipc:///tmp/qvistor-example-$$.ipc"
pypicture="$(realpath "$example")/python.png"
view=("$(realpath "$app")" view --ipc "$address" --screenshot "$pypicture")
if [ -n "${DISPLAY:-}" ]; then "${view[@]}" & else xvfb-run -a -s "-screen 0 1280x1024x24" "${view[@]}" & fi
viewer=$!
/usr/bin/python3 "$root/examples/python/convert.py" "$example/pyseries" "$example/pyprojects" pysample \
  --counts "$example/counts.csv" --ipc "$address"
wait "$viewer"
echo "The engine's picture of the project made from Python is $pypicture"
