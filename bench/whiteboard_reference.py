#!/usr/bin/env python3
"""The whiteboard benchmark's in-run reference: cairo draws the same strokes on an RGBA image of
the board's size (round caps, width 2 x radius, no anti-aliasing), all N first, then one new
stroke a frame, each frame followed by a copy of the pixels (as the engine reads its board
back after a change). Prints "cairo_ms_per_frame MEDIAN SPREAD" (spread: max - min).

usage: whiteboard_reference.py STROKES WIDTH HEIGHT FRAMES
STROKES holds one stroke a line: x1 y1 x2 y2 r g b a radius; the first N are on the board,
the rest arrive one a frame.
"""
import statistics
import sys
import time

import cairo


def draw(ctx, stroke):
    x1, y1, x2, y2, r, g, b, a, radius = stroke
    ctx.set_source_rgba(r / 255.0, g / 255.0, b / 255.0, a / 255.0)
    ctx.set_line_width(2.0 * radius)
    # Pixel centres sit at +0.5 in cairo's space.
    ctx.move_to(x1 + 0.5, y1 + 0.5)
    ctx.line_to(x2 + 0.5, y2 + 0.5)
    ctx.stroke()


def main():
    path, width, height, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    with open(path) as f:
        strokes = [[float(v) for v in line.split()] for line in f if line.strip()]
    on_board = len(strokes) - frames
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for stroke in strokes[:on_board]:
        draw(ctx, stroke)
    surface.flush()
    times = []
    for frame in range(frames):
        start = time.perf_counter()
        draw(ctx, strokes[on_board + frame])
        surface.flush()
        pixels = bytes(surface.get_data())
        times.append((time.perf_counter() - start) * 1000.0)
    del pixels
    print("cairo_ms_per_frame %.4f %.4f" % (statistics.median(times), max(times) - min(times)))


if __name__ == "__main__":
    main()
