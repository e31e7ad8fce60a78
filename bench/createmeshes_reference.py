#!/usr/bin/env python3
"""The reference beside createmeshes_bench: VTK doing the same work as a mesh creation, once.

Usage: createmeshes_reference.py SIZE THREADS RAWFILE OUTFOLDER

RAWFILE is a dense 0/1 mask of SIZE^3 bytes (x fastest) written by the bench. The mask is padded
with zeros on every side (so that the surface closes at the volume's faces, as ours does), then
vtkFlyingEdges3D (contour 0.5, no normals, gradients or scalars of its own), vtkPolyDataNormals
(point normals from the triangles, no splitting, no reorientation: what our path computes) and a
vtkXMLPolyDataWriter (binary, appended) writing the result into OUTFOLDER, once with zlib and once
with LZ4 (our own records are LZ4). Prints one line:
"vtk SURFACE_SECONDS ZLIB_WRITE_SECONDS LZ4_WRITE_SECONDS TRIANGLES VERTICES".
Needs python3-vtk9 and python3-numpy (scripts/bench-deps.sh).
"""
import os
import sys
import time

import numpy as np
import vtk
from vtkmodules.util import numpy_support


def main():
    n, threads, raw, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
    vtk.vtkSMPTools.Initialize(threads)
    mask = np.fromfile(raw, dtype=np.uint8).reshape((n, n, n))
    padded = np.pad(mask, 1)
    data = vtk.vtkImageData()
    data.SetDimensions(n + 2, n + 2, n + 2)
    data.GetPointData().SetScalars(numpy_support.numpy_to_vtk(padded.ravel(order="C"), deep=True))

    start = time.perf_counter()
    surface = vtk.vtkFlyingEdges3D()
    surface.SetInputData(data)
    surface.SetValue(0, 0.5)
    surface.ComputeNormalsOff()
    surface.ComputeGradientsOff()
    surface.ComputeScalarsOff()
    normals = vtk.vtkPolyDataNormals()
    normals.SetInputConnection(surface.GetOutputPort())
    normals.SplittingOff()
    normals.ConsistencyOff()
    normals.AutoOrientNormalsOff()
    normals.ComputePointNormalsOn()
    normals.ComputeCellNormalsOff()
    normals.Update()
    mesh = normals.GetOutput()
    surface_seconds = time.perf_counter() - start

    def write(kind):
        path = os.path.join(out, "reference_%s.vtp" % kind)
        writer = vtk.vtkXMLPolyDataWriter()
        writer.SetInputData(mesh)
        writer.SetFileName(path)
        writer.SetDataModeToAppended()
        writer.EncodeAppendedDataOff()
        if kind == "zlib":
            writer.SetCompressorTypeToZLib()
        else:
            writer.SetCompressorTypeToLZ4()
        begin = time.perf_counter()
        if not writer.Write():
            sys.exit("the VTK writer failed on " + path)
        seconds = time.perf_counter() - begin
        os.remove(path)
        return seconds

    zlib_seconds = write("zlib")
    lz4_seconds = write("lz4")
    print("vtk %.6f %.6f %.6f %d %d" % (surface_seconds, zlib_seconds, lz4_seconds, mesh.GetNumberOfPolys(),
                                        mesh.GetNumberOfPoints()))


if __name__ == "__main__":
    main()
