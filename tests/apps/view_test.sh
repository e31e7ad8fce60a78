#!/usr/bin/env bash
# qvistor view: with a display (gl) it runs frames in every mode and exits 0; without one it
# ends with GLFW's failure on stderr and a non-zero exit.
# usage: view_test.sh QVISTOR ARCHIVE_FOLDER display|nodisplay
set -euo pipefail
qvistor="$1"
cd "$2"  # the working folder holds data.kz
case "$3" in
  display)
    for mode in manual async auto; do
      out="$("$qvistor" view --frames 100 --mode "$mode")"
      grep -q "^Ran [0-9]* frames$" <<<"$out" || { echo "mode $mode: $out"; exit 1; }
      grep -q "^Frames took [0-9]*\.[0-9]\{3\} s$" <<<"$out" || { echo "mode $mode, loop time: $out"; exit 1; }
    done
    # The two menus the host opens: each stands on the start-up state, open. The project list
    # listens for its own words (rule 1: "show light sheet" is no "counting" there); the help
    # menu keeps the start-up state's.
    out="$("$qvistor" view --frames 3 --menu list)"
    grep -q "^Menu: 1 open, 2 state(s)$" <<<"$out" || { echo "menu list: $out"; exit 1; }
    grep -q "^Voice rule: 1$" <<<"$out" || { echo "menu list, voice: $out"; exit 1; }
    # Still open once the window has shown: the reports of each frame end on the list.
    out="$("$qvistor" view --frames 5 --menu list --screenshot-key "$(mktemp -u)")"
    [ "$(grep "^Menu: " <<<"$out" | tail -1)" = "Menu: 1 open, 2 state(s)" ] ||
        { echo "menu list after the window showed: $out"; exit 1; }
    out="$("$qvistor" view --frames 3 --menu help)"
    grep -q "^Menu: 6 open, 2 state(s)$" <<<"$out" || { echo "menu help: $out"; exit 1; }
    grep -q "^Voice rule: 0$" <<<"$out" || { echo "menu help, voice: $out"; exit 1; }
    set +e
    "$qvistor" view --frames 3 --mode async --menu help >/dev/null 2>&1
    status=$?
    "$qvistor" view --frames 3 --menu settings >/dev/null 2>&1
    unknown=$?
    set -e
    [ "$status" -eq 2 ] || { echo "a menu outside the manual mode: exit $status"; exit 1; }
    [ "$unknown" -eq 2 ] || { echo "an unknown menu: exit $unknown"; exit 1; }
    ;;
  nodisplay)
    for mode in manual async; do
      set +e
      err="$(env -u DISPLAY -u WAYLAND_DISPLAY "$qvistor" view --frames 5 --mode "$mode" 2>&1 >/dev/null)"
      status=$?
      set -e
      [ "$status" -ne 0 ] || { echo "mode $mode: exit 0 without a display"; exit 1; }
      grep -q "Failed to initialize GLFW" <<<"$err" || { echo "mode $mode: $err"; exit 1; }
    done
    ;;
esac
echo ok
