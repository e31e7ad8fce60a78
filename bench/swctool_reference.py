#!/usr/bin/env python3
"""The reference of bench/swctool_bench: scipy.ndimage.center_of_mass over the same 512 x 512
slices (a raw file of COUNT slices, one byte a pixel), timed per slice; prints
"scipy <mean microseconds> <worst microseconds>" and each slice's centre."""
import sys
import time

import numpy as np
from scipy import ndimage

path, count, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
slices = np.fromfile(path, np.uint8).reshape(count, 512, 512)
centres = [ndimage.center_of_mass(s) for s in slices]  # warm-up
times = []
for _ in range(rounds):
    for s in slices:
        start = time.perf_counter()
        ndimage.center_of_mass(s)
        times.append(time.perf_counter() - start)
print("scipy %.3f %.3f" % (1e6 * sum(times) / len(times), 1e6 * max(times)))
for cy, cx in centres:
    print("%.3f %.3f" % (cx, cy))
