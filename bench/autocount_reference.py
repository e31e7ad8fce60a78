#!/usr/bin/env python3
"""The reference of autocount_bench: the per-object pipeline a user writes with scipy and
scikit-image over the same voxels, timed without the load.

  autocount_reference.py FOLDER THRESHOLD KERNEL [RUNS]

FOLDER holds the 16-bit TIFF series the project was made from (read with tifffile, not
timed: the same voxels as the project's). The volume is smoothed with the
counting kernel (a Gaussian of sigma (KERNEL // 2) / 2 cut at two sigma: for a kernel of 3 the
same three taps the engine uses), thresholded at THRESHOLD of the sample range and labelled;
then each object's box (one voxel more on every side) gets its exact Euclidean distance
transform and peak_local_max (min_distance KERNEL, peaks of at least 2 voxels). RUNS times
(default 1) prints "seconds S"; the peaks of the last run follow, one line "peak X Y Z" each
(voxel coordinates).
"""
import sys
import time

import glob
import os

import numpy as np
import tifffile
from scipy import ndimage
from skimage.feature import peak_local_max


def count(volume, threshold, kernel):
    sigma = max(kernel // 2, 1) * 0.5
    smoothed = ndimage.gaussian_filter(volume.astype(np.float32), sigma=sigma, truncate=2.0)
    labels, _ = ndimage.label(smoothed >= threshold * 65535.0)
    peaks = []
    for index, box in enumerate(ndimage.find_objects(labels), start=1):
        if box is None:
            continue
        grown = tuple(slice(max(s.start - 1, 0), min(s.stop + 1, n)) for s, n in zip(box, labels.shape))
        inside = labels[grown] == index
        distance = ndimage.distance_transform_edt(inside)
        found = peak_local_max(distance, min_distance=kernel, threshold_abs=2.0, labels=inside.astype(np.int32),
                               exclude_border=False)
        peaks.extend(p + [s.start for s in grown] for p in found)
    return peaks


def main():
    folder, threshold, kernel = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 1
    volume = tifffile.imread(sorted(glob.glob(os.path.join(folder, "*.tif"))))
    peaks = []
    for _ in range(runs):
        start = time.perf_counter()
        peaks = count(volume, threshold, kernel)
        print("seconds %.4f" % (time.perf_counter() - start), flush=True)
    for z, y, x in peaks:
        print("peak %d %d %d" % (x, y, z))


if __name__ == "__main__":
    main()
