"""Volumes of known blobs for the auto-count test, written as 16-bit TIFF series.

  countvolumes.py channels FOLDER   a two-channel series plane_000.tif ... (64 x 64 x 32):
      channel 0 holds 3 balls, channel 1 holds 7 others; prints "Channel C ball at X Y Z"
      (voxel i's centre at i) for each.
  countvolumes.py background FOLDER N
      a one-channel series (128 x 128 x 48) of N soft blobs over a constant background of
      200; prints "Reference count: K", the connected regions above the background that
      scipy.ndimage.label finds in the same volume, and each blob's centre as above.
"""
import os
import sys

import numpy as np
from scipy import ndimage

from tiffplanes import write_uint16_tiff


def write_series(folder, volume):
    """volume: (depth, height, width, samples) uint16."""
    os.makedirs(folder, exist_ok=True)
    for z in range(volume.shape[0]):
        height, width, samples = volume[z].shape
        write_uint16_tiff(os.path.join(folder, "plane_%03d.tif" % z), width, height, samples,
                          volume[z].astype("<u2").tobytes())


def scatter(rng, size, count, apart, margin, taken=()):
    centres = list(taken)
    placed = []
    while len(placed) < count:
        c = np.array([rng.uniform(margin, s - 1 - margin) for s in size])
        if all(np.linalg.norm(c - o) >= apart for o in centres):
            centres.append(c)
            placed.append(np.round(c))
    return placed


def distances(shape, centre):
    z, y, x = np.indices(shape)
    return np.sqrt((x - centre[0]) ** 2 + (y - centre[1]) ** 2 + (z - centre[2]) ** 2)


def channels(folder):
    w, h, d = 64, 64, 32
    rng = np.random.default_rng(11)
    first = scatter(rng, (w, h, d), 3, 16.0, 7)
    second = scatter(rng, (w, h, d), 7, 16.0, 7, first)
    volume = np.zeros((d, h, w, 2), np.uint16)
    for c, balls in ((0, first), (1, second)):
        for b in balls:
            volume[..., c][distances((d, h, w), b) <= 5.0] = 40000
            print("Channel %d ball at %d %d %d" % (c, b[0], b[1], b[2]))
    write_series(folder, volume)


def background(folder, count):
    w, h, d = 128, 128, 48
    rng = np.random.default_rng(7)
    blobs = scatter(rng, (w, h, d), count, 18.0, 8)
    volume = np.full((d, h, w), 200.0)
    for b in blobs:
        r = distances((d, h, w), b)
        # Soft edges that reach the background at 6 voxels.
        volume += np.where(r <= 6.0, 3000.0 * np.exp(-(r / 3.0) ** 2) * (r <= 6.0), 0.0)
    volume = np.round(volume).astype(np.uint16)
    _, found = ndimage.label(volume > 200)
    print("Reference count: %d" % found)
    for b in blobs:
        print("Ball at %d %d %d" % (b[0], b[1], b[2]))
    write_series(folder, volume[..., np.newaxis])


if __name__ == "__main__":
    if sys.argv[1] == "channels":
        channels(sys.argv[2])
    elif sys.argv[1] == "background":
        background(sys.argv[2], int(sys.argv[3]))
    else:
        sys.exit(__doc__)
