#!/usr/bin/env bash
# The C exports of the engine library are exactly the golden list: no export lost, none added
# unlisted. Usage: exportnames_test.sh LIBRARY GOLDEN-LIST
set -euo pipefail
library="$1"
golden="$2"
actual="$(mktemp)"
trap 'rm -f "$actual"' EXIT
nm -D --defined-only "$library" | awk '{print $3}' | grep -E '^(CSharp_|SWIG)' | sort >"$actual"
if ! diff -u "$golden" "$actual"; then
  echo "the exports differ from $golden (- missing, + unlisted)" >&2
  exit 1
fi
echo "$(wc -l <"$actual") exports match the golden list"
