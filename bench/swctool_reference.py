#!/usr/bin/env python3
"""The reference of bench/swctool_bench: the same snap analysis in NumPy over the same 512 x 512
slices (a raw file of COUNT slices, one byte a pixel): the centre weighted by v^4, then each
ring's median level around it and the radius of the disc with the same second moment, with the
ring of every offset looked up in a table made once, as the engine's analysis does. Timed per
slice; prints "numpy <mean microseconds> <worst microseconds>" and each slice's column, row and
radius."""
import sys
import time

import numpy as np

SIDE, LEVELS = 512, 256
offsets = np.arange(SIDE)
# The ring of every offset (dx, dy): int(sqrt(float(dx^2 + dy^2))), the corners in one last bucket.
RING_OF = np.minimum(np.sqrt((offsets[:, None] ** 2 + offsets[None, :] ** 2).astype(np.float32)).astype(np.int64), SIDE)
WEIGHT_OF = np.arange(LEVELS, dtype=np.float64) ** 4
RINGS = np.arange(SIDE + 1)


def analyse(image):
    weights = WEIGHT_OF[image]
    total = weights.sum()
    if total == 0.0:
        return 256, 256, 5.0
    row_sums = weights.sum(axis=1)
    cx = int((weights * offsets[None, :]).sum() / total)
    cy = int((row_sums * offsets).sum() / total)
    rings = RING_OF[np.abs(offsets - cy)][:, np.abs(offsets - cx)]
    histograms = np.bincount((rings * LEVELS + image).ravel(), minlength=(SIDE + 1) * LEVELS).reshape(SIDE + 1, LEVELS)
    counts = histograms.sum(axis=1)
    # The level: the first k from 2 to 254 at which the values 1..k pass half the ring.
    running = np.cumsum(histograms[:, 1:255], axis=1)[:, 1:]
    above = running > (counts // 2)[:, None]
    level = np.where(above.any(axis=1), above.argmax(axis=1) + 2, 0).astype(np.float64)
    used = (RINGS >= 1) & (RINGS < SIDE) & (counts // np.maximum(RINGS, 1) >= 2)
    ring_weights = np.where(used, level ** 4, 0.0)
    ring_total = (RINGS * ring_weights).sum()
    with np.errstate(invalid="ignore", divide="ignore"):
        moment = (RINGS.astype(np.float64) ** 3 * (ring_weights / ring_total)).sum()
    return cx, cy, float(np.sqrt(2.0 * moment))


path, count, rounds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
slices = np.fromfile(path, np.uint8).reshape(count, SIDE, SIDE)
results = [analyse(s) for s in slices]  # warm-up
times = []
for _ in range(rounds):
    for s in slices:
        start = time.perf_counter()
        analyse(s)
        times.append(time.perf_counter() - start)
print("numpy %.3f %.3f" % (1e6 * sum(times) / len(times), 1e6 * max(times)))
for cx, cy, radius in results:
    print("%d %d %.6f" % (cx, cy, radius))
