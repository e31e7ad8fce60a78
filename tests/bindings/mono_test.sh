#!/usr/bin/env bash
# The generated C# module under Mono: compiles the proxies with a small host program and runs
# it against the engine library (found as libQvistor.so).
# Usage: mono_test.sh CSHARP-FOLDER LIBRARY-FOLDER PROGRAM.cs
set -euo pipefail
csharp="$1"
libraries="$2"
program="$3"
for tool in mcs mono; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/mono-deps.sh" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mcs -nologo -warnaserror -out:"$work/host.exe" "$csharp"/*.cs "$program"
out="$(LD_LIBRARY_PATH="$libraries" mono "$work/host.exe")"
echo "$out"
grep -qx "values 0 1 4 9 16 0 1 4 9 16" <<<"$out"
grep -qx "index -1: ArgumentOutOfRangeException index" <<<"$out"
grep -qx "null list: ArgumentNullException std::vector< int > const & type is null" <<<"$out"
grep -qx "text channel 1" <<<"$out"
