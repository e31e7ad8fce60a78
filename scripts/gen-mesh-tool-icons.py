#!/usr/bin/env python3
"""Writes the mesh tools' own textures (resources/Textures, 32 x 32 RGBA8, PVR v3): the radial
icons "skip.pvr" (a double chevron) and "mask.pvr" (a filled disc in a ring) as light glyphs on a
transparent ground (the cross "Decorator_ArrowX.pvr" comes from gen-swctool-icons.py), and "citationBackground.pvr", the mesh
selector's label plate (dark, nearly opaque, with a lighter rim). Deterministic; --check only
reports a stale file.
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
LIGHT = (235, 235, 240, 255)
CLEAR = (0, 0, 0, 0)


def chevrons(x, y):
    return any(abs((x - o) - abs(y - C) * 0.6) < 1.6 and abs(y - C) < 9 for o in (7, 16))


def mask(x, y):
    r = math.hypot(x - C, y - C)
    return r < 6 or abs(r - 11) < 1.5


def plate(x, y):
    rim = min(x, y, SIDE - 1 - x, SIDE - 1 - y) < 2
    return (90, 96, 110, 240) if rim else (20, 24, 30, 230)


TEXTURES = {
    "skip.pvr": lambda x, y: LIGHT if chevrons(x, y) else CLEAR,
    "mask.pvr": lambda x, y: LIGHT if mask(x, y) else CLEAR,
    "citationBackground.pvr": plate,
}


def picture(colour):
    out = []
    for y in range(SIDE):
        for x in range(SIDE):
            out.extend(colour(x, y))
    return bytes(out)


def main():
    check = "--check" in sys.argv
    ok = True
    for name, colour in TEXTURES.items():
        path = os.path.join(HERE, "..", "resources", "Textures", name)
        ok = _colormaps.write_or_check(path, _colormaps.pvr(picture(colour), SIDE, SIDE), check) and ok
    if not ok:
        sys.exit(1)


if __name__ == "__main__":
    main()
