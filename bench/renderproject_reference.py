#!/usr/bin/env python3
"""The render-project benchmark's reference: one picture of the same voxels made with VTK in
a fresh process, as `qvistor render-project` makes one: the raw 8-bit voxels (x fastest)
read from a file into VTK, one maximum intensity frame by the GPU ray-cast mapper at the
same size, from the same camera as render-project's default view, written as a PNG.

usage: renderproject_reference.py RAW SIDE WIDTH HEIGHT OUT.png EYE_X EYE_Y EYE_Z
"""
import sys

import numpy as np
import vtk
from vtk.util import numpy_support


def main():
    raw, side, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
    eye = [float(a) for a in sys.argv[6:9]]
    data = np.fromfile(raw, dtype=np.uint8)
    image = vtk.vtkImageData()
    image.SetDimensions(side, side, side)
    image.SetSpacing(1.0 / side, 1.0 / side, 1.0 / side)
    image.SetOrigin(*([-0.5 + 0.5 / side] * 3))
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(data, deep=False, array_type=vtk.VTK_UNSIGNED_CHAR))
    mapper = vtk.vtkGPUVolumeRayCastMapper()
    mapper.SetInputData(image)
    mapper.SetBlendModeToMaximumIntensity()
    mapper.SetAutoAdjustSampleDistances(False)
    mapper.SetSampleDistance(0.5 / side)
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
    camera.SetFocalPoint(0, 0, 0)
    camera.SetPosition(*eye)
    camera.SetViewUp(0, 0, 1)
    camera.SetViewAngle(40)
    renderer.ResetCameraClippingRange()
    window.Render()
    grab = vtk.vtkWindowToImageFilter()
    grab.SetInput(window)
    grab.SetInputBufferTypeToRGB()
    grab.ReadFrontBufferOff()
    writer = vtk.vtkPNGWriter()
    writer.SetFileName(out)
    writer.SetInputConnection(grab.GetOutputPort())
    writer.Write()


if __name__ == "__main__":
    main()
