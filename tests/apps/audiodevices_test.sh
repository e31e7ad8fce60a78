#!/usr/bin/env bash
# `qvistor audio-devices` on OpenAL's null back end: its output device listed as the default
# and in use, no microphone; extra arguments are refused.
set -uo pipefail
app="$1"
fail() { echo "FAILED: $*"; exit 1; }

listed=$(ALSOFT_DRIVERS=null "$app" audio-devices 2>&1) || fail "audio-devices failed: $listed"
expected=$'input devices:\n  (none)\noutput devices:\n  No Output (default) (in use)'
[ "$listed" == "$expected" ] || fail "audio-devices printed: $listed"

"$app" audio-devices extra > /dev/null 2>&1
[ $? -eq 2 ] || fail "an extra argument is not refused"
echo "PASSED"
