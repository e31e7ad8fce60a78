"""tifffile reading the same 8-bit series as seriesexports_bench, plane by plane into one
volume: prints the seconds it took. usage: seriesexports_reference.py FILE_LIST"""
import sys
import time

import numpy
import tifffile

files = [line.strip() for line in open(sys.argv[1]) if line.strip()]
start = time.perf_counter()
first = tifffile.imread(files[0])
volume = numpy.empty((len(files),) + first.shape, first.dtype)
for z, name in enumerate(files):
    volume[z] = tifffile.imread(name)
elapsed = time.perf_counter() - start
print("%.6f" % elapsed)
