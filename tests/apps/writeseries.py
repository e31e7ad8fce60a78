#!/usr/bin/env python3
"""Writes small numbered series of uncompressed 16-bit TIFF planes for the host program's
tests, with the standard library alone.

  writeseries.py camera FOLDER W H D   12-bit values (0 to 4095) in 16-bit samples: a dim
                                       floor everywhere and brighter blobs, as a camera gives
  writeseries.py cubes FOLDER N        two constant cubes of 20000 and 40000 side by side
                                       in a zero volume of 2N x N x N voxels
  writeseries.py labels FOLDER N       a label volume of N^3 voxels: a ball of label 3 and
                                       a ball of label 7 (voxel centres within 0.2 N of
                                       (0.3, 0.35, 0.4) N and (0.7, 0.6, 0.55) N)
  writeseries.py channels FOLDER       eight 24 x 24 planes of three 8-bit channels in one
                                       file each, constant 60, 120 and 180 (tifffile)
"""
import math
import os
import struct
import sys


def write_plane(path, width, height, samples):
    data = struct.pack("<%dH" % len(samples), *samples)
    tags = [  # (tag, type, count, value): type 3 short, 4 long
        (256, 4, 1, width), (257, 4, 1, height), (258, 3, 1, 16), (259, 3, 1, 1), (262, 3, 1, 1),
        (273, 4, 1, 0), (277, 3, 1, 1), (278, 4, 1, height), (279, 4, 1, len(data)), (339, 3, 1, 1),
    ]
    ifd_offset = 8
    data_offset = ifd_offset + 2 + 12 * len(tags) + 4
    out = bytearray(b"II*\x00" + struct.pack("<I", ifd_offset))
    out += struct.pack("<H", len(tags))
    for tag, kind, count, value in tags:
        if tag == 273:
            value = data_offset
        packed = struct.pack("<H", value) + b"\x00\x00" if kind == 3 else struct.pack("<I", value)
        out += struct.pack("<HHI", tag, kind, count) + packed
    out += struct.pack("<I", 0)
    out += data
    with open(path, "wb") as f:
        f.write(out)


def camera(folder, w, h, d):
    blobs = [(0.3, 0.4, 0.5, 0.12), (0.7, 0.6, 0.4, 0.1), (0.5, 0.2, 0.6, 0.08)]
    for z in range(d):
        samples = []
        for y in range(h):
            for x in range(w):
                u, v, t = x / w, y / h, (z + 0.5) / d
                value = 300 + 40 * ((x * 7 + y * 13 + z * 5) % 11)
                for bx, by, bz, r in blobs:
                    q = ((u - bx) ** 2 + (v - by) ** 2 + ((t - bz) * 0.2) ** 2) / (r * r)
                    value += int(3700 * math.exp(-q))
                samples.append(min(value, 4095))
        write_plane(os.path.join(folder, "cam_%04d.tif" % z), w, h, samples)


def cubes(folder, n):
    w, h, d = 2 * n, n, n
    lo, hi = n // 4, n - n // 4
    for z in range(d):
        samples = []
        for y in range(h):
            for x in range(w):
                inside = lo <= y < hi and lo <= z < hi
                if inside and lo <= x < hi:
                    samples.append(20000)
                elif inside and n + lo <= x < n + hi:
                    samples.append(40000)
                else:
                    samples.append(0)
        write_plane(os.path.join(folder, "cube_%04d.tif" % z), w, h, samples)


def labels(folder, n):
    balls = [((0.3 * n, 0.35 * n, 0.4 * n), 3), ((0.7 * n, 0.6 * n, 0.55 * n), 7)]
    r2 = (0.2 * n) ** 2
    for z in range(n):
        samples = []
        for y in range(n):
            for x in range(n):
                value = 0
                for (cx, cy, cz), label in balls:
                    if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 + (z + 0.5 - cz) ** 2 <= r2:
                        value = label
                samples.append(value)
        write_plane(os.path.join(folder, "label_%04d.tif" % z), n, n, samples)


def channels(folder):
    import numpy
    import tifffile
    for z in range(8):
        plane = numpy.zeros((24, 24, 3), numpy.uint8)
        for s in range(3):
            plane[:, :, s] = 60 + 60 * s
        tifffile.imwrite(os.path.join(folder, "plane_%02d.tif" % z), plane, photometric="minisblack", planarconfig="contig")


def main():
    kind, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if kind == "camera":
        camera(folder, *map(int, sys.argv[3:6]))
    elif kind == "labels":
        labels(folder, int(sys.argv[3]))
    elif kind == "channels":
        channels(folder)
    elif kind == "cubes":
        cubes(folder, int(sys.argv[3]))
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main()
