#!/usr/bin/env python3
"""Per-label statistics of a labelled volume with numpy and scipy.ndimage, timed.

Arguments: labels file (uint16), values file (uint16), size x y z, runs. Prints the best
time and the voxels per second of: voxel counts, min, max, sum, mean, variance and centroid
of every label (the same figures the engine's mask statistics compute).
"""
import sys
import time

import numpy as np
from scipy import ndimage


def main():
    sx, sy, sz, runs = (int(v) for v in sys.argv[3:7])
    labels = np.fromfile(sys.argv[1], dtype=np.uint16).reshape(sz, sy, sx)
    values = np.fromfile(sys.argv[2], dtype=np.uint16).reshape(sz, sy, sx)
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        ids = np.unique(labels)
        counts = np.bincount(labels.ravel())[ids]
        lo = ndimage.minimum(values, labels, ids)
        hi = ndimage.maximum(values, labels, ids)
        total = ndimage.sum(values, labels, ids)
        mean = ndimage.mean(values, labels, ids)
        var = ndimage.variance(values, labels, ids)
        centre = ndimage.center_of_mass(np.ones_like(values, dtype=np.float32), labels, ids)
        best = min(best, time.perf_counter() - start)
    voxels = sx * sy * sz
    print(f"scipy.ndimage per-label statistics (min, max, sum, mean, variance, centroid): {len(ids)} labels, "
          f"best {best * 1000:.1f} ms, {voxels / best / 1e6:.1f} M voxels/s")
    _ = (counts, lo, hi, total, mean, var, centre)

    # The fastest plain numpy form: weighted bincounts (no minimum and maximum).
    flat = labels.ravel().astype(np.intp)
    v = values.ravel().astype(np.float64)
    zz, yy, xx = np.indices((sz, sy, sx))
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        n = np.bincount(flat)
        s1 = np.bincount(flat, weights=v)
        s2 = np.bincount(flat, weights=v * v)
        cx = np.bincount(flat, weights=xx.ravel())
        cy = np.bincount(flat, weights=yy.ravel())
        cz = np.bincount(flat, weights=zz.ravel())
        present = n > 0
        mean = s1[present] / n[present]
        var = (s2[present] - n[present] * mean * mean) / np.maximum(n[present] - 1, 1)
        best = min(best, time.perf_counter() - start)
    print(f"numpy bincount (count, sum, mean, variance, centroid; no min/max): best {best * 1000:.1f} ms, "
          f"{voxels / best / 1e6:.1f} M voxels/s")
    _ = (cx, cy, cz, var)


if __name__ == "__main__":
    main()
