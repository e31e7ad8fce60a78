"""The masks `qvistor export-masks` wrote, as one numpy array.

  masks = read_masks(FOLDER)   # FOLDER/Mask/*_Mask_Z-n.tiff: array [z][y][x] of mask ids,
                               # y as the volume counts it (a file's top row is its last)
"""
import glob
import os
import re

import numpy
import tifffile


def read_masks(folder):
    files = glob.glob(os.path.join(folder, "Mask", "*_Mask_Z-*.tiff"))
    if not files:
        raise ValueError("no mask slices in " + folder)
    files.sort(key=lambda f: int(re.search(r"_Mask_Z-(\d+)\.tiff$", f).group(1)))
    return numpy.stack([tifffile.imread(f)[::-1] for f in files])
