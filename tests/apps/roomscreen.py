"""The room's screen as a rendered frame shows it: the pixels near the pattern's two colours
(the screen's material is unlit, so they arrive unchanged up to rounding) form one rectangle
whose left half is LEFT and right half RIGHT, as the host's picture has them.
Usage: roomscreen.py FRAME.png LEFT RIGHT (colours as R,G,B); prints the screen's box."""
import sys

from pngrows import decode

TOLERANCE = 12  # per channel: rounding and the screen's texture filtering at its edge


def colour(text):
    return tuple(int(v) for v in text.split(","))


def near(pixel, target):
    return all(abs(a - b) <= TOLERANCE for a, b in zip(pixel, target))


def main(path, left, right):
    width, height, rows = decode(path)
    boxes = {}
    for name, target in (("left", left), ("right", right)):
        xs, ys = [], []
        for y, row in enumerate(rows):
            for x in range(width):
                if near(row[3 * x:3 * x + 3], target):
                    xs.append(x)
                    ys.append(y)
        if len(xs) < 400:
            sys.exit(f"FAILED: only {len(xs)} pixels of the {name} colour {target}: the screen does not show the picture")
        boxes[name] = (min(xs), min(ys), max(xs), max(ys), len(xs))
    (lx0, ly0, lx1, ly1, ln), (rx0, ry0, rx1, ry1, rn) = boxes["left"], boxes["right"]
    print(f"screen: left {lx0}..{lx1} x {ly0}..{ly1} ({ln} px), right {rx0}..{rx1} x {ry0}..{ry1} ({rn} px)")
    # The halves sit side by side in the picture's order, at the same height, equally wide.
    if not lx1 < rx0 or abs((rx0 - lx1) - 1) > 2:
        sys.exit("FAILED: the halves are not side by side, left before right")
    if abs(ly0 - ry0) > 2 or abs(ly1 - ry1) > 2:
        sys.exit("FAILED: the halves are not at the same height")
    if abs((lx1 - lx0) - (rx1 - rx0)) > 3:
        sys.exit("FAILED: the halves differ in width")
    # Each half is filled: its box holds its colour alone.
    for (x0, y0, x1, y1, n) in boxes.values():
        if n < 0.97 * (x1 - x0 + 1) * (y1 - y0 + 1):
            sys.exit("FAILED: a half is not filled with its colour")
    print("screen shows the picture")


if __name__ == "__main__":
    main(sys.argv[1], colour(sys.argv[2]), colour(sys.argv[3]))
