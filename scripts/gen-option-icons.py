#!/usr/bin/env python3
"""Writes the icons of the volume menu's option boxes (resources/Textures/OptionIcon_*.pvr and
surface_icon.pvr) and of the mesh corrector's radial sectors (splitMesh.pvr, mergeMesh.pvr,
erase.pvr: a disc cut in two, two overlapping rings, a cross): 32 x 32 RGBA8, PVR v3, a light
glyph on a transparent ground, one simple shape each. Deterministic; --check only reports a
stale file.
"""
import math
import os

from gencolormaps import colormaps as _colormaps

HERE = os.path.dirname(os.path.abspath(__file__))

SIDE = 32
C = (SIDE - 1) / 2.0


def ring(x, y):
    return abs(math.hypot(x - C, y - C) - 10) < 2


def disc(x, y):
    return math.hypot(x - C, y - C) < 10


def bars(x, y):
    return 6 <= y <= 25 and (x % 8) in (2, 3, 4)


def diagonal(x, y):
    return abs(x - y) < 2.5 and 4 <= x <= 27


def stripes(x, y):
    return 6 <= x <= 25 and (y % 8) in (2, 3, 4)


def square(x, y):
    return 6 <= x <= 25 and 6 <= y <= 25 and (x < 9 or x > 22 or y < 9 or y > 22)


def split(x, y):
    # Two half discs apart, across a slanted line.
    return math.hypot(x - C, y - C) < 11 and abs((x - C) * 0.6 + (y - C) * 0.8) > 2


def merge(x, y):
    return abs(math.hypot(x - C + 5, y - C) - 8) < 1.6 or abs(math.hypot(x - C - 5, y - C) - 8) < 1.6


def cross(x, y):
    return (abs(x - y) < 2.5 or abs(x + y - 2 * C) < 2.5) and 5 <= x <= 26 and 5 <= y <= 26


SHAPES = {
    "OptionIcon_channels.pvr": disc,
    "OptionIcon_emission.pvr": ring,
    "OptionIcon_emission2.pvr": bars,
    "OptionIcon_zmap.pvr": stripes,
    "OptionIcon_gradient.pvr": diagonal,
    "OptionIcon_palette.pvr": square,
    "surface_icon.pvr": lambda x, y: ring(x, y) or abs(y - C) < 1.5 and abs(x - C) < 10,
    "splitMesh.pvr": split,
    "mergeMesh.pvr": merge,
    "erase.pvr": cross,
}


def main():
    _colormaps.write_glyph_textures(SHAPES, SIDE)


if __name__ == "__main__":
    main()
