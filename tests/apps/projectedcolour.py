"""Counts pixels of one colour class around the point where a world position projects in a
host-program screenshot, for the room tests: a user's face glyph (its colour halved: dark
yellow) or its avatar (the magenta cube of avatarhead.py).

usage: projectedcolour.py PICTURE BEFORE X Y Z M0..M15 KIND [ABSENT_KIND]
PICTURE and BEFORE are PNG screenshots (BEFORE may be an empty file: nothing to compare); X Y Z
the world point; M the world-to-clip matrix as the program prints it (column-major). Fails
unless PICTURE holds many KIND pixels within 0.2 picture heights of the point, centred on it
(within 0.02 picture heights), hardly any beyond twice that, BEFORE hardly any near it, and (when given) hardly any ABSENT_KIND pixels
near it."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngrows import decode  # noqa: E402


def face(red, green, blue):
    return red >= 40 and green >= 0.7 * red and green <= red and blue < 0.4 * green


def avatar(red, green, blue):
    return red >= 60 and blue >= 0.8 * red and red >= 0.8 * blue and green < 0.3 * red


KINDS = {"face": face, "avatar": avatar}


def main():
    picture, before = sys.argv[1], sys.argv[2]
    p = [float(v) for v in sys.argv[3:6]] + [1.0]
    m = [float(v) for v in sys.argv[6:22]]
    kind = KINDS[sys.argv[22]]
    absent = KINDS[sys.argv[23]] if len(sys.argv) > 23 else None
    c = [sum(m[4 * k + r] * p[k] for k in range(4)) for r in range(4)]
    ndc = (c[0] / c[3], c[1] / c[3])
    print("the point projects to (%.3f, %.3f) in clip space" % ndc)
    assert abs(ndc[0]) < 0.8 and abs(ndc[1]) < 0.8, "the point is not in this viewer's picture"

    def count(path, test):
        w, h, rows = decode(path)
        cx, cy, r = (ndc[0] + 1) * w / 2, (1 - ndc[1]) * h / 2, 0.2 * h
        near = far = 0
        sx = sy = 0.0
        for y in range(h):
            row = rows[y]
            for x in range(w):
                if test(*row[3 * x:3 * x + 3]):
                    d = ((x - cx) ** 2 + (y - cy) ** 2) ** 0.5
                    if d < r:
                        near += 1
                        sx, sy = sx + x, sy + y
                    elif d > 2 * r:
                        far += 1
        off = ((sx / near - cx) ** 2 + (sy / near - cy) ** 2) ** 0.5 / h if near else 1.0
        return near, far, off

    near, far, off = count(picture, kind)
    earlier = count(before, kind)[0] if os.path.getsize(before) else 0
    print("%s pixels near the point: %d (before: %d), elsewhere: %d" % (sys.argv[22], near, earlier, far))
    assert near > 200, "no %s where the point projects" % sys.argv[22]
    assert earlier < 20, "%s pixels there before" % sys.argv[22]
    assert far < 0.05 * near, "%s pixels away from the point" % sys.argv[22]
    print("their centre lies %.4f picture heights from the point" % off)
    assert off < 0.02, "the %s is not centred where the point projects" % sys.argv[22]
    if absent:
        other = count(picture, absent)[0]
        print("%s pixels near the point: %d" % (sys.argv[23], other))
        assert other < 20, "%s pixels near the point as well" % sys.argv[23]


main()
