"""Image files written by Pillow for the reader's tests, with what Pillow itself reads back.

usage: pillowimages.py CASE FOLDER

Writes three planes p0, p1, p2 of the case into FOLDER and FOLDER/expected.raw: Pillow's
reading of each plane in order (colour as RGB, one byte a sample)."""
import os
import sys

import numpy as np
from PIL import Image

W, H = 37, 23


def smooth(seed, channels):
    y, x = np.mgrid[0:H, 0:W]
    base = (x * 5 + y * 7 + seed * 20) % 256
    return np.stack([(base + 60 * c) % 256 for c in range(channels)], -1).astype(np.uint8)


def main(case, folder):
    os.makedirs(folder, exist_ok=True)
    expected = b""
    for z in range(3):
        path = os.path.join(folder, "p%d.jpg" % z)
        if case == "cmyk":
            Image.fromarray(smooth(z, 4), "CMYK").save(path, quality=95)
        elif case == "cmyk-progressive":
            Image.fromarray(smooth(z, 4), "CMYK").save(path, quality=80, progressive=True)
        elif case == "rgb-420-progressive":
            Image.fromarray(smooth(z, 3)).save(path, quality=90, subsampling=2, progressive=True)
        else:
            sys.exit("unknown case " + case)
        image = Image.open(path)
        expected += np.asarray(image.convert("RGB") if image.mode != "L" else image).tobytes()
    with open(os.path.join(folder, "expected.raw"), "wb") as f:
        f.write(expected)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
