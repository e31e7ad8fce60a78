#!/usr/bin/env python3
"""The reference beside meshtomask_bench: VTK's vtkSelectEnclosedPoints on the same mesh and
grid points.

Usage: meshtomask_reference.py MESH_FILE SIZE Z0 DEPTH

MESH_FILE: int32 vertex count, int32 triangle count, float32 x y z per vertex, int32 three
indices per triangle. The points are the voxel positions (x, y, z), x and y from 0 to SIZE - 1,
z from Z0 to Z0 + DEPTH - 1. Prints "SECONDS POINTS INSIDE" (best of two runs). Needs
python3-vtk9 and python3-numpy (scripts/bench-deps.sh).
"""
import struct
import sys
import time

import numpy as np
import vtk
from vtkmodules.util import numpy_support


def main():
    path, size, z0, depth = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    data = open(path, "rb").read()
    nv, nt = struct.unpack_from("<ii", data, 0)
    verts = np.frombuffer(data, dtype=np.float32, count=3 * nv, offset=8).reshape(nv, 3)
    tris = np.frombuffer(data, dtype=np.int32, count=3 * nt, offset=8 + 12 * nv).reshape(nt, 3)
    points = vtk.vtkPoints()
    points.SetData(numpy_support.numpy_to_vtk(verts.astype(np.float64), deep=True))
    cells = vtk.vtkCellArray()
    connectivity = np.hstack([np.full((nt, 1), 3, dtype=np.int64), tris.astype(np.int64)]).ravel()
    cells.SetCells(nt, numpy_support.numpy_to_vtkIdTypeArray(connectivity, deep=True))
    mesh = vtk.vtkPolyData()
    mesh.SetPoints(points)
    mesh.SetPolys(cells)

    zs, ys, xs = np.meshgrid(np.arange(z0, z0 + depth), np.arange(size), np.arange(size), indexing="ij")
    grid = np.stack([xs.ravel(), ys.ravel(), zs.ravel()], axis=1).astype(np.float64)
    query_points = vtk.vtkPoints()
    query_points.SetData(numpy_support.numpy_to_vtk(grid, deep=True))
    query = vtk.vtkPolyData()
    query.SetPoints(query_points)

    best, inside = None, 0
    for _ in range(2):
        select = vtk.vtkSelectEnclosedPoints()
        select.SetInputData(query)
        select.SetSurfaceData(mesh)
        start = time.perf_counter()
        select.Update()
        seconds = time.perf_counter() - start
        marks = numpy_support.vtk_to_numpy(select.GetOutput().GetPointData().GetArray("SelectedPoints"))
        inside = int(np.count_nonzero(marks))
        best = seconds if best is None else min(best, seconds)
    print("%.6f %d %d" % (best, len(grid), inside))


if __name__ == "__main__":
    main()
