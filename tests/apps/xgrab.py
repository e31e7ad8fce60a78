#!/usr/bin/env python3
"""Grabs what an X window shows, as the X server holds it (Xlib through ctypes), into an
8-bit RGB PNG: the picture a user sees, not one the program wrote itself.

  xgrab.py WINDOW OUT.png
"""
import ctypes
import ctypes.util
import struct
import sys
import zlib

x = ctypes.CDLL(ctypes.util.find_library("X11"))


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("pad", ctypes.c_char * 256)]


x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x.XGetImage.restype = ctypes.POINTER(XImage)
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]


def shift_of(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    return shift


def main():
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("no X display")
    window = int(sys.argv[1])
    attributes = XWindowAttributes()
    if not x.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        sys.exit("no window %d" % window)
    width, height = attributes.width, attributes.height
    image = x.XGetImage(display, window, 0, 0, width, height, 0xFFFFFFFF, 2)  # AllPlanes, ZPixmap
    if not image:
        sys.exit("the window's picture could not be read")
    im = image.contents
    if im.bits_per_pixel != 32:
        sys.exit("%d bits a pixel: only 32 are read" % im.bits_per_pixel)
    raw = ctypes.string_at(im.data, im.bytes_per_line * height)
    shifts = [shift_of(m) for m in (im.red_mask, im.green_mask, im.blue_mask)]
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        line = raw[y * im.bytes_per_line:y * im.bytes_per_line + width * 4]
        for (p,) in struct.iter_unpack("<I", line):
            rows += bytes(((p >> shifts[0]) & 255, (p >> shifts[1]) & 255, (p >> shifts[2]) & 255))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows))) + chunk(b"IEND", b"")
    with open(sys.argv[2] + ".part", "wb") as out:
        out.write(png)
    import os
    os.replace(sys.argv[2] + ".part", sys.argv[2])


if __name__ == "__main__":
    main()
