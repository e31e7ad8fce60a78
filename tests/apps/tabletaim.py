#!/usr/bin/env python3
"""Aims the scripted right hand of `qvistor view --controllers` at the tablet's screen, from
what the engine printed about where the tablet stands ("Tablet transform:") and how tracking
space maps into the world ("Tracking to world:"), and checks what the engine printed back.

  tabletaim.py aim LOG OUT_SCRIPT START STEP...
      STEP: tab,NAME             click the tab's middle (Histogram, Colocalization, Whiteboard)
            clear                click the board's clear button
            dot,X,Y              press at the screen point X, Y (each -1 .. 1; y up) and release
            line,X0,Y0,X1,Y1     press at the first point, move to the second, release
  tabletaim.py tabs LOG COLOURS_XML        the printed tab pictures against the layout's colours
  tabletaim.py board LOG STROKES           the printed board against cairo drawing STROKES
      STROKES: X0,Y0,X1,Y1;...  (screen points as above; a dot repeats its point)

The screen geometry is the tablet's: a body of 0.46 x 0.32 m whose screen sits 0.0225 m in
from the sides and 0.01 m from the ends; rays come from the side the screen's normal (the
body's y axis) points away from. The board takes the middle 94.5 % of the width and the
height under the 75-pixel tab band of the 780 x 520 screen.
"""
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from menuaim import rigid_inverse  # noqa: E402

WIDTH, DEPTH, MARGIN_W, MARGIN_D = 0.46, 0.32, 0.0225, 0.01
SCREEN_W, SCREEN_H, BOARD_W, BOARD_H = 780, 520, 736, 444


def matrix(text, prefix):
    line = [l for l in text.splitlines() if l.startswith(prefix + ":")][0]
    v = [float(w) for w in line.split(":")[1].split()]
    return [[v[c * 4 + r] for c in range(4)] for r in range(4)]


def column(m, c):
    return [m[r][c] for r in range(3)]


def norm(v):
    n = math.sqrt(sum(x * x for x in v))
    return [x / n for x in v]


def apply(m, v):
    return [sum(m[r][k] * v[k] for k in range(4)) for r in range(3)]


def screen_point(tablet, x, y):
    """The world point at screen position x, y (each -1 .. 1)."""
    cx, cz, n = column(tablet, 0), column(tablet, 2), column(tablet, 1)
    s = math.sqrt(sum(a * a for a in cx))
    X, Z = norm(cx), norm(cz)
    P = column(tablet, 3)
    w, h = s * (WIDTH - 2 * MARGIN_W), s * (DEPTH - 2 * MARGIN_D)
    corner = [P[i] + X[i] * MARGIN_W * s + Z[i] * MARGIN_D * s for i in range(3)]
    return [corner[i] + X[i] * w * (x + 1) / 2 + Z[i] * h * (y + 1) / 2 for i in range(3)], norm(n)


def aim(text, out, start, steps):
    tablet = matrix(text, "Tablet transform")
    world = matrix(text, "Tracking to world")
    to_tracking = rigid_inverse(world)
    lines, t = [], start

    def pose(x, y):
        q, n = screen_point(tablet, x, y)
        origin = [q[i] - 0.3 * n[i] for i in range(3)]
        p = apply(to_tracking, origin + [1])
        d = apply(to_tracking, n + [0])
        return "%.4f right pose %.6f %.6f %.6f %.6f %.6f %.6f" % ((t,) + tuple(p) + tuple(d))

    aspect = SCREEN_W / SCREEN_H
    band = 1 - 75.0 / SCREEN_H  # the tabs' lower edge in screen y
    for step in steps:
        words = step.split(",")
        if words[0] in ("tab", "clear"):
            if words[0] == "tab":
                i = ["Histogram", "Colocalization", "Whiteboard"].index(words[1])
                x, y = -1 + (2 * i + 1) / 3.0, (1 + band) / 2
            else:  # the clear button: 86 .. 97 % across, 88 .. 97 % down the board's page
                x, y = -1 + 2 * 0.915, band - (1 + band) * 0.925
            points = [(x, y)]
        elif words[0] == "dot":
            points = [(float(words[1]), float(words[2]))]
        elif words[0] == "line":
            points = [(float(words[1]), float(words[2])), (float(words[3]), float(words[4]))]
        else:
            raise SystemExit("unknown step " + step)
        lines.append(pose(*points[0]))
        t += 0.1
        lines.append("%.4f right press trigger" % t)
        t += 0.1
        for p in points[1:]:
            lines.append(pose(*p))
            t += 0.1
        lines.append("%.4f right release trigger" % t)
        t += 0.2
    open(out, "w").write("\n".join(lines) + "\n")


