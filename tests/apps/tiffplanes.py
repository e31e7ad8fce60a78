"""Small pictures for the C host's inspect test, written and read without the engine.

  tiffplanes.py write FOLDER WIDTH HEIGHT DEPTH   a series plane_000.tif ... of uncompressed
      16-bit two-channel TIFF planes (rows top first); sample 0 of pixel (x, y) in plane z is
      (97 x + 1031 y + 7919 z) mod 65536, sample 1 is its bitwise complement.
  tiffplanes.py expect WIDTH HEIGHT Z               sha256 of plane Z's first samples in 8 bits
      (the high byte), rows top first, no padding.
  tiffplanes.py decode FILE.png|FILE.tif            sha256 of the 8-bit grey picture's rows,
      top first (PNG: pngrows.py; TIFF: uncompressed strips).
"""
import hashlib
import os
import struct
import sys

import pngrows


def sample(x, y, z):
    return (97 * x + 1031 * y + 7919 * z) & 0xFFFF


def write_uint16_tiff(path, width, height, samples, pixels):
    """An uncompressed little-endian TIFF of 1 or 2 unsigned 16-bit samples per pixel (a
    second one unspecified extra), rows top first; `pixels` holds the samples' bytes."""
    entries = [  # tag, type, count, value (sorted by tag)
        (256, 4, 1, width), (257, 4, 1, height), (258, 3, samples, None), (259, 3, 1, 1), (262, 3, 1, 1),
        (273, 4, 1, None), (277, 3, 1, samples), (278, 4, 1, height), (279, 4, 1, len(pixels)), (284, 3, 1, 1),
    ]
    if samples > 1:
        entries.append((338, 3, 1, 0))
    ifd_offset = 8
    ifd_size = 2 + 12 * len(entries) + 4
    data_offset = ifd_offset + ifd_size
    out = bytearray(b"II*\x00" + struct.pack("<I", ifd_offset))
    out += struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:  # one or two shorts fit in the entry itself
            out += struct.pack("<HHIHH", tag, kind, count, 16, 16 if samples > 1 else 0)
        elif tag == 273:
            out += struct.pack("<HHII", tag, kind, count, data_offset)
        elif kind == 3:
            out += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, kind, count, value)
    out += struct.pack("<I", 0)
    out += pixels
    with open(path, "wb") as f:
        f.write(out)


def write_tiff(path, width, height, z):
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            v = sample(x, y, z)
            pixels += struct.pack("<HH", v, v ^ 0xFFFF)
    write_uint16_tiff(path, width, height, 2, pixels)


def decode_tiff(path):
    data = open(path, "rb").read()
    order = "<" if data[:2] == b"II" else ">"
    (ifd,) = struct.unpack(order + "I", data[4:8])
    (count,) = struct.unpack(order + "H", data[ifd:ifd + 2])
    tags = {}
    for i in range(count):
        tag, kind, n, value = struct.unpack(order + "HHI4s", data[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
        size = {3: 2, 4: 4}.get(kind, 1) * n
        raw = value if size <= 4 else data[struct.unpack(order + "I", value)[0]:][:size]
        fmt = {3: "H", 4: "I"}.get(kind, "B")
        tags[tag] = struct.unpack(order + fmt * n, raw[:size])
    width, height = tags[256][0], tags[257][0]
    assert tags.get(259, (1,))[0] == 1 and tags[258][0] == 8 and tags.get(277, (1,))[0] == 1, "not 8-bit grey"
    pixels = b"".join(data[o:o + n] for o, n in zip(tags[273], tags[279]))
    return [pixels[y * width:(y + 1) * width] for y in range(height)]


def digest(rows):
    return hashlib.sha256(b"".join(rows)).hexdigest()


def main():
    command = sys.argv[1]
    if command == "write":
        folder, width, height, depth = sys.argv[2], *map(int, sys.argv[3:6])
        for z in range(depth):
            write_tiff(os.path.join(folder, "plane_%03d.tif" % z), width, height, z)
    elif command == "expect":
        width, height, z = map(int, sys.argv[2:5])
        print(digest([bytes(sample(x, y, z) >> 8 for x in range(width)) for y in range(height)]))
    elif command == "decode":
        path = sys.argv[2]
        print(digest(pngrows.decode(path)[2] if path.endswith(".png") else decode_tiff(path)))


if __name__ == "__main__":
    main()
