#!/usr/bin/env python3
"""Writes the sixteen built-in colour maps as PVR v3 files (resources/Textures/ColorMap_N.pvr).

Each map is 1 x 256 RGBA8 texels; the first row holds the highest value, as the volume
shaders sample the palette at (0.5, 1 - value), the same layout as the baked transfer
function. Maps come from published formulas (cubehelix: D. A. Green, 2011) or from a few
control points interpolated linearly; nothing is copied from another program's tables.
Run again after changing a map; the output is deterministic (--check only reports stale files).
"""
import math
import os
import struct
import sys

N = 256


def cubehelix(start, rotations, hue, gamma):
    def f(x):
        xg = x ** gamma
        a = hue * xg * (1 - xg) / 2
        phi = 2 * math.pi * (start / 3 + rotations * x)
        r = xg + a * (-0.14861 * math.cos(phi) + 1.78277 * math.sin(phi))
        g = xg + a * (-0.29227 * math.cos(phi) - 0.90649 * math.sin(phi))
        b = xg + a * (1.97294 * math.cos(phi))
        return (r, g, b)
    return f


def ramp(points):
    """Piecewise linear through (position, (r, g, b)) control points, components 0..1."""
    def f(x):
        for (p0, c0), (p1, c1) in zip(points, points[1:]):
            if x <= p1:
                t = 0 if p1 == p0 else (x - p0) / (p1 - p0)
                return tuple(a + (b - a) * t for a, b in zip(c0, c1))
        return points[-1][1]
    return f


def rainbow(x):
    # Four-segment blue-cyan-green-yellow-red ramp from the classic piecewise formula.
    r = min(max(1.5 - abs(4 * x - 3), 0), 1)
    g = min(max(1.5 - abs(4 * x - 2), 0), 1)
    b = min(max(1.5 - abs(4 * x - 1), 0), 1)
    return (r, g, b)


MAPS = [
    ramp([(0, (0, 0, 0)), (1, (1, 1, 1))]),                                   # 1 grey
    cubehelix(0.5, -1.5, 1.0, 1.0),                                           # 2 cubehelix, the published default
    ramp([(0, (0, 0, 0)), (1, (1, 0, 0))]),                                   # 3 red
    ramp([(0, (0, 0, 0)), (1, (0, 1, 0))]),                                   # 4 green
    ramp([(0, (0, 0, 0)), (1, (0, 0, 1))]),                                   # 5 blue
    ramp([(0, (0, 0, 0)), (1, (0, 1, 1))]),                                   # 6 cyan
    ramp([(0, (0, 0, 0)), (1, (1, 0, 1))]),                                   # 7 magenta
    ramp([(0, (0, 0, 0)), (1, (1, 1, 0))]),                                   # 8 yellow
    ramp([(0, (0, 0, 0)), (3 / 8, (1, 0, 0)), (3 / 4, (1, 1, 0)), (1, (1, 1, 1))]),  # 9 hot
    ramp([(0, (0, 1, 1)), (1, (1, 0, 1))]),                                   # 10 cool
    rainbow,                                                                  # 11 rainbow
    cubehelix(1.0, -1.0, 1.5, 1.0),                                           # 12 cubehelix, warmer
    cubehelix(3.0, 0.5, 1.0, 1.0),                                            # 13 cubehelix, green to purple
    ramp([(0, (0.23, 0.30, 0.75)), (0.5, (0.87, 0.87, 0.87)), (1, (0.71, 0.02, 0.15))]),  # 14 cool to warm, diverging
    ramp([(0, (0, 0, 0)), (0.5, (0, 0.45, 1)), (1, (0.85, 1, 1))]),           # 15 ice
    ramp([(0, (1, 1, 1)), (1, (0, 0, 0))]),                                   # 16 inverted grey
]


def texels(f):
    rows = []
    for row in range(N):
        x = (N - 1 - row) / (N - 1)  # first row: highest value
        r, g, b = f(x)
        rows.append(bytes(min(255, max(0, int(round(c * 255)))) for c in (r, g, b)) + b"\xff")
    return b"".join(rows)


def pvr(data, width, height):
    header = struct.pack("<IIIIIIIIIIIII", 0x03525650, 0, 0x61626772, 0x08080808, 0, 0,
                         height, width, 1, 1, 1, 1, 0)
    return header + data


def write_or_check(path, data, check):
    """Writes the texture, or with check only tells whether the file differs; True when current."""
    if check:
        if not os.path.exists(path) or open(path, "rb").read() != data:
            print("stale:", path)
            return False
        return True
    with open(path, "wb") as file:
        file.write(data)
    return True


def write_square_textures(pictures, side):
    """Writes each named side x side RGBA8 picture (name -> texel bytes, made on demand) under
    resources/Textures, or with --check only reports stale files; exits 1 when one is stale."""
    check = "--check" in sys.argv
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Textures")
    ok = True
    for name, make in pictures.items():
        ok = write_or_check(os.path.join(out, name), pvr(make(), side, side), check) and ok
    if not ok:
        sys.exit(1)


def write_colour_textures(colours, side):
    """write_square_textures of pictures given as colour(x, y) -> (r, g, b, a) per texel, rows
    from the top."""
    def picture(colour):
        return bytes(v for y in range(side) for x in range(side) for v in colour(x, y))
    write_square_textures({name: (lambda colour=colour: picture(colour)) for name, colour in colours.items()}, side)


def write_glyph_textures(glyphs, side, light=(235, 235, 240, 255)):
    """write_colour_textures of glyphs given as shape(x, y) -> bool: light on a transparent ground."""
    clear = (0, 0, 0, 0)
    write_colour_textures({name: (lambda x, y, shape=shape: light if shape(x, y) else clear)
                           for name, shape in glyphs.items()}, side)

def main():
    check = "--check" in sys.argv
    args = [a for a in sys.argv[1:] if a != "--check"]
    out = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Textures")
    os.makedirs(out, exist_ok=True)
    current = [write_or_check(os.path.join(out, "ColorMap_%d.pvr" % i), pvr(texels(f), 1, N), check)
               for i, f in enumerate(MAPS, start=1)]
    sys.exit(0 if all(current) else 1)


if __name__ == "__main__":
    main()
