#!/usr/bin/env python3
"""Analytic blobs and their maximum-intensity projection on the CPU, for the picture tests of
the host programs, with numpy.

  blobmip.py write FOLDER N
      N planes of N x N 16-bit samples: three Gaussian blobs of different sizes and heights at
      places without symmetry, over zero
  blobmip.py compare PICTURE N M0..M15
      The maximum-intensity projection of the same blobs seen through M (the project-to-clip
      matrix as render-project prints it, column-major),
      compared with PICTURE (a PNG of the same size; the project's box is its model space:
      N units a side, centred, for a voxel size of 1): both are scaled to their own brightest
      value; prints the mean absolute difference inside the volume's outline, the share of
      pixels off by more than 0.25 and the offset of the brightest pixel, in pixels.
  blobmip.py same PICTURE PICTURE
      Two pictures of one view: the mean absolute difference of their grey values (0 to 1).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngrows import decode  # noqa: E402
from writeseries import write_plane  # noqa: E402

# (centre as a share of the side in x, y, z; radius as a share of the side; peak of 65535)
BLOBS = [((0.30, 0.35, 0.45), 0.12, 1.0), ((0.70, 0.60, 0.55), 0.08, 0.6), ((0.45, 0.75, 0.30), 0.05, 0.8)]


def volume(n):
    axis = (np.arange(n) + 0.5) / n
    z, y, x = np.meshgrid(axis, axis, axis, indexing="ij")
    v = np.zeros((n, n, n))
    for (cx, cy, cz), r, peak in BLOBS:
        v += peak * np.exp(-((x - cx) ** 2 + (y - cy) ** 2 + (z - cz) ** 2) / (2 * r * r))
    return np.clip(v, 0, 1) * 65535


def write(folder, n):
    os.makedirs(folder, exist_ok=True)
    v = volume(n).astype(np.uint16)
    for k in range(n):
        write_plane(os.path.join(folder, "blob_%04d.tif" % k), n, n, v[k].ravel().tolist())


def grey(path):
    width, height, rows = decode(path)
    pixels = np.array([np.frombuffer(bytes(row), dtype=np.uint8) for row in rows], dtype=float).reshape(height, width, -1)
    return pixels[:, :, :3].max(axis=2) / 255.0


def projection(n, matrix, width, height):
    m = np.array(matrix, dtype=float).reshape(4, 4).T  # column-major as printed
    inverse = np.linalg.inv(m)
    v = volume(n) / 65535.0
    # Pixel centres in normalised device coordinates, top row first.
    xs = (np.arange(width) + 0.5) / width * 2 - 1
    ys = 1 - (np.arange(height) + 0.5) / height * 2
    ndc_x, ndc_y = np.meshgrid(xs, ys)
    def unproject(depth):
        p = np.stack([ndc_x, ndc_y, np.full_like(ndc_x, depth), np.ones_like(ndc_x)], axis=-1) @ inverse.T
        return p[..., :3] / p[..., 3:4]
    near, far = unproject(-1.0), unproject(1.0)
    direction = far - near
    # The ray's span inside the box [-n/2, n/2]^3.
    half = n / 2.0
    with np.errstate(divide="ignore", invalid="ignore"):
        t0 = (-half - near) / direction
        t1 = (half - near) / direction
    lo = np.nanmax(np.minimum(t0, t1), axis=-1)
    hi = np.nanmin(np.maximum(t0, t1), axis=-1)
    inside = hi > lo
    best = np.zeros((height, width))
    steps = 2 * n
    for s in range(steps):
        t = lo + (hi - lo) * (s + 0.5) / steps
        p = near + direction * t[..., None]
        index = np.clip(np.floor(p + half).astype(int), 0, n - 1)
        sample = v[index[..., 2], index[..., 1], index[..., 0]]
        best = np.where(inside, np.maximum(best, sample), best)
    return best, inside


def compare(picture, n, matrix):
    shown = grey(picture)
    height, width = shown.shape
    reference, inside = projection(n, matrix, width, height)
    a = shown / max(shown.max(), 1e-6)
    b = reference / max(reference.max(), 1e-6)
    difference = np.abs(a - b)[inside]
    ya, xa = np.unravel_index(np.argmax(a), a.shape)
    yb, xb = np.unravel_index(np.argmax(b), b.shape)
    print("%.4f %.4f %.1f" % (difference.mean(), (difference > 0.25).mean(), np.hypot(xa - xb, ya - yb)))


def main():
    if sys.argv[1] == "write":
        write(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "compare":
        compare(sys.argv[2], int(sys.argv[3]), [float(a) for a in sys.argv[4:20]])
    elif sys.argv[1] == "same":
        a, b = grey(sys.argv[2]), grey(sys.argv[3])
        if a.shape != b.shape:
            print("1.0")
        else:
            print("%.4f" % np.abs(a - b).mean())


if __name__ == "__main__":
    main()
