"""pngcoverage.py PICTURE BACKGROUND X0 Y0 X1 Y1 ...: exit 0 when the PNG picture differs from
BACKGROUND inside the convex polygon (window pixels, y up from the bottom row; shrunk by 20 %
about its centre) in at least 75 % of the pixels, and in at most 2 % of a ring around it
(beyond the polygon grown by 20 %, within it grown by 60 %)."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apps"))
from pngrows import decode  # noqa: E402

w, h, picture = decode(sys.argv[1])
w2, h2, background = decode(sys.argv[2])
assert (w, h) == (w2, h2)
values = [float(v) for v in sys.argv[3:]]
polygon = list(zip(values[0::2], values[1::2]))
cx = sum(p[0] for p in polygon) / len(polygon)
cy = sum(p[1] for p in polygon) / len(polygon)


def scaled(f):
    return [(cx + (x - cx) * f, cy + (y - cy) * f) for x, y in polygon]


def inside(poly, x, y):
    for i in range(len(poly)):
        (ax, ay), (bx, by) = poly[i], poly[(i + 1) % len(poly)]
        if (bx - ax) * (y - ay) - (by - ay) * (x - ax) < 0:
            return False
    return True


inner, outer, ring = scaled(0.8), scaled(1.2), scaled(1.6)
counts = {"inside": [0, 0], "outside": [0, 0]}
for row in range(h):
    y = h - 1 - row + 0.5
    for col in range(w):
        x = col + 0.5
        where = "inside" if inside(inner, x, y) else ("outside" if not inside(outer, x, y) and inside(ring, x, y) else None)
        if where is None:
            continue
        changed = sum(abs(picture[row][3 * col + k] - background[row][3 * col + k]) for k in range(3)) > 24
        counts[where][0] += 1
        counts[where][1] += changed
(n_in, c_in), (n_out, c_out) = counts["inside"], counts["outside"]
print("volume in %d of %d pixels inside the box, %d of %d outside" % (c_in, n_in, c_out, n_out))
sys.exit(0 if n_in > 100 and n_out > 100 and c_in * 4 >= n_in * 3 and c_out * 50 <= n_out else 1)
