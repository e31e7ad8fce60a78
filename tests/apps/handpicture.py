#!/usr/bin/env python3
"""Checks grabs of `qvistor view --controllers`'s window where a point of a controller model
projects: the hand's model matrix comes from the log of the engine that held the hand
("Left controller model at the end: ..."), the eye's world-to-clip matrix and the mirror's
blit from the log of the engine whose window was grabbed (the same one, or another user's
engine in a room).

  handpicture.py differ VIEWLOG PNG OTHER_PNG HANDLOG right|left X Y Z
      most of the 5 x 5 pixels around the projection differ between the two grabs (by more
      than 30 in a component): something of the hand stands there in one and not the other
  handpicture.py same VIEWLOG PNG OTHER_PNG HANDLOG right|left X Y Z
      none of them differs by more than 12
  handpicture.py label VIEWLOG PNG HANDLOG right|left X Y Z
      the 9 x 9 pixels around it show a button label: at least ten of its dark background
      and ten of its light text (the room's wall there is one flat grey)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from menuaim import apply, from_columns  # noqa: E402
from pngrows import decode  # noqa: E402


def matrix(text, prefix):
    for line in text.splitlines():
        if line.startswith(prefix + ":"):
            return from_columns([float(v) for v in line.split(":", 1)[1].split()])
    sys.exit("no '%s' line" % prefix)


def project(view, hand_log, hand, local, width, height):
    model = matrix(open(hand_log).read(), ("Right" if hand == "right" else "Left") + " controller model at the end")
    c = apply(matrix(view, "Eye 0 world to clip at the end"), apply(model, local + [1.0]))
    if c[3] <= 0:
        sys.exit("the point lies behind the eye")
    nx, ny = c[0] / c[3], c[1] / c[3]
    if "Mirror: both eyes side by side" in view:
        return (nx + 1) / 2 * width / 2, (1 - (ny + 1) / 2) * height
    return (nx + 1) / 2 * width, height - height * (ny + 0.5)


def block(rows, width, height, x, y, radius):
    out = []
    for dy in range(-radius, radius + 1):
        for dx in range(-radius, radius + 1):
            xi, yi = int(round(x)) + dx, int(round(y)) + dy
            if not (0 <= xi < width and 0 <= yi < height):
                sys.exit("the point projects to %.1f %.1f, outside the %d x %d window" % (x, y, width, height))
            out.append(tuple(rows[yi][3 * xi:3 * xi + 3]))
    return out




def main():
    kind = sys.argv[1]
    if kind in ("differ", "same"):
        view_log, png, other_png, hand_log, hand = sys.argv[2:7]
        local = [float(v) for v in sys.argv[7:10]]
    else:
        view_log, png, hand_log, hand = sys.argv[2:6]
        local = [float(v) for v in sys.argv[6:9]]
    width, height, rows = decode(png)
    x, y = project(open(view_log).read(), hand_log, hand, local, width, height)
    if kind == "label":
        around = block(rows, width, height, x, y, 4)
        ok = sum(1 for p in around if max(p) < 60) >= 10 and sum(1 for p in around if min(p) > 180) >= 10
        if not ok:
            sys.exit("label at %.1f %.1f: %s" % (x, y, around))
        return
    other_width, other_height, other_rows = decode(other_png)
    if (other_width, other_height) != (width, height):
        sys.exit("the grabs differ in size")
    a = block(rows, width, height, x, y, 2)
    b = block(other_rows, width, height, x, y, 2)
    gaps = [max(abs(p[i] - q[i]) for i in range(3)) for p, q in zip(a, b)]
    ok = sum(1 for g in gaps if g > 30) * 2 > len(gaps) if kind == "differ" else max(gaps) <= 12
    if not ok:
        sys.exit("%s at %.1f %.1f: %s against %s" % (kind, x, y, a, b))


main()
