"""The pixels a skeleton of tapering capsules covers in a picture, cast on the CPU through a
project-to-clip matrix, and how a render's changed pixels match them (shared by the host tests
that draw skeletons).

  covered, stray, predicted, changed = compare(WITH_PNG, WITHOUT_PNG, MATRIX16, nodes, edges)

nodes: {id: ((x, y, z), radius)} in project coordinates; edges: [(id, id)]; MATRIX16 the matrix
as printed, column by column. covered: the share of the predicted pixels that changed; stray:
the share of the changed pixels more than one pixel away from a predicted one. hidden(o, d),
when given, tells a pixel's ray (origin and direction, project coordinates) that passes through
something opaque in front of or around the skeleton: such pixels are not counted as predicted.
predicted counts the pixels counted."""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngrows import decode  # noqa: E402


def compare(with_png, without_png, matrix16, nodes, edges, threshold=24, hidden=None):
    w, h, a = decode(with_png)
    _, _, b = decode(without_png)
    A = np.array([list(r) for r in a], dtype=int).reshape(h, w, 3)
    B = np.array([list(r) for r in b], dtype=int).reshape(h, w, 3)
    changed = np.abs(A - B).sum(axis=2) > threshold
    M = np.array([float(v) for v in matrix16]).reshape(4, 4).T  # given column by column
    inv = np.linalg.inv(M)

    def ray(x, y):
        nx, ny = (x + 0.5) / w * 2 - 1, 1 - (y + 0.5) / h * 2
        p0, p1 = inv @ [nx, ny, -1, 1], inv @ [nx, ny, 1, 1]
        p0, p1 = p0[:3] / p0[3], p1[:3] / p1[3]
        return p0, (p1 - p0) / np.linalg.norm(p1 - p0)

    def hits(o, d):
        # A tapering capsule per edge: the ray passes within the radius interpolated at the
        # segment's closest point.
        for i, j in edges:
            (p, rp), (q, rq) = nodes[i], nodes[j]
            p, q = np.array(p, float), np.array(q, float)
            u = q - p
            # Closest points of the ray o + s d and the segment p + t u.
            a_, b_, c_ = d @ d, d @ u, u @ u
            w0 = o - p
            d_, e_ = d @ w0, u @ w0
            den = a_ * c_ - b_ * b_
            t = np.clip((a_ * e_ - b_ * d_) / den if den > 1e-12 else 0.0, 0.0, 1.0)
            s = (b_ * t - d_) / a_
            dist = np.linalg.norm(o + s * d - (p + t * u))
            if dist <= rp + (rq - rp) * t:
                return True
        return False

    predicted = np.zeros((h, w), bool)
    visible = np.ones((h, w), bool)
    for y in range(h):
        for x in range(w):
            o, d = ray(x, y)
            predicted[y, x] = hits(o, d)
            if hidden is not None and predicted[y, x]:
                visible[y, x] = not hidden(o, d)
    grown = predicted.copy()
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            grown |= np.roll(np.roll(predicted, dy, 0), dx, 1)
    shown = predicted & visible
    covered = (shown & changed).sum() / max(1, shown.sum())
    stray = (changed & ~grown).sum() / max(1, changed.sum())
    return covered, stray, int(shown.sum()), int(changed.sum())
