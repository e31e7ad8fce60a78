#!/usr/bin/env python3
"""Writes the mesh tools' own textures (resources/Textures, 32 x 32 RGBA8, PVR v3): the radial
icons "skip.pvr" (a double chevron) and "mask.pvr" (a filled disc in a ring) as light glyphs on a
transparent ground (the cross "Decorator_ArrowX.pvr" comes from gen-swctool-icons.py),
"Transformation_ResetMesh.pvr" (a circling arrow: undo in the review tool, reset in the selector
and the region tool), and "citationBackground.pvr", the mesh selector's label plate (dark, nearly
opaque, with a lighter rim). Deterministic; --check only reports a stale file.
"""
import math
import os

from gencolormaps import colormaps as _colormaps

HERE = os.path.dirname(os.path.abspath(__file__))

SIDE = 32
C = (SIDE - 1) / 2.0
LIGHT = (235, 235, 240, 255)
CLEAR = (0, 0, 0, 0)


def chevrons(x, y):
    return any(abs((x - o) - abs(y - C) * 0.6) < 1.6 and abs(y - C) < 9 for o in (7, 16))


def mask(x, y):
    r = math.hypot(x - C, y - C)
    return r < 6 or abs(r - 11) < 1.5


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def circling_arrow(x, y):
    # Three quarters and more of a ring, open at the upper right, with the head at its end.
    r = math.hypot(x - C, y - C)
    angle = math.degrees(math.atan2(y - C, x - C))
    arc = abs(r - 9) < 1.8 and not -75 < angle < -5
    head = inside_triangle(x, y, (C + 3.5, C - 2), (C + 14.5, C - 2), (C + 9, C + 4))
    return arc or head


def plate(x, y):
    rim = min(x, y, SIDE - 1 - x, SIDE - 1 - y) < 2
    return (90, 96, 110, 240) if rim else (20, 24, 30, 230)


TEXTURES = {
    "skip.pvr": lambda x, y: LIGHT if chevrons(x, y) else CLEAR,
    "mask.pvr": lambda x, y: LIGHT if mask(x, y) else CLEAR,
    "Transformation_ResetMesh.pvr": lambda x, y: LIGHT if circling_arrow(x, y) else CLEAR,
    "citationBackground.pvr": plate,
}


def main():
    _colormaps.write_colour_textures(TEXTURES, SIDE)


if __name__ == "__main__":
    main()
