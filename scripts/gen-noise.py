#!/usr/bin/env python3
"""Writes the ray caster's noise texture (resources/Textures/noise.pvr): 64 x 64 RGBA8 texels
of uniform white noise from a fixed-seed xorshift generator, as a PVR v3 file. The volume
shaders offset their first sample by it against banding. The output is deterministic;
--check only reports a stale file.
"""
import os
import sys

from gencolormaps import colormaps as _colormaps

HERE = os.path.dirname(os.path.abspath(__file__))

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


def main():
    check = "--check" in sys.argv
    path = os.path.join(HERE, "..", "resources", "Textures", "noise.pvr")
    data = _colormaps.pvr(noise_bytes(), SIDE, SIDE)
    if not _colormaps.write_or_check(path, data, check):
        sys.exit(1)


if __name__ == "__main__":
    main()
