#!/usr/bin/env python3
"""Writes the icons of the skeleton tracing tool's radial menu (resources/Textures: show, hide,
checkMark, next_icon, previous_icon, x, spin, blank, Decorator_Arrow, Decorator_ArrowX) and the
key-frame tool's captureButton (32 x 32 RGBA8, PVR v3): a light glyph on a transparent ground.
Deterministic; --check only reports a stale file.
"""
import math
import os

from gencolormaps import colormaps as _colormaps

HERE = os.path.dirname(os.path.abspath(__file__))

SIDE = 32
C = (SIDE - 1) / 2.0


def near_segment(x, y, a, b, width):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) < width


def eye(x, y):
    outline = abs(math.hypot((x - C) / 1.0, (y - C) * 1.8) - 12) < 1.6
    return outline or math.hypot(x - C, y - C) < 4


def hide(x, y):
    return eye(x, y) or near_segment(x, y, (5, 26), (26, 5), 1.6)


def check_mark(x, y):
    return near_segment(x, y, (6, 16), (13, 23), 2) or near_segment(x, y, (13, 23), (26, 8), 2)


def next_icon(x, y):
    return near_segment(x, y, (10, 6), (22, C), 2) or near_segment(x, y, (22, C), (10, 25), 2)


def previous_icon(x, y):
    return next_icon(SIDE - 1 - x, y)


def cross(x, y):
    return near_segment(x, y, (7, 7), (24, 24), 2) or near_segment(x, y, (7, 24), (24, 7), 2)


def spin(x, y):
    r = math.hypot(x - C, y - C)
    angle = math.atan2(y - C, x - C)
    arc = abs(r - 10) < 1.8 and angle > -2.2
    head = near_segment(x, y, (C + 10 * math.cos(-2.2), C + 10 * math.sin(-2.2)), (4, 5), 1.6)
    return arc or head


def capture(x, y):
    # A camera: the body's outline and its lens.
    body = (4 <= x <= 27 and 9 <= y <= 25) and not (6 <= x <= 25 and 11 <= y <= 23)
    return body or near_segment(x, y, (11, 9), (14, 5), 1.4) or abs(math.hypot(x - C, y - 17) - 4.5) < 1.4


def arrow(x, y):
    shaft = near_segment(x, y, (5, 26), (24, 7), 1.6)
    head = near_segment(x, y, (24, 7), (14, 7), 1.6) or near_segment(x, y, (24, 7), (24, 17), 1.6)
    return shaft or head


def arrow_crossed(x, y):
    return arrow(x, y) or near_segment(x, y, (6, 6), (25, 25), 1.6)


SHAPES = {
    "show.pvr": eye,
    "hide.pvr": hide,
    "checkMark.pvr": check_mark,
    "next_icon.pvr": next_icon,
    "previous_icon.pvr": previous_icon,
    "x.pvr": cross,
    "spin.pvr": spin,
    "blank.pvr": lambda x, y: False,
    "Decorator_Arrow.pvr": arrow,
    "Decorator_ArrowX.pvr": arrow_crossed,
    "captureButton.pvr": capture,
}


def main():
    _colormaps.write_glyph_textures(SHAPES, SIDE)


if __name__ == "__main__":
    main()
