#!/usr/bin/env python3
"""Writes the face panel of the avatar screen-head (resources/Textures/qvGuyFace.pvr): 64 x 64
RGBA8 texels, a dark screen with a soft light rim, as a PVR v3 file. The eyes and mouth are
drawn over it as strokes, so the picture itself stays plain. The output is deterministic;
--check only reports a stale file.
"""
import math
import os
import sys

from gencolormaps import colormaps as _colormaps

HERE = os.path.dirname(os.path.abspath(__file__))

SIDE = 64


def face_bytes():
    out = bytearray()
    centre = (SIDE - 1) / 2.0
    for y in range(SIDE):
        for x in range(SIDE):
            # Distance from the centre in a rounded-square metric, 0 at the centre, 1 at the edge.
            dx = abs(x - centre) / centre
            dy = abs(y - centre) / centre
            r = (dx ** 6 + dy ** 6) ** (1.0 / 6.0)
            rim = max(0.0, min(1.0, (r - 0.75) / 0.25))
            glow = 0.5 - 0.5 * math.cos(math.pi * rim)
            grey = int(round(40 + 160 * glow))
            out += bytes((grey, grey, min(255, grey + 20), 255))
    return bytes(out)


def main():
    check = "--check" in sys.argv
    path = os.path.join(HERE, "..", "resources", "Textures", "qvGuyFace.pvr")
    data = _colormaps.pvr(face_bytes(), SIDE, SIDE)
    if not _colormaps.write_or_check(path, data, check):
        sys.exit(1)


if __name__ == "__main__":
    main()
