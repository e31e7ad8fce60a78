#!/usr/bin/env python3
"""Writes the transformation tool's radial icons (resources/Textures, 32 x 32 RGBA8, PVR v3) as
light glyphs on a transparent ground: "RotateData.pvr" (a tilted ring with an arrow head about a
dot), "Transformation_LaserPointer.pvr" (a beam from the lower left ending in a spot),
"Transformation_SurfaceOnly_ON.pvr" (a triangle mesh alone), "Transformation_SurfaceOnly_OFF.pvr"
(the mesh inside a box: everything moves again) and "Transformation_Teleport.pvr" (an arc
landing on a ring on the floor; loaded, placed on no section). "Transformation_ResetMesh.pvr"
comes from gen-mesh-tool-icons.py. Deterministic; --check only reports a stale file.
"""
import math
import os

from gencolormaps import colormaps as _colormaps

HERE = os.path.dirname(os.path.abspath(__file__))

SIDE = 32
C = (SIDE - 1) / 2.0
LIGHT = (235, 235, 240, 255)


def near_segment(x, y, a, b, width):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) < width


def inside_triangle(x, y, a, b, c):
    def side(p, q):
        return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
    d1, d2, d3 = side(a, b), side(b, c), side(c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


def rotate(x, y):
    # An ellipse (a ring seen at a slant) open at the right, its head pointing down there.
    u, v = (x - C) / 12.0, (y - C) / 5.5
    ring = abs(math.hypot(u, v) - 1.0) < 0.16 and not (x > C + 6 and y > C)
    head = inside_triangle(x, y, (C + 8, C + 1), (C + 15, C - 1), (C + 12.5, C + 6))
    return ring or head or math.hypot(x - C, y - C) < 2.5


def laser(x, y):
    beam = near_segment(x, y, (3, 28), (22, 9), 1.3)
    spot = math.hypot(x - 24, y - 7) < 4.5
    return beam or spot


MESH = [(6, 24), (16, 6), (26, 24), (11, 15), (21, 15), (16, 24)]
EDGES = [(0, 3), (3, 1), (1, 4), (4, 2), (2, 5), (5, 0), (3, 4), (4, 5), (5, 3)]


def mesh(x, y, scale=1.0):
    points = [(C + (px - C) * scale, C + (py - C) * scale) for px, py in MESH]
    return any(near_segment(x, y, points[a], points[b], 1.1) for a, b in EDGES)


def mesh_in_box(x, y):
    box = max(abs(x - C), abs(y - C))
    return mesh(x, y, 0.62) or abs(box - 13.5) < 1.1


def teleport(x, y):
    # A parabola from the lower left to a ring lying on the floor at the right.
    t = (x - 3) / 20.0
    arc = 0 <= t <= 1 and abs(y - (24 - 40 * t * (1 - t) - 2 * t)) < 1.3
    ring = abs(math.hypot((x - 24) / 6.0, (y - 24) / 2.5) - 1.0) < 0.3
    return arc or ring


GLYPHS = {
    "RotateData.pvr": rotate,
    "Transformation_LaserPointer.pvr": laser,
    "Transformation_SurfaceOnly_ON.pvr": mesh,
    "Transformation_SurfaceOnly_OFF.pvr": mesh_in_box,
    "Transformation_Teleport.pvr": teleport,
}


def main():
    _colormaps.write_glyph_textures(GLYPHS, SIDE, LIGHT)


if __name__ == "__main__":
    main()
