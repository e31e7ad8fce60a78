#!/usr/bin/env bash
# qvistor render-project draws a converted project into a PNG that shows the volume in the
# middle and background at the corners; bad input fails with a message and writes nothing.
# usage: renderproject_test.sh QVISTOR WORK ARCHIVE_FOLDER
set -uo pipefail
app="$1"
work="$2"
cd "$3"  # the working folder holds the engine's data.kz
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

"$app" generate-sample "$work/series" 64 64 32 >/dev/null || fail "generate-sample"
"$app" create-project "$work/series/sample_0000.tif" "$work/projects" sample >/dev/null || fail "create-project"

for render in "Emission Absorption" "Maximum Intensity"; do
    out=$("$app" render-project "$work/projects/sample" "$work/view.png" --size 200x150 --render "$render" 2>&1) ||
        fail "render-project $render: $out"
    [ "$out" = "Wrote $work/view.png (200 x 150)" ] || fail "text: $out"
    # The volume in the middle, background at the corners.
    read -r corners share <<< "$(/usr/bin/python3 "$(dirname "$0")/pngstats.py" "$work/view.png" frame)" ||
        fail "picture ($render)"
    [ "$corners" -eq 0 ] || fail "the corners show $corners ($render)"
    /usr/bin/python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) > 0.25 else 1)" "$share" ||
        fail "the volume does not show ($render): $share"
done

# A project under a folder whose name is not ASCII, with the C locale: the engine keeps the
# path's bytes and never converts them through the locale.
mkdir -p "$work/prøve ü" && cp -r "$work/projects/sample" "$work/prøve ü/sämple" || fail "copy"
out=$(LC_ALL=C "$app" render-project "$work/prøve ü/sämple" "$work/prøve ü/view.png" --size 80x60 2>&1) ||
    fail "render-project under a non-ASCII path: $out"
[ -s "$work/prøve ü/view.png" ] || fail "no picture under a non-ASCII path"

expect_failure() {
    local what="$1"; shift
    local err
    err=$("$app" render-project "$@" 2>&1 >/dev/null) && fail "accepted: $what"
    [ -n "$err" ] || fail "no message: $what"
}
expect_failure "not a project" "$work/series" "$work/bad.png"
expect_failure "missing project" "$work/none" "$work/bad.png"
expect_failure "unwritable output" "$work/projects/sample" "$work/no/such/folder/bad.png"
expect_failure "size 0" "$work/projects/sample" "$work/bad.png" --size 0x100
expect_failure "bad size" "$work/projects/sample" "$work/bad.png" --size 100
expect_failure "unknown render" "$work/projects/sample" "$work/bad.png" --render "No Such Render"
expect_failure "level and quality" "$work/projects/sample" "$work/bad.png" --level 0 --quality high
expect_failure "empty render name" "$work/projects/sample" "$work/bad.png" --render ""
expect_failure "picture beyond the limits" "$work/projects/sample" "$work/bad.png" --size 16384x16384
[ -e "$work/bad.png" ] && fail "a refused request wrote a picture"
ls -A "$work" | grep -q writing && fail "a temporary file was left"

here=$(dirname "$0")
stats() { /usr/bin/python3 "$here/pngstats.py" "$@"; }
# Everything in a folder, links not followed: names, kinds, sizes, times and contents.
listing() { (cd "$1" && find . -printf '%p %y %s %T@ %l\n' | sort && find . -type f -exec sha256sum {} + | sort); }

# The first picture of camera data (12-bit values in 16-bit samples) shows its range: the
# brightest pixels near white, the volume's box filling about 80 % of the picture.
/usr/bin/python3 "$here/writeseries.py" camera "$work/camera" 220 180 18 || fail "camera series"
"$app" create-project "$work/camera/cam_0000.tif" "$work/projects" camera >/dev/null || fail "camera project"
before=$(listing "$work/projects/camera")
# (Emission and absorption over a slab 18 voxels deep stays dimmer than the maximum.)
# Without --render the first picture is a maximum-intensity projection.
for entry in "|200" "Maximum Intensity|200" "Emission Absorption|100"; do
    render="${entry%|*}"
    named=()
    [ -n "$render" ] && named=(--render "$render")
    "$app" render-project "$work/projects/camera" "$work/camera.png" --size 200x200 "${named[@]}" >/dev/null ||
        fail "render camera (${render:-default})"
    read -r brightest extent <<< "$(stats "$work/camera.png")"
    [ "$brightest" -ge "${entry#*|}" ] || fail "$render: the brightest pixel is $brightest of 255"
    /usr/bin/python3 -c "import sys; e = float(sys.argv[1]); sys.exit(0 if 0.7 <= e <= 0.86 else 1)" "$extent" ||
        fail "$render: the volume spans $extent of the picture, not about 0.8"
