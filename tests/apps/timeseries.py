#!/usr/bin/env python3
"""Writes a time series of little-endian 16-bit multi-page TIFF files, one file a time point,
black but for one bright voxel in a corner: a time-lapse project's source with nothing in the
way of what the tests draw.

  timeseries.py FOLDER [FRAMES] [WIDTH HEIGHT PAGES]

Files are FOLDER/time_0000.tif, FOLDER/time_0001.tif, ...
"""
import struct
import sys


def write(path, w=32, h=32, pages=16):
    out = bytearray(b"II*\x00" + struct.pack("<I", 0))
    offsets = []
    for p in range(pages):
        data = struct.pack("<%dH" % (w * h), *[4000 if (x, y, p) == (0, 0, 0) else 0 for y in range(h) for x in range(w)])
        data_at = len(out)
        out += data
        ifd = len(out)
        offsets.append(ifd)
        tags = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, 1, 16), (259, 3, 1, 1), (262, 3, 1, 1),
                (273, 4, 1, data_at), (277, 3, 1, 1), (278, 4, 1, h), (279, 4, 1, len(data)), (339, 3, 1, 1)]
        out += struct.pack("<H", len(tags))
        for tag, kind, count, value in tags:
            packed = struct.pack("<H", value) + b"\x00\x00" if kind == 3 else struct.pack("<I", value)
            out += struct.pack("<HHI", tag, kind, count) + packed
        out += struct.pack("<I", 0)
    struct.pack_into("<I", out, 4, offsets[0])
    for a, b in zip(offsets, offsets[1:]):
        struct.pack_into("<I", out, a + 2 + 12 * 10, b)
    open(path, "wb").write(out)


if __name__ == "__main__":
    folder = sys.argv[1]
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    size = [int(v) for v in sys.argv[3:6]] if len(sys.argv) > 5 else [32, 32, 16]
    for t in range(frames):
        write("%s/time_%04d.tif" % (folder, t), *size)
