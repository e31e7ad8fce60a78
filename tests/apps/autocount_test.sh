#!/usr/bin/env bash
# qvistor auto-count on generated projects of known balls: the number found, synchronously
# and asynchronously, the centres within one voxel, --save read back through the counts
# export, and bad requests refused with nothing changed.
# A two-channel project counts the channel asked for, and a 16-bit project of soft blobs
# over a constant background of 200 counts the blobs with the automatic threshold (as many
# as scipy.ndimage.label finds above the background).
# usage: autocount_test.sh QVISTOR WORK ARCHIVE_FOLDER
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$1"
work="$2"
cd "$3"  # the working folder holds the engine's data.kz
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

# The found points (project coordinates, origin at the centre) against the printed ball
# centres (voxel i's centre at i): each ball one point within one voxel.
check_centres() {
    /usr/bin/python3 - "$1" "$2" "$3" "$4" "$5" <<'PY' || exit 1
import sys
balls_file, found_file, w, h, d = sys.argv[1], sys.argv[2], *map(float, sys.argv[3:])
balls = [tuple(map(float, l.split()[2:5])) for l in open(balls_file) if l.startswith("Ball at")]
found = [tuple(map(float, l.split())) for l in open(found_file) if l.startswith("  ")]
half = (w / 2, h / 2, d / 2)
if len(found) != len(balls):
    sys.exit("found %d points for %d balls" % (len(found), len(balls)))
for b in balls:
    t = [b[i] + 0.5 - half[i] for i in range(3)]
    near = min(sum((p[i] - t[i]) ** 2 for i in range(3)) ** 0.5 for p in found)
    if near > 1.0:
        sys.exit("ball at %s: nearest point %.2f voxels away" % (b, near))
PY
}

# Each project with the threshold given, synchronously and not, and with none: the default
# threshold is the data's own split of background and balls (the render's lowest threshold
# counted every ripple of the background, thousands of objects for twelve balls).
for case in "s64 64 64 64 6" "wide 300 300 40 20" "twelve 128 128 64 12"; do
    read -r name w h d n <<< "$case"
    "$app" generate-sample "$work/$name" "$w" "$h" "$d" --spheres "$n" > "$work/$name.balls" || fail "generate $name"
    "$app" create-project "$work/$name/sample_0000.tif" "$work/projects" "$name" >/dev/null || fail "create $name"
    for mode in "--threshold 0.1" "--threshold 0.1 --sync" ""; do
        out=$("$app" auto-count "$work/projects/$name" $mode 2>&1) || fail "auto-count $name $mode: $out"
        echo "$out" > "$work/$name.found"
        grep -qx "Found $n objects" <<<"$out" || fail "$name ${mode:-(no threshold)}: $(grep "^Found" <<<"$out")"
        check_centres "$work/$name.balls" "$work/$name.found" "$w" "$h" "$d" || fail "$name $mode: centres"
    done
    grep -q "^Automatic threshold: " "$work/$name.found" || fail "$name: the automatic threshold is not printed"
done

# The channel asked is the channel counted: channel 0 holds 3 balls, channel 1 seven others.
/usr/bin/python3 "$here/countvolumes.py" channels "$work/channels" > "$work/channels.balls" || fail "write channels"
"$app" create-project "$work/channels/plane_000.tif" "$work/projects" channels >/dev/null || fail "create channels"
for case in "0 3" "1 7"; do
    read -r c n <<< "$case"
    for mode in "" "--threshold 0.1 --sync"; do
        out=$("$app" auto-count "$work/projects/channels" --channel "$c" $mode 2>&1) ||
            fail "auto-count --channel $c $mode: $out"
        grep -q "^Count settings: threshold [0-9.]*, channel $c," <<<"$out" ||
            fail "channel $c $mode: $(grep "^Count settings" <<<"$out")"
        grep -qx "Found $n objects" <<<"$out" || fail "channel $c $mode: $(grep "^Found" <<<"$out")"
        echo "$out" > "$work/channels.found"
        grep "^Channel $c " "$work/channels.balls" | sed 's/^Channel [0-9] ball/Ball/' > "$work/channel$c.balls"
        check_centres "$work/channel$c.balls" "$work/channels.found" 64 64 32 || fail "channel $c $mode: centres"
    done
done

# A constant background of 200 (below the lowest threshold, 1/255 of the range, yet above
# half an 8-bit step): the automatic threshold counts the blobs, not the background.
/usr/bin/python3 "$here/countvolumes.py" background "$work/background" 20 > "$work/background.balls" ||
    fail "write background"
reference=$(sed -n 's/^Reference count: //p' "$work/background.balls")
[ "$reference" = 20 ] || fail "the reference finds $reference blobs for 20"
"$app" create-project "$work/background/plane_000.tif" "$work/projects" background >/dev/null ||
    fail "create background"
for mode in "" "--sync"; do
    out=$("$app" auto-count "$work/projects/background" $mode 2>&1) || fail "auto-count background $mode: $out"
    grep -qx "Found $reference objects" <<<"$out" ||
        fail "background $mode: $(grep -E "^(Automatic|Found)" <<<"$out" | tr '\n' ' ')"
    echo "$out" > "$work/background.found"
    check_centres "$work/background.balls" "$work/background.found" 128 128 48 || fail "background $mode: centres"
done

# Without --save the project's files stay as they were.
listing() { (cd "$1" && find . -type f -exec sha256sum {} + | sort); }
before=$(listing "$work/projects/s64")
"$app" auto-count "$work/projects/s64" --threshold 0.1 >/dev/null 2>&1 || fail "count again"
[ "$(listing "$work/projects/s64")" = "$before" ] || fail "a count without --save changed the project"

# --save commits the points as counting points of the colour; the export reads them back.
out=$("$app" auto-count "$work/projects/s64" --threshold 0.1 --kernel 3 --channel 0 --save green 2>&1) ||
    fail "auto-count --save: $out"
grep -q "^Saved 6 counting points in Green$" <<<"$out" || fail "save text: $out"
"$app" annotations "$work/projects/s64" export counts-csv "$work/counts.csv" > "$work/export.txt" 2>&1 ||
    fail "export: $(cat "$work/export.txt")"
grep -q "^Exported 6 counting points" "$work/export.txt" || fail "export text: $(cat "$work/export.txt")"

expect_failure() {
    local what="$1"; shift
    local err
    err=$("$app" auto-count "$@" 2>&1 >/dev/null) && fail "accepted: $what"
    [ -n "$err" ] || fail "no message: $what"
}
before=$(listing "$work/projects/s64")
expect_failure "no project" 
expect_failure "not a project" "$work/s64"
expect_failure "missing project" "$work/none"
expect_failure "channel out of range" "$work/projects/s64" --channel 4
expect_failure "channel the project lacks" "$work/projects/s64" --channel 1
expect_failure "kernel 0" "$work/projects/s64" --kernel 0
expect_failure "kernel not a number" "$work/projects/s64" --kernel wide
expect_failure "threshold above 1" "$work/projects/s64" --threshold 1.5
expect_failure "unknown colour" "$work/projects/s64" --save purple
expect_failure "eraser colour" "$work/projects/s64" --save eraser
expect_failure "unknown option" "$work/projects/s64" --fast
[ "$(listing "$work/projects/s64")" = "$before" ] || fail "a refused request changed the project"
echo "auto-count: all checks passed"
