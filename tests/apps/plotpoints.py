"""Where a scatter plot's rows land in `render-project --plot` pictures: each CSV row's point,
its columns on the plot's axes normalised by each column's bounds, placed in the plot's box at
(-2.5, 0, 0.5) and projected with the printed view-projection, in the colour ramp's colour of
its colour column (red with no colour column).

  missed(csv_path, png_path, matrix_text, axes=(0, 1, 2, 3), tolerance=3) -> rows not found
"""
import math

import pngrows


def ramp(v, lo, hi):
    d = (v - lo) / (hi - lo) * 255
    return [max(0, 255 - 2 * abs(d)), max(0, 255 - 2 * abs(d - 255)), max(0, 255 - 2 * abs(d - 127.5))]


def missed(csv_path, png_path, matrix_text, axes=(0, 1, 2, 3), tolerance=3):
    lines = [line for line in open(csv_path).read().split("\n")[1:] if line.strip()]
    rows = [[float(v) for v in line.split(",")[:4]] for line in lines]
    m = [float(v) for v in matrix_text.split()]  # column-major view-projection
    width, height, picture = pngrows.decode(png_path)
    lo = [min(r[c] for r in rows) for c in range(4)]
    hi = [max(r[c] for r in rows) for c in range(4)]
    out = []
    for r in rows:
        p = [(r[c] - lo[c]) / (hi[c] - lo[c]) for c in axes[:3]]
        w = [p[0] - 2.5, p[1], p[2] + 0.5, 1.0]
        clip = [sum(m[c * 4 + k] * w[c] for c in range(4)) for k in range(4)]
        px = (clip[0] / clip[3] + 1) / 2 * width
        py = (1 - (clip[1] / clip[3] + 1) / 2) * height
        c = axes[3]
        want = ramp(r[c], lo[c], hi[c]) if c >= 0 else [255, 0, 0]
        norm = math.sqrt(sum(v * v for v in want))
        found = False
        for y in range(int(py) - tolerance, int(py) + tolerance + 1):
            for x in range(int(px) - tolerance, int(px) + tolerance + 1):
                if not (0 <= x < width and 0 <= y < height):
                    continue
                rgb = picture[y][3 * x:3 * x + 3]
                length = math.sqrt(sum(v * v for v in rgb))
                if length > 60 and sum(a * b for a, b in zip(rgb, want)) / (length * norm) > 0.85:
                    found = True
        if not found:
            out.append((r, round(px, 1), round(py, 1)))
    return out
