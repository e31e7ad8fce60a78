#!/usr/bin/env bash
# Videos of replays that cannot be whole: a narration whose recording breaks off after a
# second and one whose recording is empty. narration-video and presentation-video end as soon
# as the replay ends, fail with the reason, and leave no video (nor a temporary file) behind.
set -uo pipefail
app="$1"
work="$2"
export QVISTOR_HOME="$work/home"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

# A narration of 3 s without projects around a recording given as bytes.
narration() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import struct, sys
kind, out = sys.argv[1], sys.argv[2]
if kind == "broken":
    # Two empty frames, then a frame that announces 1000 bytes and holds 10.
    rec = struct.pack("<di", 0.0, 0) + struct.pack("<di", 0.5, 0) + struct.pack("<di", 1.0, 1000) + b"x" * 10
else:
    rec = b""
data = struct.pack("<HI", 1, 7) + struct.pack("<i", 0) + struct.pack("<i", 0) + struct.pack("<i", 3)
data += struct.pack("<Q", len(rec)) + rec + struct.pack("<Q", 0)
open(out, "wb").write(data)
PY
}
narration broken "$work/broken.qvn"
narration empty "$work/empty.qvn"
"$app" narrations import "$work/broken.qvn" >/dev/null || fail "import of the broken narration"
"$app" narrations import "$work/empty.qvn" >/dev/null || fail "import of the empty narration"
"$app" presentations create Broken empty broken >/dev/null || fail "create Broken"
"$app" presentations create Empty empty >/dev/null || fail "create Empty"

videos() { find "$QVISTOR_HOME" -name '*.mp4*' | sort; }
run() {
    local what="$1" expected="$2"
    shift 2
    local started=$SECONDS err status
    err="$("$app" "$@" --resolution 90 2>&1 >/dev/null)"
    status=$?
    [ "$status" -eq 1 ] || fail "$what: exit $status: $err"
    grep -q "$expected" <<<"$err" || fail "$what: $err"
    grep -q "no video was written" <<<"$err" || fail "$what does not say that no video was written: $err"
    [ -z "$(videos)" ] || fail "$what left $(videos)"
    # The end of the replay ends the capture: no waiting for the command's own limit.
    [ $((SECONDS - started)) -lt 60 ] || fail "$what took $((SECONDS - started)) s"
}
run "narration-video of a recording that breaks off" "stopped on damaged data" narration-video broken
run "narration-video of an empty recording" "empty recording" narration-video empty
run "presentation-video with a recording that breaks off" "stopped on damaged data" presentation-video Broken
run "presentation-video of empty recordings" "nothing to show" presentation-video Empty
echo "video failures: ok"
