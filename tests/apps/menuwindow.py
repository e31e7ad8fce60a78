#!/usr/bin/env python3
"""Checks grabs of `qvistor view --controllers`'s window.

  menuwindow.py BEFORE AFTER channel R,G,B   the colour's sum over the pictures falls by at
                                             least a tenth, while the other colours' sums
                                             fall by less than a tenth of that
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pngrows import decode  # noqa: E402


def sums(png):
    width, height, rows = decode(png)
    total = [0, 0, 0]
    for row in rows:
        for c in range(3):
            total[c] += sum(row[c::3])
    return total


def check_channel(before, after, colour):
    b, a = sums(before), sums(after)
    weights = [float(w) for w in colour.split(",")]
    main = [i for i in range(3) if weights[i] > 0]
    others = [i for i in range(3) if weights[i] == 0]
    drop = sum(b[i] - a[i] for i in main)
    print("sums before %s, after %s" % (b, a))
    if drop < 0.1 * sum(b[i] for i in main):
        sys.exit("the channel's colour hardly changed: %d of %d" % (drop, sum(b[i] for i in main)))
    # The other channels stay (they may brighten where the channel no longer absorbs).
    for i in others:
        if b[i] - a[i] > drop / 10:
            sys.exit("component %d fell by %d, with the channel's by %d" % (i, b[i] - a[i], drop))


def main():
    if sys.argv[3] == "channel":
        check_channel(sys.argv[1], sys.argv[2], sys.argv[4])
        return
    sys.exit("unknown check " + sys.argv[3])


if __name__ == "__main__":
    main()
