#!/usr/bin/env bash
# Planes far wider than any block convert in memory bounded by the conversion's own budgets,
# not by the plane size: four Deflate planes of 32768 x 32768 zeros (a few MB of files, 4 GB
# of voxels) become a project while the command's peak resident set stays under 1 GB.
set -uo pipefail
app="$(realpath "$1")"
work="$2"
rm -rf "$work"
mkdir -p "$work/planes"
fail() { echo "FAILED: $*"; exit 1; }

python3 - "$app" "$work" <<'PY' || exit 1
import resource, struct, subprocess, sys, zlib

app, work = sys.argv[1], sys.argv[2]
W = H = 32768
rows = 256
strip = zlib.compress(bytes(W * rows))  # every strip holds the same zeros
count = H // rows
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
            value = offsets_at
        elif tag == 279:
            value = counts_at
        packed = struct.pack("<H", value) + b"\x00\x00" if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, n) + packed
    out += struct.pack("<I", 0)
    out += struct.pack("<%dI" % count, *[data_at + i * len(strip) for i in range(count)])
    out += struct.pack("<%dI" % count, *([len(strip)] * count))
    with open("%s/planes/plane_%03d.tif" % (work, z), "wb") as f:
        f.write(out)
        for _ in range(count):
            f.write(strip)

run = subprocess.run([app, "create-project", work + "/planes/plane_000.tif", work + "/out", "wide"],
                     capture_output=True, text=True)
peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
print("create-project of 4 planes of %d x %d: exit %d, peak resident %.0f MiB" % (W, H, run.returncode, peak_mib))
if run.returncode != 0 or "Finished creating project." not in run.stdout:
    sys.exit("FAILED: create-project: %s %s" % (run.stdout, run.stderr))
if peak_mib >= 1024:
    sys.exit("FAILED: the conversion took %.0f MiB" % peak_mib)
PY
desc=$("$app" describe-project "$work/out/wide") || fail "describe-project"
grep -q '^Extent: 32768 x 32768 x 4 voxels$' <<< "$desc" || fail "extent: $desc"
grep -q '^Block size: 4096 x 4096 x 4 voxels$' <<< "$desc" || fail "block size: $desc"
rm -rf "$work"
echo "wide planes: passed"
