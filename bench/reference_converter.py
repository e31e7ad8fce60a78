#!/usr/bin/python3
"""A plain single-threaded converter, the reference the conversion benchmark compares with.

    reference_converter.py OUTPUT_FOLDER FILE...

Reads the 16-bit TIFF planes with tifffile, writes them as LZ4-compressed chunks of a zarr
array, then builds each coarser level by 2x2x2 means with numpy until one chunk holds the
level. Uses Debian's python3-numpy, python3-tifffile, python3-zarr and python3-numcodecs
(scripts/bench-deps.sh installs them). Prints the seconds it took on one line.
"""
import sys
import time

import numpy
import tifffile
import zarr
from numcodecs import LZ4

CHUNK = (64, 512, 512)


def down_sample(volume):
    # Odd edges keep their last plane, row or column out of the mean, as the pyramid pads them.
    z, y, x = (s - s % 2 for s in volume.shape)
    result = numpy.empty((z // 2, y // 2, x // 2), dtype=volume.dtype)
    # Two planes at a time, so that the wide sums stay small beside the volume.
    for k in range(0, z, 2):
        v = volume[k:k + 2, :y, :x].astype(numpy.uint32)
        total = (v[0, 0::2, 0::2] + v[1, 0::2, 0::2] + v[0, 1::2, 0::2] + v[1, 1::2, 0::2] +
                 v[0, 0::2, 1::2] + v[1, 0::2, 1::2] + v[0, 1::2, 1::2] + v[1, 1::2, 1::2])
        result[k // 2] = (total + 4) // 8
    return result


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    start = time.perf_counter()
    output, files = sys.argv[1], sys.argv[2:]
    first = tifffile.imread(files[0])
    store = zarr.DirectoryStore(output)
    root = zarr.group(store=store, overwrite=True)
    level = root.create_dataset("0", shape=(len(files),) + first.shape, chunks=CHUNK, dtype=first.dtype,
                                compressor=LZ4())
    volume = numpy.empty(level.shape, dtype=first.dtype)
    for z, path in enumerate(files):
        volume[z] = tifffile.imread(path)
    level[:] = volume
    depth = 0
    while any(s > c for s, c in zip(volume.shape, CHUNK)):
        volume = down_sample(volume)
        depth += 1
        root.create_dataset(str(depth), data=volume, chunks=CHUNK, compressor=LZ4())
    print("%.3f" % (time.perf_counter() - start))
    return 0


if __name__ == "__main__":
    sys.exit(main())
