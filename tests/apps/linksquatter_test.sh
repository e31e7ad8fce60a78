#!/usr/bin/env bash
# `qvistor link` hands its text only to a listener of its own user. A listener run as another
# user ("nobody", through setpriv) on this user's launch-link name answers as an engine
# would; the link (a private room's access code) is not sent to it, the client says whose it
# is and exits 1. Changing user needs root; without it the test says so and passes.
# usage: linksquatter_test.sh QVISTOR WORK
set -uo pipefail
source "$(dirname "$(realpath "$0")")/ownchildren.sh"
app="$(realpath "$1")"
work="$2"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }
if [ "$(id -u)" != 0 ] || ! command -v setpriv >/dev/null; then
    echo "SKIPPED: a listener of another user needs root and setpriv"
    exit 0
fi
squatter=""
# The other user may not read the checkout (a clone under root's 0700 home): it runs a copy
# from a folder of its own reading.
readable="$(mktemp -d /tmp/qvistor-linksquatter-XXXXXX)"
trap 'qv_stop "$squatter"; rm -rf "$readable"' EXIT
cp "$here/linksquatter.py" "$readable/"
chmod 755 "$readable"
chmod 644 "$readable/linksquatter.py"
setpriv --reuid=65534 --regid=65534 --clear-groups \
    /usr/bin/python3 "$readable/linksquatter.py" "$(id -u)" "$QVISTOR_HOME" >"$work/squatter.out" 2>&1 &
squatter=$!
for _ in $(seq 100); do grep -q '^holding' "$work/squatter.out" && break; sleep 0.05; done
grep -q '^holding' "$work/squatter.out" || fail "the other user's listener did not start: $(cat "$work/squatter.out")"

"$app" link "Invite::SECRET" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "the client handed its link to another user's listener: exit $status, $(cat "$work/out" "$work/err")"
grep -q "is held by user 65534 (process [0-9]*), not by this user (0); nothing was sent" "$work/err" ||
    fail "no reason given: $(cat "$work/err")"
! grep -q "took the request" "$work/out" || fail "the client claimed success: $(cat "$work/out")"
! grep -q SECRET "$work/squatter.out" || fail "the access code reached the other user: $(cat "$work/squatter.out")"
echo "link refuses a listener of another user: OK"
