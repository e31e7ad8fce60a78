#!/usr/bin/env python3
"""The reference of supervoxels_bench: scikit-image's slic on the same block and foreground,
timed in the same run, and the boundary recall of both label volumes against the block's known
regions.

  supervoxels_reference.py FOLDER SEGMENTS COMPACTNESS REPEATS

FOLDER holds image.raw (uint8, z y x), foreground.raw, truth.raw (uint8 region ids) and ours.raw
(our labels), with size.txt ("W H D"). Prints one line per method: median and spread of the
time, segments, boundary recall."""
import os
import statistics
import sys
import time

import numpy as np
from skimage.segmentation import slic


def boundaries(labels, mask):
    edge = np.zeros(labels.shape, bool)
    for axis in range(3):
        a = np.swapaxes(labels, 0, axis)
        m = np.swapaxes(mask, 0, axis)
        e = np.swapaxes(edge, 0, axis)
        diff = (a[1:] != a[:-1]) & m[1:] & m[:-1]
        e[1:] |= diff
        e[:-1] |= diff
    return edge


def recall(truth, labels, mask):
    t = boundaries(truth, mask)
    s = boundaries(labels, mask)
    # A true boundary voxel counts when a segment boundary lies within one voxel of it.
    near = s.copy()
    for axis in range(3):
        for shift in (-1, 1):
            near |= np.roll(s, shift, axis=axis)
    return float((t & near).sum()) / max(1, int(t.sum()))


def main():
    folder, segments, compactness, repeats = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    w, h, d = (int(v) for v in open(os.path.join(folder, "size.txt")).read().split())
    load = lambda name: np.fromfile(os.path.join(folder, name), np.uint8).reshape(d, h, w)
    image, mask, truth, ours = load("image.raw"), load("foreground.raw") != 0, load("truth.raw"), load("ours.raw")
    times = []
    labels = None
    for _ in range(repeats):
        start = time.perf_counter()
        labels = slic(image.astype(np.float64) / 255.0, n_segments=segments, compactness=compactness, mask=mask,
                      channel_axis=None, start_label=1, enforce_connectivity=False)
        times.append(time.perf_counter() - start)
    print("skimage slic: median %.2f ms, spread %.2f-%.2f ms, %d segments, boundary recall %.3f" %
          (statistics.median(times) * 1e3, min(times) * 1e3, max(times) * 1e3, len(np.unique(labels[mask])),
           recall(truth, labels, mask)))
    print("ours (same block): %d segments, boundary recall %.3f" % (len(np.unique(ours[mask])), recall(truth, ours, mask)))


if __name__ == "__main__":
    main()
