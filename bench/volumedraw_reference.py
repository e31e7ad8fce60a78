#!/usr/bin/env python3
"""The volume-draw benchmark's in-run reference: the same sphere phantom drawn as a maximum
intensity projection by VTK's GPU volume ray-cast mapper, off-screen, at the same picture
size and from the same side. Prints one line "vtk_ms_per_frame SIDE MS".

usage: volumedraw_reference.py SIDE WIDTH HEIGHT FRAMES
"""
import sys
import time

import numpy as np
import vtk
from vtk.util import numpy_support


def phantom(side):
    # The same spheres as bench/volumedraw_bench.cpp, scaled to the side.
    z, y, x = (a.astype(np.float32) + 0.5 for a in np.ogrid[0:side, 0:side, 0:side])
    f = side / 64.0
    volume = np.zeros((side, side, side), np.uint8)
    for cx, cy, cz, r, v in ((20, 32, 32, 11, 200), (46, 30, 34, 8, 100)):
        inside = (x - cx * f) ** 2 + (y - cy * f) ** 2 + (z - cz * f) ** 2 <= (r * f) ** 2
        volume[inside] = np.maximum(volume[inside], v)
    return volume


def main():
    side, width, height, frames = (int(a) for a in sys.argv[1:5])
    data = phantom(side)
    image = vtk.vtkImageData()
    image.SetDimensions(side, side, side)
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(data.ravel(), deep=True, array_type=vtk.VTK_UNSIGNED_CHAR))
    mapper = vtk.vtkGPUVolumeRayCastMapper()
    mapper.SetInputData(image)
    mapper.SetBlendModeToMaximumIntensity()
    mapper.SetAutoAdjustSampleDistances(False)
    mapper.SetSampleDistance(0.5)
    colour = vtk.vtkColorTransferFunction()
    colour.AddRGBPoint(0, 0, 0, 0)
    colour.AddRGBPoint(255, 1, 1, 1)
    opacity = vtk.vtkPiecewiseFunction()
    opacity.AddPoint(0, 0)
    opacity.AddPoint(255, 1)
    prop = vtk.vtkVolumeProperty()
    prop.SetColor(colour)
    prop.SetScalarOpacity(opacity)
    prop.SetInterpolationTypeToLinear()
    actor = vtk.vtkVolume()
    actor.SetMapper(mapper)
    actor.SetProperty(prop)
    renderer = vtk.vtkRenderer()
    renderer.AddVolume(actor)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(width, height)
    window.AddRenderer(renderer)
    camera = renderer.GetActiveCamera()
    camera.SetFocalPoint(side / 2, side / 2, side / 2)
    camera.SetPosition(side / 2 + side * 1.4, side / 2 + side * 0.8, side / 2 + side * 0.6)
    camera.SetViewUp(0, 0, 1)
    camera.SetViewAngle(40)
    renderer.ResetCameraClippingRange()
    window.Render()  # uploads the volume
    start = time.perf_counter()
    for _ in range(frames):
        window.Render()
    ms = (time.perf_counter() - start) * 1000.0 / frames
    print("vtk_ms_per_frame %d %.2f" % (side, ms))


if __name__ == "__main__":
    main()
