#!/usr/bin/env python3
"""scipy.ndimage.median_filter (23 x 23) of the entry and exit surfaces of a ray grid, timed.

Arguments: entry file, exit file (float32, n x n), the engine's filtered surfaces (float32,
entry then exit), n, runs. Prints the best time (and a line "seconds=..." for the caller)
and the largest difference from the engine's result over the rays it filters (those at
least 11 rays from every edge; scipy also filters the border, with reflected edges).
"""
import sys
import time

import numpy as np
from scipy import ndimage


def main():
    n, runs = int(sys.argv[4]), int(sys.argv[5])
    entry = np.fromfile(sys.argv[1], dtype=np.float32).reshape(n, n)
    exit_ = np.fromfile(sys.argv[2], dtype=np.float32).reshape(n, n)
    ours = np.fromfile(sys.argv[3], dtype=np.float32).reshape(2, n, n)
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        a = ndimage.median_filter(entry, size=23)
        b = ndimage.median_filter(exit_, size=23)
        best = min(best, time.perf_counter() - start)
    inner = (slice(11, n - 11), slice(11, n - 11))
    diff = max(float(np.abs(a[inner] - ours[0][inner]).max()), float(np.abs(b[inner] - ours[1][inner]).max()))
    print(f"scipy.ndimage.median_filter 23x23, both surfaces of {n}x{n}: best {best * 1000:.1f} ms, "
          f"largest difference on the filtered rays {diff:g}")
    print(f"seconds={best}")


if __name__ == "__main__":
    main()
