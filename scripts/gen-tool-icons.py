#!/usr/bin/env python3
"""Writes the tool icons (resources/Textures/ToolIcon_NAME.pvr, one per tool of
resources/Toolchain.xml) and the laser pointer's dot (LaserPointer.pvr) as PVR v3 RGBA8 files.
An icon is a disc of the tool's own hue inside a white ring, with the tool's place in the list
shown as one to four pips; the dot is white with a soft edge. --check only says what is stale."""
import colorsys
import math
import os
import sys
import xml.etree.ElementTree as ET

from gencolormaps import colormaps as _colormaps

HERE = os.path.dirname(os.path.abspath(__file__))
pvr = _colormaps.pvr

SIZE = 32


def texel(r, g, b, a):
    return bytes(min(255, max(0, int(round(c * 255)))) for c in (r, g, b, a))


def icon(index, count):
    hue = index / max(1, count)
    r, g, b = colorsys.hsv_to_rgb(hue, 0.65, 0.9)
    pips = index % 4 + 1
    out = bytearray()
    c = (SIZE - 1) / 2.0
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - c, y - c) / c
            if d > 1.0:
                out += texel(0, 0, 0, 0)
            elif d > 0.82:
                out += texel(1, 1, 1, 1)
            else:
                px = texel(r, g, b, 1)
                # The pips stand in a row across the middle.
                for p in range(pips):
                    cx = c + (p - (pips - 1) / 2.0) * 6.0
                    if math.hypot(x - cx, y - c) < 2.2:
                        px = texel(1, 1, 1, 1)
                out += px
    return bytes(out)


def laser_dot():
    out = bytearray()
    c = (SIZE - 1) / 2.0
    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - c, y - c) / c
            a = 1.0 if d < 0.7 else max(0.0, (1.0 - d) / 0.3)
            out += texel(1, 1, 1, a)
    return bytes(out)


def main():
    check = "--check" in sys.argv
    root = os.path.join(HERE, "..", "resources")
    out = os.path.join(root, "Textures")
    tools = [t for t in ET.parse(os.path.join(root, "Toolchain.xml")).getroot().iter("tool")]
    files = {"LaserPointer.pvr": pvr(laser_dot(), SIZE, SIZE)}
    for i, tool in enumerate(tools):
        files[tool.get("icon")] = pvr(icon(i, len(tools)), SIZE, SIZE)
    current = [_colormaps.write_or_check(os.path.join(out, name), data, check)
               for name, data in sorted(files.items())]
    sys.exit(0 if all(current) else 1)


if __name__ == "__main__":
    main()
