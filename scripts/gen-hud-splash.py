#!/usr/bin/env python3
"""Writes the head-up display's warning icon (resources/Textures/warningIconRed.pvr: 64 x 64
RGBA8, a red warning triangle with a white bar and dot, transparent around it, PVR v3) and the
start-up picture (resources/SplashScreen.png: 400 x 300 RGBA, 8 bits, a dark rounded panel with
a soft blue rim and the lighter word band, transparent corners). Deterministic; --check only
reports a stale file.
"""
import math
import os
import struct
import sys
import zlib

from gencolormaps import colormaps as _colormaps

HERE = os.path.dirname(os.path.abspath(__file__))

ICON = 64


def inside_triangle(x, y):
    # Apex at the top centre, base along the bottom, 4 texels of margin.
    top, bottom = 4.0, ICON - 5.0
    if y < top or y > bottom:
        return False
    half = (y - top) / (bottom - top) * (ICON / 2.0 - 4.0)
    return abs(x - (ICON - 1) / 2.0) <= half


def icon_bytes():
    out = bytearray()
    c = (ICON - 1) / 2.0
    for y in range(ICON):
        for x in range(ICON):
            if not inside_triangle(x, y):
                out += bytes((0, 0, 0, 0))
                continue
            bar = abs(x - c) <= 3.0 and 20 <= y <= 44
            dot = (x - c) ** 2 + (y - 51.0) ** 2 <= 12.0
            out += bytes((255, 255, 255, 255)) if (bar or dot) else bytes((220, 24, 24, 255))
    return bytes(out)


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def splash_rows(width=400, height=300):
    rows = []
    radius = 28.0
    for y in range(height):
        row = bytearray()
        for x in range(width):
            # Distance outside the rounded rectangle (negative inside).
            dx = max(radius - x, x - (width - 1 - radius), 0.0)
            dy = max(radius - y, y - (height - 1 - radius), 0.0)
            outside = math.hypot(dx, dy) - radius
            alpha = max(0.0, min(1.0, 0.5 - outside))
            rim = max(0.0, 1.0 - abs(outside + 4.0) / 4.0)
            band = 1.0 if 120 <= y < 180 and 60 <= x < width - 60 else 0.0
            r = 22 + 40 * band + 60 * rim
            g = 30 + 60 * band + 140 * rim
            b = 44 + 90 * band + 220 * rim
            row += bytes((int(min(255, r)), int(min(255, g)), int(min(255, b)), int(round(alpha * 255))))
        rows.append(bytes(row))
    return rows


def main():
    check = "--check" in sys.argv
    ok = _colormaps.write_or_check(os.path.join(HERE, "..", "resources", "Textures", "warningIconRed.pvr"),
                                   _colormaps.pvr(icon_bytes(), ICON, ICON), check)
    ok = _colormaps.write_or_check(os.path.join(HERE, "..", "resources", "SplashScreen.png"),
                                   png(400, 300, splash_rows()), check) and ok
    if not ok:
        sys.exit(1)


if __name__ == "__main__":
    main()
