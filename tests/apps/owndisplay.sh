#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, so that a test whose windows are read back,
# clicked or typed into with synthetic input needs no other test's windows off the screen and
# can run beside them. The server picks a free display itself (-displayfd), so tests started
# at once never race for a number; access needs the cookie in this run's own authority file.
# usage: owndisplay.sh COMMAND [ARG...]
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
dir="$(mktemp -d "${TMPDIR:-/tmp}/qvistor-display-XXXXXX")"
auth="$dir/Xauthority"
server=
child=
finish() {
    qv_stop "$child"
    [ -n "$server" ] && qv_stop "$server" && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap finish EXIT
trap 'exit 143' TERM INT
: >"$auth"
cookie="$(mcookie)"
# The server takes every cookie of its file whatever display the entry names; the client's
# entry for the display it got is added once that is known.
xauth -q -f "$auth" add :0 . "$cookie" || { echo "owndisplay: xauth failed"; exit 1; }
Xvfb -displayfd 3 -auth "$auth" -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" 2>"$dir/server.log" &
server=$!
for _ in $(seq 300); do
    [ -s "$dir/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
number="$(head -n 1 "$dir/display" 2>/dev/null)"
if ! [[ "$number" =~ ^[0-9]+$ ]]; then
    echo "owndisplay: the X server did not start: $(cat "$dir/server.log")"
    exit 1
fi
xauth -q -f "$auth" add ":$number" . "$cookie" || { echo "owndisplay: xauth failed"; exit 1; }
export DISPLAY=":$number" XAUTHORITY="$auth"
"$@" &
child=$!
wait "$child"
status=$?
child=
exit "$status"