def written(rgb, focus=0.0):
    """A layout colour (0..255) as the GUI programs write it: linear (power 2.2), brightened
    towards white by a quarter while hovered, written back with power 1 / 2.2."""
    out = []
    for c in rgb:
        lin = (c / 255.0) ** 2.2
        lin = lin + (1.0 - lin) * 0.25 * focus
        out.append(round(255 * lin ** (1 / 2.2)))
    return out


def tabs(text, colours_xml):
    variables = {m.group(1): [int(v) for v in m.group(2).split(",")[:3]]
                 for m in re.finditer(r'name="(\w+)" value="([^"]+)"', open(colours_xml).read())}
    seen = []
    names = ["Histogram", "Colocalization", "Whiteboard"]
    pages = {"Colocalization": written(variables["Surface"]), "Whiteboard": written([240, 240, 236])}
    for line in text.splitlines():
        m = re.match(r"Tablet tab (\w+): (.*)", line)
        if not m:
            continue
        selected, values = m.group(1), [int(v) for v in m.group(2).split()]
        seen.append(selected)
        for i, name in enumerate(names):
            got = values[3 * i:3 * i + 3]
            if name == selected:
                # The tab just clicked may be under the pointer: plain or hovered.
                wants = [written(variables["DarkBackground"]), written(variables["DarkBackground"], 1.0)]
            else:
                wants = [written(variables["FaintBackground"])]
            if not any(all(abs(g - w) <= 2 for g, w in zip(got, want)) for want in wants):
                raise SystemExit("tab %s with %s selected: %s, want %s" % (name, selected, got, wants))
        if selected in pages:
            got, want = values[9:12], pages[selected]
            if not all(abs(g - w) <= 2 for g, w in zip(got, want)):
                raise SystemExit("page %s: %s, want %s" % (selected, got, want))
    print(" ".join(seen))


def board_point(x, y):
    h = float(SCREEN_H)
    return int(BOARD_W * (0.4725 * x + 0.5)), int(BOARD_H * (1 - (h / (h - 75)) * (y + 1) / 2))


def board(text, strokes):
    import cairo
    painted = set()
    for line in text.splitlines():
        m = re.match(r"Tablet board row (\d+): (\d+)-(\d+)$", line)
        if m:
            y, a, b = int(m.group(1)), int(m.group(2)), int(m.group(3))
            painted.update((x, y) for x in range(a, b + 1))
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, BOARD_W, BOARD_H)
    ctx = cairo.Context(surface)
    ctx.set_antialias(cairo.ANTIALIAS_NONE)
    ctx.set_line_width(2.0)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    segments = []
    for stroke in strokes.split(";"):
        v = [float(w) for w in stroke.split(",")]
        a, b = board_point(v[0], v[1]), board_point(v[2], v[3])
        segments.append((a, b))
        # Pixel centres sit at half pixels in cairo; the pen's radius is 1.
        ctx.move_to(a[0] + 0.5, a[1] + 0.5)
        ctx.line_to(b[0] + 0.5, b[1] + 0.5)
        ctx.stroke()
    data, stride = surface.get_data(), surface.get_stride()
    reference = {(x, y) for y in range(BOARD_H) for x in range(BOARD_W) if data[y * stride + 4 * x + 3]}

    def distance(p):
        best = 1e9
        for (ax, ay), (bx, by) in segments:
            dx, dy = bx - ax, by - ay
            length = dx * dx + dy * dy
            t = 0 if length == 0 else max(0, min(1, ((p[0] - ax) * dx + (p[1] - ay) * dy) / length))
            best = min(best, math.hypot(p[0] - ax - t * dx, p[1] - ay - t * dy))
        return best

    # Equal but for pixels on the pen's very edge (a centre exactly a radius away), where
    # cairo's fill rule and the pen's "within the radius" may differ.
    differing = painted ^ reference
    off = [p for p in differing if abs(distance(p) - 1.0) > 0.01]
    if not reference or off:
        raise SystemExit("board: %d painted, cairo %d, %d differ off the edge: %s" %
                         (len(painted), len(reference), len(off), sorted(off)[:10]))
    print("board: %d painted, cairo %d, %d on the pen's edge" % (len(painted), len(reference), len(differing)))


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "aim":
        aim(open(sys.argv[2]).read(), sys.argv[3], float(sys.argv[4]), sys.argv[5:])
    elif mode == "tabs":
        tabs(open(sys.argv[2]).read(), sys.argv[3])
    elif mode == "board":
        board(open(sys.argv[2]).read(), sys.argv[3])
    else:
        raise SystemExit("unknown mode " + mode)
