#!/usr/bin/env python3
"""Writes the mesh corrector's radial icons (resources/Textures/splitMesh.pvr, mergeMesh.pvr and
erase.pvr: 32 x 32 RGBA8, PVR v3): a light glyph on a transparent ground; a disc cut in two,
two overlapping rings, a cross. Deterministic; --check only reports a stale file.
"""
import importlib.util
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("gen_colormaps", os.path.join(HERE, "gen-colormaps.py"))
_colormaps = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_colormaps)

SIDE = 32
C = (SIDE - 1) / 2.0


def split(x, y):
    # Two half discs apart, split along a slanted line.
    d = (x - C) * 0.6 + (y - C) * 0.8
    return math.hypot(x - C, y - C) < 11 and abs(d) > 2


def merge(x, y):
    return abs(math.hypot(x - C + 5, y - C) - 8) < 1.6 or abs(math.hypot(x - C - 5, y - C) - 8) < 1.6


def cross(x, y):
    return (abs(x - y) < 2.5 or abs(x + y - 2 * C) < 2.5) and 5 <= x <= 26 and 5 <= y <= 26


SHAPES = {"splitMesh.pvr": split, "mergeMesh.pvr": merge, "erase.pvr": cross}


def picture(shape):
    out = []
    for y in range(SIDE):
        for x in range(SIDE):
            out.extend((235, 235, 240, 255) if shape(x, y) else (0, 0, 0, 0))
    return bytes(out)


def main():
    check = "--check" in sys.argv
    ok = True
    for name, shape in SHAPES.items():
        path = os.path.join(HERE, "..", "resources", "Textures", name)
        ok = _colormaps.write_or_check(path, _colormaps.pvr(picture(shape), SIDE, SIDE), check) and ok
    if not ok:
        sys.exit(1)


if __name__ == "__main__":
    main()
