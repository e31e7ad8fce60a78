#!/usr/bin/env python3
"""Checks grabs of `qvistor view --controllers`'s window against where the engine's printed
placement puts things: a GUI point of a band is carried onto its cylinder (menuaim.py), into
clip space by the eye's printed world-to-clip matrix and into the window by the mirror's
blit (eye 0 on the left half when both eyes stand side by side, else across the window with
its middle half high).

  menuwindow.py LOG PNG button VIEW CONTROL  the middle half of the control's rectangle shows
                                             the button: 8 of 9 points there differ from the
                                             band's panel (left of the buttons) by more than 40,
                                             and 0.2 GUI units left of it the panel shows
  menuwindow.py LOG PNG cursor VIEW GX GY    the laser dot: the bright pixels within 12 of the
                                             GUI point's projection centre on it (within 3)
  menuwindow.py BEFORE AFTER channel R,G,B   over the pixels that differ, the colour's sum
                                             falls by at least a tenth, while the other
                                             colours' sums fall by less than a tenth of that
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from menuaim import Placement, apply, from_columns  # noqa: E402
from pngrows import decode  # noqa: E402


class Window:
    def __init__(self, log, png):
        text = open(log).read()
        self.placement = Placement(text)
        self.width, self.height, self.rows = decode(png)
        self.split = "Mirror: both eyes side by side" in text
        for line in text.splitlines():
            if line.startswith("Eye 0 world to clip at the end:"):
                self.clip = from_columns([float(w) for w in line.split()[8:24]])

    def project(self, world):
        c = apply(self.clip, list(world) + [1])
        nx, ny = c[0] / c[3], c[1] / c[3]
        if self.split:
            return (nx + 1) / 2 * self.width / 2, (1 - (ny + 1) / 2) * self.height
        # One eye across the window, its middle half high.
        return (nx + 1) / 2 * self.width, self.height - self.height * (ny + 0.5)

    def gui_pixel(self, view, gx, gy):
        return self.project(self.placement.band_point(view, gx, gy))

    def pixel(self, x, y):
        xi, yi = int(round(x)), int(round(y))
        row = self.rows[min(max(yi, 0), self.height - 1)]
        xi = min(max(xi, 0), self.width - 1)
        return tuple(row[3 * xi:3 * xi + 3])


def distance(a, b):
    return max(abs(a[i] - b[i]) for i in range(3))


def check_button(window, view, control):
    """The first button of its row: the panel lies left of it."""
    left, top, right, bottom = window.placement.controls[(view, control)]
    gx, gy = (left + right) / 2, (top + bottom) / 2
    qx, qy = (right - left) / 4, (top - bottom) / 4
    centre = window.gui_pixel(view, gx, gy)
    panel = window.pixel(*window.gui_pixel(view, left - 0.8, gy))
    inside = [window.pixel(*window.gui_pixel(view, gx + dx * qx, gy + dy * qy)) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
    beside = [window.pixel(*window.gui_pixel(view, left - 0.2, gy + dy * qy)) for dy in (-1, 0, 1)]
    differing = sum(1 for c in inside if distance(c, panel) > 40)
    plain = sum(1 for c in beside if distance(c, panel) <= 25)
    print("button %s at %.1f %.1f: panel %s, %d of 9 points inside differ, %d of 3 beside are panel"
          % (control, centre[0], centre[1], panel, differing, plain))
    if differing < 8 or plain < 3:
        sys.exit("the button %s is not where the layout puts it" % control)


def check_cursor(window, view, gx, gy):
    cx, cy = window.gui_pixel(view, gx, gy)
    bright, sx, sy = 0, 0.0, 0.0
    for y in range(int(cy) - 12, int(cy) + 13):
        for x in range(int(cx) - 12, int(cx) + 13):
            r, g, b = window.pixel(x, y)
            if min(r, g, b) > 200:
                bright += 1
                sx += x
                sy += y
    if bright < 3:
        sys.exit("no bright dot near %.1f %.1f" % (cx, cy))
    mx, my = sx / bright, sy / bright
    print("cursor predicted at %.1f %.1f, dot of %d pixels centred at %.1f %.1f" % (cx, cy, bright, mx, my))
    if abs(mx - cx) > 3 or abs(my - cy) > 3:
        sys.exit("the dot is %.1f, %.1f pixels from where the ray meets the band" % (mx - cx, my - cy))


def changed_sums(before, after):
    """The colour sums of both pictures over the pixels that differ between them: the room
    around the volume would otherwise outweigh the volume, however near the head stands."""
    _, _, rows_b = decode(before)
    _, _, rows_a = decode(after)
    b, a = [0, 0, 0], [0, 0, 0]
    for row_b, row_a in zip(rows_b, rows_a):
        for x in range(0, min(len(row_b), len(row_a)) - 2, 3):
            pb, pa = row_b[x:x + 3], row_a[x:x + 3]
            if pb != pa:
                for c in range(3):
                    b[c] += pb[c]
                    a[c] += pa[c]
    return b, a


def check_channel(before, after, colour):
    b, a = changed_sums(before, after)
    weights = [float(w) for w in colour.split(",")]
    main = [i for i in range(3) if weights[i] > 0]
    others = [i for i in range(3) if weights[i] == 0]
    drop = sum(b[i] - a[i] for i in main)
    print("sums where the pictures differ, before %s, after %s" % (b, a))
    if drop <= 0 or drop < 0.1 * sum(b[i] for i in main):
        sys.exit("the channel's colour hardly changed: %d of %d" % (drop, sum(b[i] for i in main)))
    # The other channels stay (they may brighten where the channel no longer absorbs).
    for i in others:
        if b[i] - a[i] > drop / 10:
            sys.exit("component %d fell by %d, with the channel's by %d" % (i, b[i] - a[i], drop))


def main():
    if sys.argv[3] == "channel":
        check_channel(sys.argv[1], sys.argv[2], sys.argv[4])
        return
    window = Window(sys.argv[1], sys.argv[2])
    if sys.argv[3] == "button":
        check_button(window, int(sys.argv[4]), sys.argv[5])
    elif sys.argv[3] == "cursor":
        check_cursor(window, int(sys.argv[4]), float(sys.argv[5]), float(sys.argv[6]))
    else:
        sys.exit("unknown check " + sys.argv[3])


if __name__ == "__main__":
    main()