done
# Rendering changes nothing of the project's files.
[ "$(listing "$work/projects/camera")" = "$before" ] || fail "render-project changed the project's files"

# Maximum intensity is linear: two constant cubes of 20000 and 40000 show 1:2.
/usr/bin/python3 "$here/writeseries.py" cubes "$work/cubes" 16 || fail "cube series"
"$app" create-project "$work/cubes/cube_0000.tif" "$work/projects" cubes >/dev/null || fail "cube project"
"$app" render-project "$work/projects/cubes" "$work/cubes.png" --size 240x120 --render "Maximum Intensity" \
    --azimuth 90 --elevation 0 >/dev/null || fail "render cubes"
read -r left right <<< "$(stats "$work/cubes.png" halves)"
/usr/bin/python3 -c "import sys; a, b = sorted(map(int, sys.argv[1:])); sys.exit(0 if a > 0 and abs(b / a - 2) <= 0.1 else 1)" \
    "$left" "$right" || fail "the cubes show $left and $right, not 1:2"

# The picture is written to a new file of its own and renamed: a link at OUT.png is replaced,
# its target untouched; a file named OUT.png.writing is no business of the command.
echo "precious" > "$work/target.txt"
ln -sf "$work/target.txt" "$work/linked.png"
echo "mine" > "$work/linked.png.writing"
"$app" render-project "$work/projects/sample" "$work/linked.png" --size 40x30 >/dev/null || fail "render over a link"
[ "$(cat "$work/target.txt")" = "precious" ] || fail "the link's target was written"
[ -L "$work/linked.png" ] && fail "the link is still there"
[ "$(cat "$work/linked.png.writing")" = "mine" ] || fail "a file named OUT.png.writing was touched"

# A project whose container does not open is refused at once, before any window: one
# cause, no assertion reports, no picture; the same for view --screenshot.
cp -r "$work/projects/sample" "$work/damaged"
truncate -s -1 "$work/damaged/sample.qvg"
start=$(date +%s)
err=$("$app" render-project "$work/damaged" "$work/damaged.png" 2>&1 >/dev/null) && fail "damaged project rendered"
[ "$(wc -l <<< "$err")" -eq 1 ] || fail "damaged project: $(wc -l <<< "$err") lines: $err"
err=$("$app" view "$work/damaged" --screenshot "$work/damaged.png" 2>&1 >/dev/null) && fail "damaged project viewed"
[ "$(wc -l <<< "$err")" -eq 1 ] || fail "damaged project (view): $err"
[ $(($(date +%s) - start)) -lt 30 ] || fail "refusing a damaged project took $(($(date +%s) - start)) s"
[ -e "$work/damaged.png" ] && fail "a damaged project left a picture"

# A damaged resource archive is named as such; a FIFO in its place does not hang the start.
mkdir -p "$work/run" && (cd "$work/run" && head -c 4096 /dev/urandom > data.kz)
err=$(cd "$work/run" && QVISTOR_HOME="$work/runhome" "$app" render-project "$work/projects/sample" "$work/run.png" 2>&1)
grep -q "data.kz" <<< "$err" || fail "a damaged data.kz: $err"
grep -q "OpenGL" <<< "$err" && fail "a damaged data.kz blamed on OpenGL: $err"
rm -f "$work/run/data.kz" && mkfifo "$work/run/data.kz"
(cd "$work/run" && timeout 60 "$app" render-project "$work/projects/sample" "$work/run.png" >/dev/null 2>&1)
[ $? -eq 124 ] && fail "a FIFO named data.kz hangs the start"
echo "render-project: ok"
