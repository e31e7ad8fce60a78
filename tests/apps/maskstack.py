"""The slices `qvistor export-masks` wrote, as numpy arrays.

  masks = read_masks(FOLDER)    # FOLDER/Mask/*_Mask_Z-n.tiff: array [z][y][x] of mask ids
  image = read_images(FOLDER)   # FOLDER/Image/*_Image_Z-n.tiff: array [z][y][x](+channels)

Row y of slice z is voxel row y of plane z, as the volume and its source images count them.
"""
import glob
import os
import re

import numpy
import tifffile


def read_slices(folder, kind):
    files = glob.glob(os.path.join(folder, kind, "*_%s_Z-*.tiff" % kind))
    if not files:
        raise ValueError("no %s slices in %s" % (kind, folder))
    files.sort(key=lambda f: int(re.search(r"_Z-(\d+)\.tiff$", f).group(1)))
    return numpy.stack([tifffile.imread(f) for f in files])


def read_masks(folder):
    return read_slices(folder, "Mask")


def read_images(folder):
    return read_slices(folder, "Image")
