#!/usr/bin/env python3
"""Figures of an RGB PNG written by the host program, decoded with the standard library.

  pngstats.py FILE            "max EXTENT": the brightest colour component, and the share of
                              the picture's smaller side that the non-black pixels' bounding
                              box spans on its larger axis
  pngstats.py FILE halves     "LEFT RIGHT": the brightest component in each half
  pngstats.py FILE frame      "CORNERS SHARE": the brightest component of the 16 pixels next
                              to the corners, and the share of lit pixels in the middle third
"""
import struct
import sys
import zlib


def decode(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour == 2, (depth, colour)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, rows, prev, bpp = zlib.decompress(idat), [], bytearray(width * 3), 3
    stride = width * 3 + 1
    for y in range(height):
        f, line = raw[y * stride], bytearray(raw[y * stride + 1:(y + 1) * stride])
        for i in range(len(line)):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            paeth = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line[i] = (line[i] + [0, a, b, (a + b) // 2, paeth][f]) & 0xFF
        rows.append(line)
        prev = line
    return width, height, rows


def main():
    width, height, rows = decode(sys.argv[1])
    value = lambda x, y: max(rows[y][x * 3:x * 3 + 3])
    if len(sys.argv) > 2 and sys.argv[2] == "frame":
        corners = [value(x, y) for x in (0, 1, width - 2, width - 1) for y in (0, 1, height - 2, height - 1)]
        centre = [value(x, y) for x in range(width // 3, 2 * width // 3) for y in range(height // 3, 2 * height // 3)]
        print(max(corners), "%.3f" % (sum(1 for v in centre if v > 0) / len(centre)))
        return
    if len(sys.argv) > 2 and sys.argv[2] == "halves":
        left = max(value(x, y) for y in range(height) for x in range(width // 2))
        right = max(value(x, y) for y in range(height) for x in range(width // 2, width))
        print(left, right)
        return
    lit = [(x, y) for y in range(height) for x in range(width) if value(x, y) > 8]
    brightest = max((value(x, y) for x, y in lit), default=0)
    if not lit:
        print(0, 0.0)
        return
    xs, ys = [p[0] for p in lit], [p[1] for p in lit]
    extent = max(max(xs) - min(xs) + 1, max(ys) - min(ys) + 1) / min(width, height)
    print(brightest, "%.3f" % extent)


if __name__ == "__main__":
    main()
