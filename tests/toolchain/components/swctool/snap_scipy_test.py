#!/usr/bin/env python3
"""The snap analysis against SciPy: on black, (256, 256) and 5 px; the centre of off-centre
spots of one brightness (where the v^4 weighting is the plain one) equals the truncated
scipy.ndimage.center_of_mass; a disc's radius lies within 1 px of the disc's.
usage: snap_scipy_test.py PROBE"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy import ndimage

probe = sys.argv[1]
rng = np.random.default_rng(5)
yy, xx = np.mgrid[0:512, 0:512]
cases = []  # (name, image, check)


def blob():
    # A few overlapping ellipses of one brightness, off the centre.
    image = np.zeros((512, 512), np.uint8)
    cx, cy = rng.uniform(60, 450, 2)
    level = int(rng.integers(20, 255))
    for _ in range(int(rng.integers(1, 4))):
        ax, ay = rng.uniform(4, 30, 2)
        ox, oy = rng.uniform(-25, 25, 2)
        image[((xx - cx - ox) / ax) ** 2 + ((yy - cy - oy) / ay) ** 2 <= 1] = level
    return image


cases.append(("black", np.zeros((512, 512), np.uint8), "black"))
for k in range(12):
    cases.append(("blob %d" % k, blob(), "centre"))
for cx, cy, r in [(256, 256, 20), (130, 60, 11), (400, 300, 37), (90, 420, 6)]:
    image = np.where((xx - cx) ** 2 + (yy - cy) ** 2 <= r * r, 170, 0).astype(np.uint8)
    cases.append(("disc %d at %d %d" % (r, cx, cy), image, ("radius", r)))

with tempfile.TemporaryDirectory() as folder:
    paths = []
    for i, (_, image, _) in enumerate(cases):
        path = os.path.join(folder, "slice%d.raw" % i)
        image.tofile(path)
        paths.append(path)
    out = subprocess.run([probe] + paths, check=True, capture_output=True, text=True).stdout.split("\n")

failures = []
for (name, image, check), line in zip(cases, out):
    column, row, radius = line.split()
    column, row, radius = int(column), int(row), float(radius)
    if check == "black":
        ok = (column, row, radius) == (256, 256, 5.0)
    elif check == "centre":
        cy, cx = ndimage.center_of_mass(image)
        ok = (column, row) == (int(cx), int(cy))
    else:
        cy, cx = ndimage.center_of_mass(image)
        ok = (column, row) == (int(cx), int(cy)) and abs(radius - check[1]) <= 1.0
    print("%-22s %s -> %d %d %.3f" % (name, "ok" if ok else "WRONG", column, row, radius))
    if not ok:
        failures.append(name)
print("%d passed, %d failed" % (len(cases) - len(failures), len(failures)))
sys.exit(1 if failures else 0)
