#!/usr/bin/env python3
"""Writes the picture of a narration without a thumbnail on the podium
(resources/Textures/defaultProjectThumbnail.pvr: 64 x 64 RGBA8, a dark slate square with a
lighter frame and a white play triangle in the middle, PVR v3). Deterministic; --check only
reports a stale file.
"""
import os
import sys

from gencolormaps import colormaps as _colormaps

HERE = os.path.dirname(os.path.abspath(__file__))

SIDE = 64


def texel(x, y):
    if x < 3 or y < 3 or x >= SIDE - 3 or y >= SIDE - 3:
        return (120, 130, 145, 255)
    # The triangle points right: its left edge at x = 24, its tip at x = 44, centred on y.
    half = (44 - x) * 0.6
    if 24 <= x <= 44 and abs(y - (SIDE - 1) / 2.0) <= half:
        return (240, 240, 240, 255)
    return (40, 46, 56, 255)


def picture():
    return bytes(c for y in range(SIDE) for x in range(SIDE) for c in texel(x, y))


def main():
    check = "--check" in sys.argv
    path = os.path.join(HERE, "..", "resources", "Textures", "defaultProjectThumbnail.pvr")
    if not _colormaps.write_or_check(path, _colormaps.pvr(picture(), SIDE, SIDE), check):
        sys.exit(1)


if __name__ == "__main__":
    main()
