#!/usr/bin/env bash
# Builds the engine under ThreadSanitizer into $QVISTOR_BUILD_DIR (default build-tsan) and runs
# the test programs whose subjects use threads: worker pools and serial queues, the memory
# budget, events, settings saved from several threads, zip reads, the block store,
# conversion, the mask octree file, the octree driver, the region-of-interest manager's mask
# block saves, the interactive-object registry, the project (destroyed during its background
# geometry fill), meshes cut on the mesh manager's worker, marching-cubes blocks appended from
# several threads, molecule downloads and parses cancelled from another thread, molecules drawn
# by a background fill while the frame thread re-reads them and delivers pointer events, skeletons
# edited and traced while the drawing job fills them, the mesh corrector's cuts running while
# the projects switch, the skeleton tool destroyed while its thread computes the helper graph,
# the IPC listener answering on its own thread while the frame thread runs the requests that
# need it, and the engine
# shell (programs that need a window run under xvfb-run).
# Non-zero exit when a test fails or the sanitizer reports a race.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QVISTOR_BUILD_DIR:-$root/build-tsan}"
programs=(
  tests/taskmanager/taskmanager_tests
  tests/foundation/memorymanagement/memorymanagement_tests
  tests/kzframework/kzframework_tests
  tests/kzframework/kzfilesystem/kzfilesystem_tests
  tests/configsettings/configsettings_tests
  tests/projectfileio/projectfileio_tests
  tests/storage/conversiondriver/conversiondriver_tests
  tests/volume/octreedriver/octreedriver_tests
  tests/regions/roimanager/roimanager_tests
  tests/application/application_tests
  tests/interactiveobject/interactiveobject_tests
  tests/projects/voxelproject/voxelproject_tests
  tests/meshes/meshset/meshset_tests
  tests/meshes/marchingcubes/marchingcubes_tests
  tests/meshes/molecules/molecules_tests
  tests/scene/pdbmanager/pdbmanager_tests
  tests/skeletons/swcmanager/swcmanager_tests
  tests/toolchain/components/meshcorrectortool/meshcorrectortool_tests
  tests/toolchain/components/swctool/swctool_tests
  tests/ipc/ipc_tests
)
# Programs that need an OpenGL context run under Xvfb: the octree driver's block streaming
# against its loader threads, mask block saves against the driver's lifetime, and the engine
# shell's windows.
gl_programs=(
  tests/volume/octreedriver/gl/octreedriver_gl_tests
  tests/regions/roimanager/gl/roimanager_gl_tests
  tests/application/gl/application_gl_tests
)
# Programs of which only some suites use threads run those alone: the IPC listener, dialer and
# commands (the project-creation readers in the same program are single-threaded).
declare -A filters=(
  [ipc_tests]="NNGListenerTest.*:NNGDialer.*:IpcCommandsTest.*:IpcRequest.*"
)
# QVISTOR_TSAN_ONLY="meshset_tests roimanager_tests" builds and runs only those programs (when
# none of them needs a window, without building the whole engine first).
if [ -n "${QVISTOR_TSAN_ONLY:-}" ]; then
  keep() { local kept=() p; for p in "$@"; do [[ " $QVISTOR_TSAN_ONLY " == *" $(basename "$p") "* ]] && kept+=("$p"); done; echo "${kept[@]}"; }
  read -r -a programs <<< "$(keep "${programs[@]}")"
  read -r -a gl_programs <<< "$(keep "${gl_programs[@]}")"
fi
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$build" -G Ninja -DQVISTOR_SANITIZE=thread -DQVISTOR_BUILD_BENCH=OFF >/dev/null
targets=()
for p in "${programs[@]}" "${gl_programs[@]}"; do targets+=("$(basename "$p")"); done
# QVISTOR_TSAN_JOBS: parallel compile jobs (default: every core).
jobs="${QVISTOR_TSAN_JOBS:-$(nproc)}"
if [ -n "${QVISTOR_TSAN_ONLY:-}" ] && [ ${#gl_programs[@]} -eq 0 ]; then
  # A few programs without windows: build only what their link lines name (their own objects
  # and the engine libraries they link) and link them, instead of the whole engine every test
  # program waits for.
  for t in "${targets[@]}"; do
    link="$(ninja -C "$build" -t commands "sources/$t" | tail -1)"
    read -r -a inputs <<< "$(tr ' ' '\n' <<< "$link" | grep -E '^(sources|tests)/.*\.(a|o)$' | sort -u | tr '\n' ' ')"
    ninja -C "$build" -j "$jobs" "${inputs[@]}"
    (cd "$build" && bash -c "$link")
  done
else
  cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"
fi

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-suppressions.txt ${TSAN_OPTIONS:-}"
status=0
for p in "${programs[@]}" "${gl_programs[@]}"; do
  name="$(basename "$p")"
  home="$build/testhome/$name"
  rm -rf "$home" && mkdir -p "$home"
  echo "ThreadSanitizer: $name"
  run=()
  [[ " ${gl_programs[*]} " == *" $p "* ]] && run=(xvfb-run -a -s "-screen 0 1280x1024x24")
  # Test programs are built beside the engine library, not in their test folders.
  filter=()
  [ -n "${filters[$name]:-}" ] && filter=(--gtest_filter="${filters[$name]}")
  if ! QVISTOR_HOME="$home" "${run[@]}" "$build/sources/$name" --gtest_brief=1 "${filter[@]}" >"$build/$name.tsan.log" 2>&1; then
    cat "$build/$name.tsan.log"
    status=1
  else
    grep -E '^\[  PASSED  \]' "$build/$name.tsan.log" || true
  fi
done
exit "$status"
