#!/usr/bin/env python3
"""Checks the picture the annotation tools leave against a CPU projection of what the view
printed: the length measurement's dashes along its projected segment, the angle's degree label
just below its projected vertex, the arrow along its projected shaft and the kept stroke along
its projected nodes, each against the same look without the work (a reference picture).
Every piece must show at its place and not at the same place moved aside by 15 pixels, so a
piece drawn elsewhere fails.

  annotationpicture.py PICTURE REFERENCE PICTURE_LOG REFERENCE_LOG
"""
import math
import os
import re
import sys

sys.path.insert(0, os.environ.get("QV_TEST_DIR", os.path.dirname(os.path.abspath(__file__))))
from pngrows import decode  # noqa: E402

SHIFT = 15  # pixels: how far aside the wrong places are


def matrix(log, name):
    m = re.search(r"^%s: (.*)$" % name, log, re.M)
    assert m, "no %s printed" % name
    return [float(v) for v in m.group(1).split()]


def points(text):
    return [[float(v) for v in p.split()] for p in text.split(";") if p.strip()]


def main():
    w, h, a = decode(sys.argv[1])
    w2, h2, b = decode(sys.argv[2])
    assert (w, h) == (w2, h2), (w, h, w2, h2)
    log = open(sys.argv[3]).read()
    m = matrix(log, "Project to clip")  # column by column
    # Both pictures were taken from the same place, or nothing compares.
    assert matrix(open(sys.argv[4]).read(), "World to clip") == matrix(log, "World to clip"), "the looks differ"

    def project(p):
        x, y, z = p
        c = [m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r] for r in range(4)]
        assert c[3] > 0, "behind the eye: %s" % (p,)
        # The window mirrors eye 0 across its width and the eye's middle half across its height.
        return ((c[0] / c[3] + 1) * w / 2, (0.5 - c[1] / c[3]) * h)

    def px(img, x, y):
        return img[y][3 * x:3 * x + 3]

    def changed(x, y):
        if not (0 <= x < w and 0 <= y < h):
            return False
        return sum(abs(px(a, x, y)[k] - px(b, x, y)[k]) for k in range(3)) > 60

    def line(s, e, shift=0.0, lo=0.1, hi=0.9):
        """Samples along s-e (screen) moved aside by `shift`: the share changed within a pixel
        and a half across, the runs of changed samples, and the changed pixels' mean colour."""
        length = math.dist(s, e)
        ux, uy = (e[0] - s[0]) / length, (e[1] - s[1]) / length
        n = max(int(length * (hi - lo)), 8)
        hits, runs, last, colour = 0, 0, False, [0, 0, 0]
        for i in range(n):
            t = (lo + (hi - lo) * i / (n - 1)) * length
            x, y = s[0] + ux * t - uy * shift, s[1] + uy * t + ux * shift
            on = False
            for d in (-1, 0, 1):
                cx, cy = int(round(x - uy * d)), int(round(y + ux * d))
                if changed(cx, cy):
                    on = True
                    colour = [colour[k] + px(a, cx, cy)[k] for k in range(3)]
                    break
            hits += on
            runs += on and not last
            last = on
        mean = [c / max(hits, 1) for c in colour]
        return hits / n, runs, length, mean

    def both_sides(s, e, **kw):
        return max(line(s, e, shift=SHIFT, **kw)[0], line(s, e, shift=-SHIFT, **kw)[0])

    failures = []

    def check(ok, what):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            failures.append(what)

    # The length measurement: dashes (changed and unchanged in turn) along the segment, short
    # of its ends where the anchor points sit; the label handle hangs beyond the last one.
    lengths = re.findall(r"^Length at:(.*)$", log, re.M)
    check(len(lengths) == 1, "one length measurement printed")
    s, e = (project(p) for p in points(lengths[0])[:2])
    share, runs, length, _ = line(s, e, lo=0.15, hi=0.85)
    aside = both_sides(s, e, lo=0.15, hi=0.85)
    check(0.2 <= share <= 0.85 and runs >= 2 and aside < 0.15,
          "measurement: %.0f px from (%.0f, %.0f): %.0f%% drawn in %d dashes; %.0f%% %d px aside" %
          (length, s[0], s[1], 100 * share, runs, 100 * aside, SHIFT))

    # The angle: its label (dark text on its box) just below the vertex, and dashed arms.
    angle = re.search(r"^Angle at: vertex (\S+ \S+ \S+) ends (\S+ \S+ \S+); (\S+ \S+ \S+)$", log, re.M)
    check(bool(angle), "one angle printed")
    vertex, ref1 = (points(angle.group(i))[0] for i in (1, 2))
    v = project(vertex)
    # 1.2 cm of the room below the vertex (the project's scale from its model matrix's x column).
    below = project(apply_down(vertex, log, 0.012))

    def box_changes(cx, cy, half=12):
        return sum(changed(int(cx) + dx, int(cy) + dy) for dx in range(-half, half + 1) for dy in range(-half // 2, half // 2 + 1))

    at_label = box_changes(*below)
    away = max(box_changes(below[0] + dx, below[1] + dy) for dx, dy in ((0, 2 * SHIFT), (-2 * SHIFT, 0), (2 * SHIFT, 0)))
    check(at_label > 60 and away < at_label / 3,
          "degree label: %d changed pixels around (%.0f, %.0f) below the vertex at (%.0f, %.0f); at most %d %d px away" %
          (at_label, below[0], below[1], v[0], v[1], away, 2 * SHIFT))
    s, e = project(ref1), v
    share, runs, length, _ = line(s, e, lo=0.15, hi=0.7)
    check(share >= 0.2 and runs >= 2 and both_sides(s, e, lo=0.15, hi=0.7) < 0.15,
          "angle arm: %.0f px, %.0f%% drawn in %d dashes" % (length, 100 * share, runs))

    # The arrow: drawn whole along its shaft in its colour.
    arrow = re.search(r"^Arrow: tip (\S+ \S+ \S+) tail (\S+ \S+ \S+) colour (\d+) (\d+) (\d+)$", log, re.M)
    check(bool(arrow), "one arrow printed")
    s, e = (project(points(arrow.group(i))[0]) for i in (1, 2))
    share, runs, length, mean = line(s, e)
    aside = both_sides(s, e)
    # A thin line, smoothed into the grey behind it: most of it, reddened.
    check(share > 0.6 and aside < 0.15 and mean[0] - max(mean[1], mean[2]) > 40,
          "arrow: %.0f px, %.0f%% drawn, mean colour %s; %.0f%% %d px aside" %
          (length, 100 * share, [int(c) for c in mean], 100 * aside, SHIFT))

    # The kept stroke along its nodes (the brush shows from the second to the last but one), in
    # its colour; the undone one (drawn 10 cm higher in the room) is not drawn.
    strokes = re.findall(r"^Stroke at:(.*) colour (\S+) (\S+) (\S+) size \S+$", log, re.M)
    check(len(strokes) == 1, "one stroke printed")
    nodes = points(strokes[0][0])
    check(len(nodes) >= 4, "the stroke has %d nodes" % len(nodes))
    s, e = project(nodes[1]), project(nodes[-2])
    share, runs, length, mean = line(s, e)
    aside = both_sides(s, e)
    check(share > 0.8 and aside < 0.15 and mean[0] > 1.5 * max(mean[1], mean[2]),
          "stroke: %.0f px, %.0f%% drawn, mean colour %s; %.0f%% %d px aside" %
          (length, 100 * share, [int(c) for c in mean], 100 * aside, SHIFT))
    up = [apply_down(p, log, -0.1) for p in (nodes[1], nodes[-2])]
    gone = line(project(up[0]), project(up[1]))[0]
    check(gone < 0.15, "undone stroke: %.0f%% drawn where it was" % (100 * gone))

    if failures:
        sys.exit("wrong: " + "; ".join(failures))


def apply_down(p, log, metres):
    """p moved `metres` down in the room (the room's up is the world's z), in project units."""
    model = matrix(log, "Project model matrix at the end")  # column by column
    # The model's inverse on a direction: its 3 x 3 part is a scaled rotation here.
    cols = [model[0:3], model[4:8][:3], model[8:11]]
    scale2 = sum(c * c for c in cols[0])
    d = [0.0, 0.0, -metres]
    return [p[i] + sum(cols[i][k] * d[k] for k in range(3)) / scale2 for i in range(3)]


if __name__ == "__main__":
    main()
