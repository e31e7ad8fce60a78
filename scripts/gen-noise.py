#!/usr/bin/env python3
"""Writes the ray caster's noise texture (resources/Textures/noise.pvr): 64 x 64 RGBA8 texels
of uniform white noise from a fixed-seed xorshift generator, as a PVR v3 file. The volume
shaders offset their first sample by it against banding. The output is deterministic;
--check only reports a stale file.
"""
import os
import struct
import sys

SIDE = 64


def noise_bytes():
    state = 0x2545F491
    out = bytearray()
    for _ in range(SIDE * SIDE * 4):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out.append(state >> 24)
    return bytes(out)


def pvr(data, width, height):
    header = struct.pack("<IIIIIIIIIIIII", 0x03525650, 0, 0x61626772, 0x08080808, 0, 0,
                         height, width, 1, 1, 1, 1, 0)
    return header + data


def main():
    check = "--check" in sys.argv
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Textures", "noise.pvr")
    data = pvr(noise_bytes(), SIDE, SIDE)
    if check:
        if not os.path.exists(path) or open(path, "rb").read() != data:
            print("stale:", path)
            sys.exit(1)
        return
    with open(path, "wb") as file:
        file.write(data)


if __name__ == "__main__":
    main()
