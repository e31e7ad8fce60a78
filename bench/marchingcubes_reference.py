#!/usr/bin/env python3
"""The reference beside marchingcubes_bench: VTK's flying edges over the same volumes.

Usage: marchingcubes_reference.py SIZE THREADS RUNS [NAME=RAWFILE ...]

Builds the bench's sphere mask (uint8) and its label volume (uint16, labels 1 to 3) of SIZE^3
voxels, then times vtkFlyingEdges3D (contour 0.5 of the 0/1 mask: the same midpoint vertices) and
vtkDiscreteFlyingEdges3D (labels 1, 2, 3) with THREADS threads, best of RUNS. Each NAME=RAWFILE
is a dense 0/1 mask of SIZE^3 bytes (x fastest) written by the bench; it is padded with zeros on
every side before vtkFlyingEdges3D runs, so that the surface closes on the volume's faces as the
bench's does (padding on the high side only would leave the low faces open). Prints one line per
volume: "NAME SECONDS TRIANGLES". Needs python3-vtk9 and python3-numpy (scripts/bench-deps.sh).
"""
import sys
import time

import numpy as np
import vtk
from vtkmodules.util import numpy_support


def volumes(n):
    """The bench's volumes; voxel (x, y, z) is tested at its centre (x + 0.5, ...)."""
    c = (np.arange(n, dtype=np.float32) + 0.5)
    sphere = np.zeros((n, n, n), dtype=np.uint8)
    labels = np.zeros((n, n, n), dtype=np.uint16)
    balls = [((0.3 * n, 0.5 * n, 0.5 * n), 0.18 * n), ((0.7 * n, 0.5 * n, 0.5 * n), 0.18 * n),
             ((0.5 * n, 0.5 * n, 0.5 * n), 0.45 * n)]
    for z in range(n):
        dz = c[z] - 0.5 * n
        d2 = (c[None, :] - 0.5 * n) ** 2 + (c[:, None] - 0.5 * n) ** 2 + dz * dz
        sphere[z] = d2 <= (0.4 * n) ** 2
        plane = np.zeros((n, n), dtype=np.uint16)
        # The first ball that holds a voxel labels it (label 3, the large one, fills the rest).
        for label in (3, 2, 1):
            (bx, by, bz), r = balls[label - 1]
            inside = (c[None, :] - bx) ** 2 + (c[:, None] - by) ** 2 + (c[z] - bz) ** 2 <= r * r
            plane[inside] = label
        labels[z] = plane
    return sphere, labels


def image(array):
    n = array.shape[0]
    data = vtk.vtkImageData()
    data.SetDimensions(n, n, n)
    data.GetPointData().SetScalars(numpy_support.numpy_to_vtk(array.ravel(order="C"), deep=True))
    return data


def timed(make, data, runs):
    best, triangles = None, 0
    for _ in range(runs):
        f = make()
        f.SetInputData(data)
        start = time.perf_counter()
        f.Update()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
        triangles = f.GetOutput().GetNumberOfPolys()
    return best, triangles


def main():
    n, threads, runs = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    vtk.vtkSMPTools.Initialize(threads)
    sphere, labels = volumes(n)

    def flying():
        f = vtk.vtkFlyingEdges3D()
        f.SetValue(0, 0.5)
        f.ComputeNormalsOff()
        f.ComputeGradientsOff()
        f.ComputeScalarsOff()
        return f

    def discrete():
        f = vtk.vtkDiscreteFlyingEdges3D()
        for i, label in enumerate((1, 2, 3)):
            f.SetValue(i, label)
        f.ComputeNormalsOff()
        f.ComputeGradientsOff()
        f.ComputeScalarsOff()
        return f

    cases = [("sphere", flying, image(sphere)), ("labels", discrete, image(labels))]
    for argument in sys.argv[4:]:
        name, path = argument.split("=", 1)
        mask = np.fromfile(path, dtype=np.uint8).reshape((n, n, n))
        cases.append((name, flying, image(np.pad(mask, 1))))
    for name, make, data in cases:
        seconds, triangles = timed(make, data, runs)
        print(f"{name} {seconds:.6f} {triangles}", flush=True)


if __name__ == "__main__":
    main()
