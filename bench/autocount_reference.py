#!/usr/bin/env python3
"""The reference of autocount_bench: the same thresholded volume counted with scipy's exact
Euclidean distance transform and scikit-image's peak_local_max, timed without the load.

  autocount_reference.py RAW WIDTH HEIGHT DEPTH THRESHOLD MIN_DISTANCE

RAW holds the volume as little-endian uint16, x fastest. Prints "seconds S" and one line
"peak X Y Z" per maximum (voxel coordinates).
"""
import sys
import time

import numpy as np
from scipy import ndimage
from skimage.feature import peak_local_max

raw, w, h, d, threshold, min_distance = sys.argv[1], *map(int, sys.argv[2:5]), float(sys.argv[5]), int(sys.argv[6])
volume = np.fromfile(raw, dtype="<u2").reshape(d, h, w)
start = time.perf_counter()
mask = volume >= threshold * 65535.0
distance = ndimage.distance_transform_edt(mask)
labels, _ = ndimage.label(mask)
peaks = peak_local_max(distance, min_distance=min_distance, threshold_abs=2.0, labels=labels, exclude_border=False)
seconds = time.perf_counter() - start
print("seconds %.4f" % seconds)
for z, y, x in peaks:
    print("peak %d %d %d" % (x, y, z))
