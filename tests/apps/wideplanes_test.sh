#!/usr/bin/env bash
# Planes far wider than any block convert in memory bounded by the conversion's own budgets,
# not by the plane size: four Deflate planes of 32768 x 32768 zeros (a few MB of files, 4 GB
# of voxels), stored in strips of 256 rows and as one strip per plane, become a project
# while the command's peak resident set stays under 1 GB.
set -uo pipefail
app="$(realpath "$1")"
work="$2"
rm -rf "$work"
mkdir -p "$work/planes"
fail() { echo "FAILED: $*"; exit 1; }

/usr/bin/python3 - "$app" "$work" <<'PY' || exit 1
import resource, struct, subprocess, sys, zlib

app, work = sys.argv[1], sys.argv[2]
W = H = 32768


def deflated_zeros(count):
    # Compressed piecewise: the test itself never holds a plane.
    packer, out, chunk = zlib.compressobj(), [], bytes(min(count, 1 << 24))
    left = count
    while left > 0:
        out.append(packer.compress(chunk[:min(left, len(chunk))]))
        left -= len(chunk)
    out.append(packer.flush())
    return b"".join(out)


# Strips of 256 rows, and one strip per plane, which a reader must decode once, streaming.
for variant, rows in (("strips", 256), ("one strip", H)):
    strip = deflated_zeros(W * rows)  # every strip holds the same zeros
    count = H // rows
    folder = "%s/%s" % (work, variant.replace(" ", "_"))
    subprocess.run(["mkdir", "-p", folder + "/planes"], check=True)
    for z in range(4):
        tags = [(256, 4, 1, W), (257, 4, 1, H), (258, 3, 1, 8), (259, 3, 1, 8), (262, 3, 1, 1),
                (273, 4, count, None), (277, 3, 1, 1), (278, 4, 1, rows), (279, 4, count, None)]
        ifd = 8
        offsets_at = ifd + 2 + 12 * len(tags) + 4
        counts_at = offsets_at + 4 * count
        data_at = counts_at + 4 * count
        out = bytearray(b"II*\x00" + struct.pack("<I", ifd) + struct.pack("<H", len(tags)))
        for tag, kind, n, value in tags:
            if tag == 273:
                value = offsets_at if count > 1 else data_at
            elif tag == 279:
                value = counts_at if count > 1 else len(strip)
            packed = struct.pack("<H", value) + b"\x00\x00" if kind == 3 else struct.pack("<I", value)
            out += struct.pack("<HHI", tag, kind, n) + packed
        out += struct.pack("<I", 0)
        out += struct.pack("<%dI" % count, *[data_at + i * len(strip) for i in range(count)])
        out += struct.pack("<%dI" % count, *([len(strip)] * count))
        with open("%s/planes/plane_%03d.tif" % (folder, z), "wb") as f:
            f.write(out)
            for _ in range(count):
                f.write(strip)

    run = subprocess.run([app, "create-project", folder + "/planes/plane_000.tif", folder + "/out", "wide"],
                         capture_output=True, text=True, timeout=400)
    # The largest child so far: the strips' run comes first, so a larger figure is this one's.
    peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    print("create-project of 4 planes of %d x %d (%s): exit %d, peak resident %.0f MiB"
          % (W, H, variant, run.returncode, peak_mib))
    if run.returncode != 0 or "Finished creating project." not in run.stdout:
        sys.exit("FAILED: create-project (%s): %s %s" % (variant, run.stdout, run.stderr))
    if peak_mib >= 1024:
        sys.exit("FAILED: the conversion (%s) took %.0f MiB" % (variant, peak_mib))
PY
for variant in strips one_strip; do
    desc=$("$app" describe-project "$work/$variant/out/wide") || fail "describe-project ($variant)"
    grep -q '^Extent: 32768 x 32768 x 4 voxels$' <<< "$desc" || fail "extent ($variant): $desc"
    grep -q '^Block size: 4096 x 4096 x 4 voxels$' <<< "$desc" || fail "block size ($variant): $desc"
done
rm -rf "$work"
echo "wide planes: passed"
