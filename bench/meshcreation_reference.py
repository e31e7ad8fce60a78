#!/usr/bin/env python3
"""The reference beside meshcreation_bench: scikit-image's marching cubes on the same label volume.

Usage: meshcreation_reference.py SIZE FOLDER RUNS

Writes the bench's label volume (uint16, SIZE^3 voxels: a ball of label 3 and a ball of label 7,
as tests/apps/writeseries.py labels makes it) into FOLDER as 16-bit TIFF planes, then times
skimage.measure.marching_cubes on each label's mask (level 0.5, padded by one voxel so that the
surfaces close), best of RUNS, and prints "skimage SECONDS TRIANGLES". Needs python3-skimage.
"""
import os
import sys
import time

import numpy as np
from skimage.measure import marching_cubes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "apps"))
from writeseries import write_plane  # noqa: E402


def main():
    n, folder, runs = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
    os.makedirs(folder, exist_ok=True)
    balls = [((0.3 * n, 0.35 * n, 0.4 * n), 3), ((0.7 * n, 0.6 * n, 0.55 * n), 7)]
    c = np.arange(n, dtype=np.float64) + 0.5
    volume = np.zeros((n, n, n), np.uint16)
    for (cx, cy, cz), label in balls:
        d2 = (c[None, None, :] - cx) ** 2 + (c[None, :, None] - cy) ** 2 + (c[:, None, None] - cz) ** 2
        volume[d2 <= (0.2 * n) ** 2] = label
    for z in range(n):
        write_plane(os.path.join(folder, "label_%04d.tif" % z), n, n, volume[z].ravel().tolist())
    best, triangles = None, 0
    for _ in range(runs):
        start = time.perf_counter()
        triangles = 0
        for label in (3, 7):
            _, faces, _, _ = marching_cubes(np.pad((volume == label).astype(np.float32), 1), 0.5)
            triangles += len(faces)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    print("skimage %.6f %d" % (best, triangles))


if __name__ == "__main__":
    main()
