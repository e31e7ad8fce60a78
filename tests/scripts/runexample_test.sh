#!/usr/bin/env bash
# scripts/run-example.sh builds what the example runs (the host program, the engine with its
# modules, the resource archive, the Python module it installs) and no test, benchmark or fuzz
# driver. Its build step runs against a stand-in cmake that records the targets; ninja then
# lists every command they need in the real build folder, as from nothing: each file that the
# script's `cmake --install --component python` copies must be named by one of them (a fresh
# build folder once built only the host program and the archive, and the install failed).
# scripts/test.sh then runs the real script once against its built tree.
# usage: runexample_test.sh SOURCE_ROOT BUILD_FOLDER
set -uo pipefail
root="$1"
build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

# A copy of the scripts with the installer stubbed, and a cmake that only records its calls.
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$root/scripts/run-example.sh" "$root/scripts/build.sh" "$root/scripts/phase.sh" "$work/tree/scripts/"
printf '#!/bin/sh\nexit 0\n' > "$work/tree/scripts/install-deps.sh"
printf '#!/bin/sh\necho "$*" >> "%s"\n' "$work/calls" > "$work/bin/cmake"
chmod +x "$work/tree/scripts/"*.sh "$work/bin/cmake"
# It stops at the missing host program, after the build step.
PATH="$work/bin:$PATH" QVISTOR_BUILD_DIR="$work/build" bash "$work/tree/scripts/run-example.sh" >"$work/out" 2>&1
build_call="$(grep -- '--build' "$work/calls")" || fail "no build step: $(cat "$work/calls" "$work/out")"
read -r -a words <<< "$build_call"
targets=()
for ((i = 0; i < ${#words[@]}; ++i)); do
    [ "${words[i]}" = --target ] && targets+=("${words[i + 1]}")
done
[ ${#targets[@]} -gt 0 ] || fail "the example builds every target: $build_call"

# Every command the targets need, as ninja would run them from nothing.
commands="$(ninja -C "$build" -t commands "${targets[@]}")" || fail "ninja does not know ${targets[*]}"
outputs="$(grep -oE ' -o [^ ]+' <<< "$commands" | cut -c5-)"
grep -qx 'apps/qvistor' <<< "$outputs" || fail "the example's targets do not make apps/qvistor"
# The words of those commands, and the build-tree files the install copies.
tr -s ' \t"'"'"'' '\n\n\n\n' <<< "$commands" | sort -u > "$work/words"
cmake -DBUILD="$build" -DCOMPONENT=python -DOUT="$work/installed" -P "$root/tests/scripts/installfiles.cmake" >/dev/null \
    || fail "cannot list the python component's files"
[ -s "$work/installed" ] || fail "the python component installs nothing"
build_abs="$(cd "$build" && pwd)"
while read -r file; do
    grep -qFx -e "$file" -e "${file#"$build_abs"/}" "$work/words" \
        || fail "the example's targets do not make ${file#"$build_abs"/}, which its install copies"
done < "$work/installed"
grep -q 'data\.kz' <<< "$commands" || fail "the example's targets do not pack data.kz"
# The README and the guide say their runnable blocks work after the example alone: every
# program of the build folder they start is made by its targets.
programs="$(/usr/bin/python3 "$root/tests/scripts/docs_test.py" programs "$root")" || fail "no programs listed"
[ -n "$programs" ] || fail "the runnable blocks start no program of the build folder"
while read -r program; do
    grep -qFx "${program#build/}" <<< "$outputs" \
        || fail "$program, which a runnable block of the guide runs, is not made by the example's targets"
done <<< "$programs"
unwanted="$(grep -E '(^|/)(tests|bench|fuzz)/|_tests$|_bench$' <<< "$outputs" | head -5)"
[ -z "$unwanted" ] || fail "the example builds tests, benchmarks or fuzz drivers: $unwanted"
echo "run-example builds ${targets[*]}: OK"
