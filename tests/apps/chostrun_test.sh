#!/usr/bin/env bash
# qvistor-chost run drives the engine through the C exports in each run mode: frames, the
# window reaching the foreground, a grab of the asked size on the frame thread, the grab
# refused off it (async), and a clean stop. Without a display the start fails and says so.
# usage: chostrun_test.sh QVISTOR-CHOST ARCHIVE_FOLDER display|nodisplay
set -euo pipefail
chost="$1"
cd "$2"  # the working folder holds data.kz
fail() { echo "FAILED: $*"; exit 1; }
case "$3" in
  display)
    out="$("$chost" run --mode async --frames 10)" || fail "async: exit $?: $out"
    grep -qx "started: async mode, window not shown" <<<"$out" || fail "async start: $out"
    [ "$(grep -c '^frame [0-9]*: window' <<<"$out")" -eq 10 ] || fail "async frames: $out"
    grep -qx "frame 10: window foreground" <<<"$out" || fail "async foreground: $out"
    grep -qx "stopped" <<<"$out" || fail "async stop: $out"
    # Every session object answers but the slots whose classes are not built yet; the host's
    # projects come back from Core and are deleted after the engine is gone.
    grep -qx "core objects: 57 of 57 answer; not built yet: none" \
        <<<"$out" || fail "async core objects: $out"
    grep -qx "core projects: handed over and answered" <<<"$out" || fail "async core projects: $out"

    out="$("$chost" run --mode manual --frames 3 --grab 64x48)" || fail "manual: exit $?: $out"
    grep -qx "frame 3: window foreground" <<<"$out" || fail "manual frames: $out"
    grep -qx "grabbed raster: 64x48" <<<"$out" || fail "manual grab: $out"
    grep -qx "core projects: handed over and answered" <<<"$out" || fail "manual core projects: $out"

    out="$("$chost" run --mode auto)" || fail "auto: exit $?: $out"
    grep -qx "frames run by the engine: window foreground" <<<"$out" || fail "auto: $out"
    grep -q "^core objects: 57 of 57 answer" <<<"$out" || fail "auto core objects: $out"

    # The host thread is no frame thread in the asynchronous modes: the grab is refused.
    set +e
    err="$("$chost" run --mode async --frames 2 --grab 64x48 2>&1 >/dev/null)"
    status=$?
    set -e
    [ "$status" -eq 1 ] || fail "async grab: exit $status: $err"
    grep -q "must be called on the engine's frame thread" <<<"$err" || fail "async grab: $err"
    ;;
  nodisplay)
    set +e
    err="$(env -u DISPLAY -u WAYLAND_DISPLAY "$chost" run --mode manual --frames 2 2>&1 >/dev/null)"
    status=$?
    set -e
    [ "$status" -eq 1 ] || fail "no display: exit $status"
    grep -qx "qvistor-chost run: the engine did not start: there is no X display (DISPLAY is not set; run it under xvfb-run -a)" \
        <<<"$err" || fail "no display: $err"
    ;;
esac
# Bad options are usage errors.
for args in "--mode fast" "--frames 0" "--frames 12x" "--grab 0x10" "--grab 64" "--frames"; do
    set +e
    # shellcheck disable=SC2086
    "$chost" run $args >/dev/null 2>&1
    status=$?
    set -e
    [ "$status" -eq 2 ] || fail "run $args: exit $status"
done
