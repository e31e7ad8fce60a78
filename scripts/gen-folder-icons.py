#!/usr/bin/env python3
"""Writes the project list's folder placeholders (resources/Textures/folderClosed.pvr and
folderClosedSynced.pvr: 64 x 64 RGBA8, PVR v3): a closed folder with its tab on a dark slate
square; the synced folder carries two white arrows in a circle. Deterministic; --check only
reports stale files.
"""
import math
import os
import sys

from gencolormaps import colormaps as _colormaps

HERE = os.path.dirname(os.path.abspath(__file__))

SIDE = 64
BACK = (40, 46, 56, 255)
FOLDER = (222, 170, 70, 255)
TAB = (196, 146, 52, 255)
MARK = (245, 245, 245, 255)


def folder(x, y):
    if 10 <= x <= 28 and 14 <= y <= 20:
        return TAB
    if 10 <= x <= 54 and 20 <= y <= 50:
        return FOLDER
    return None


def synced_mark(x, y):
    # A ring around (32, 35) with two gaps, the sync sign.
    r = math.hypot(x - 32, y - 35)
    if 7 <= r <= 10:
        angle = math.degrees(math.atan2(y - 35, x - 32)) % 360
        if not (80 <= angle <= 110 or 260 <= angle <= 290):
            return MARK
    return None


def picture(synced):
    out = bytearray()
    for y in range(SIDE):
        for x in range(SIDE):
            texel = (synced and synced_mark(x, y)) or folder(x, y) or BACK
            out.extend(texel)
    return bytes(out)


def main():
    _colormaps.write_square_textures(
        {name: (lambda synced=synced: picture(synced))
         for name, synced in (("folderClosed.pvr", False), ("folderClosedSynced.pvr", True))}, SIDE)


if __name__ == "__main__":
    main()
