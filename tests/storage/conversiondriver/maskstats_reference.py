#!/usr/bin/env python3
"""Per-label statistics computed with numpy, as the reference for the mask statistics.

Arguments: labels file (uint16, x fastest), values file (float64, channels fastest, then x),
size x y z, channel count, voxel size x y z, output CSV path. Writes one line per label,
ascending: label, volume, centroid x y z (times the voxel size, about the region's centre),
then per channel min, max, sum, mean, sample standard deviation.
"""
import sys

import numpy as np


def main():
    labels_path, values_path = sys.argv[1], sys.argv[2]
    sx, sy, sz, channels = (int(v) for v in sys.argv[3:7])
    voxel = np.array([float(v) for v in sys.argv[7:10]])
    out_path = sys.argv[10]
    labels = np.fromfile(labels_path, dtype=np.uint16).reshape(sz, sy, sx)
    values = np.fromfile(values_path, dtype=np.float64).reshape(sz, sy, sx, channels)
    zz, yy, xx = np.meshgrid(np.arange(sz), np.arange(sy), np.arange(sx), indexing="ij")
    centre = (np.array([sx, sy, sz]) - 1) * 0.5
    lines = []
    for label in np.unique(labels):
        where = labels == label
        n = int(where.sum())
        pos = np.stack([xx[where], yy[where], zz[where]], axis=1).astype(np.float64)
        centroid = (pos.mean(axis=0) - centre) * voxel
        fields = [int(label), n * float(np.prod(voxel.astype(np.float32))), *centroid]
        for c in range(channels):
            v = values[..., c][where]
            std = float(v.std(ddof=1)) if n > 1 else 0.0
            fields += [v.min(), v.max(), v.sum(), v.mean(), std]
        lines.append(",".join(repr(float(f)) for f in fields))
    with open(out_path, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
