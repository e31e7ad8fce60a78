#!/usr/bin/env python3
"""The volume-draw benchmark's in-run reference: the same sphere phantom drawn as a maximum
intensity projection by VTK's GPU volume ray-cast mapper, off-screen, with the benchmark's own
camera (eye, centre, up, field of view, near and far planes), the same transfer-function
range (0 to 255 black to white, opacity 0 to 1), sample spacing (half a voxel) and picture
size. The volume is centred on the origin with its side one unit long, as the engine's is.

Once the volume is uploaded (the first render) it prints "vtk_matrix" and the 16 elements of
the camera's projection times view (row-major), then "vtk_ready", and takes commands from
standard input, one a line, so that the benchmark can time its frames in turn with the
engine's: "frame" renders one frame and prints "vtk_frame MS"; "at X Y Z [UX UY UZ]" moves the eye there
(still looking at the centre, the clipping planes kept, the up direction kept or set) and does the same, so
that a turning view can be followed frame by frame; "finish" (or the end of the input) reads the picture back and prints "vtk_covered N" (pixels showing anything) and
"vtk_stages BUILD UPLOAD READBACK" (ms: the voxels into VTK, the first render with the upload,
the read-back), then ends.

With RAW the voxels are the dense 16-bit volume the benchmark wrote there (x fastest, then
y, then z), drawn over their whole range (0 to 65535) instead of the phantom.

With "--composite DENSITY" the mapper composites emission and absorption instead, as the
engine's emission-absorption render does: colour black to white and opacity 0 to 1 over the
range, each sample's opacity corrected to its length with DENSITY the extinction per unit of
volume side (the scalar opacity unit distance is 1 / DENSITY).

With "--view-angle DEGREES" (default 40) and "--up X Y Z" (default 0 0 1) the camera takes the
caller's vertical field of view and up direction.

usage: volumedraw_reference.py SIDE WIDTH HEIGHT EYE_X EYE_Y EYE_Z NEAR FAR [RAW] [--view-angle A] [--up X Y Z]
       [--composite DENSITY]
"""
import sys
import time

import numpy as np
import vtk
from vtk.util import numpy_support


def phantom(side):
    # The same spheres as bench/volumedraw_bench.cpp, scaled to the side; slab by slab.
    volume = np.zeros((side, side, side), np.uint8)
    f = side / 64.0
    y, x = (a.astype(np.float32) + 0.5 for a in np.ogrid[0:side, 0:side])
    for z in range(side):
        zc = z + 0.5
        for cx, cy, cz, r, v in ((20, 32, 32, 11, 200), (46, 30, 34, 8, 100)):
            dz = (zc - cz * f) ** 2
            if dz > (r * f) ** 2:
                continue
            inside = (x - cx * f) ** 2 + (y - cy * f) ** 2 + dz <= (r * f) ** 2
            volume[z][inside] = np.maximum(volume[z][inside], v)
    return volume


def main():
    args = sys.argv[1:]
    view_angle, up, density = 40.0, [0.0, 0.0, 1.0], None
    if "--composite" in args:
        at = args.index("--composite")
        density = float(args[at + 1])
        del args[at:at + 2]
    if "--view-angle" in args:
        at = args.index("--view-angle")
        view_angle = float(args[at + 1])
        del args[at:at + 2]
    if "--up" in args:
        at = args.index("--up")
        up = [float(a) for a in args[at + 1:at + 4]]
        del args[at:at + 4]
    side, width, height = (int(a) for a in args[0:3])
    eye = [float(a) for a in args[3:6]]
    near, far = float(args[6]), float(args[7])
    raw = args[8] if len(args) > 8 else None
    start = time.perf_counter()
    if raw:
        data = np.fromfile(raw, dtype="<u2").reshape(side, side, side)
        top, array_type = 65535, vtk.VTK_UNSIGNED_SHORT
    else:
        data = phantom(side)
        top, array_type = 255, vtk.VTK_UNSIGNED_CHAR
    image = vtk.vtkImageData()
    image.SetDimensions(side, side, side)
    image.SetSpacing(1.0 / side, 1.0 / side, 1.0 / side)
    image.SetOrigin(*([-0.5 + 0.5 / side] * 3))
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(data.ravel(), deep=True, array_type=array_type))
    build_ms = (time.perf_counter() - start) * 1000.0
    mapper = vtk.vtkGPUVolumeRayCastMapper()
    mapper.SetInputData(image)
    if density:
        mapper.SetBlendModeToComposite()
    else:
        mapper.SetBlendModeToMaximumIntensity()
    mapper.SetAutoAdjustSampleDistances(False)
    mapper.SetSampleDistance(0.5 / side)
    colour = vtk.vtkColorTransferFunction()
    colour.AddRGBPoint(0, 0, 0, 0)
    colour.AddRGBPoint(top, 1, 1, 1)
    opacity = vtk.vtkPiecewiseFunction()
    # The dense volume's maximum shows in its colour alone, as the engine's palette shows it
    # (an opacity ramp would square the faint background below the covered-pixel threshold).
    opacity.AddPoint(0, 1 if raw and not density else 0)
    opacity.AddPoint(top, 1)
    prop = vtk.vtkVolumeProperty()
    prop.SetColor(colour)
    prop.SetScalarOpacity(opacity)
    prop.SetInterpolationTypeToLinear()
    if density:
        prop.SetScalarOpacityUnitDistance(1.0 / density)
    actor = vtk.vtkVolume()
    actor.SetMapper(mapper)
    actor.SetProperty(prop)
    renderer = vtk.vtkRenderer()
    renderer.AddVolume(actor)
    renderer.SetBackground(0, 0, 0)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(width, height)
    window.AddRenderer(renderer)
    camera = renderer.GetActiveCamera()
    camera.SetFocalPoint(0, 0, 0)
    camera.SetPosition(*eye)
    camera.SetViewUp(*up)
    camera.SetViewAngle(view_angle)
    camera.SetClippingRange(near, far)

    def finish():
        if hasattr(window, "WaitForCompletion"):
            window.WaitForCompletion()

    start = time.perf_counter()
    window.Render()  # uploads the volume
    finish()
    upload_ms = (time.perf_counter() - start) * 1000.0
    camera.SetClippingRange(near, far)
    matrix = camera.GetCompositeProjectionTransformMatrix(width / height, -1, 1)
    print("vtk_matrix " + " ".join("%.6g" % matrix.GetElement(i, j) for i in range(4) for j in range(4)))
    print("vtk_ready")
    sys.stdout.flush()
    for line in sys.stdin:
        words = line.split()
        if words[:1] == ["at"] and len(words) in (4, 7):
            camera.SetPosition(*(float(w) for w in words[1:4]))
            camera.SetFocalPoint(0, 0, 0)
            if len(words) == 7:
                up = [float(w) for w in words[4:7]]
            camera.SetViewUp(*up)
            camera.SetClippingRange(near, far)
        elif words != ["frame"]:
            break
        start = time.perf_counter()
        window.Render()
        finish()
        print("vtk_frame %.3f" % ((time.perf_counter() - start) * 1000.0))
        sys.stdout.flush()
    start = time.perf_counter()
    grab = vtk.vtkWindowToImageFilter()
    grab.SetInput(window)
    grab.SetInputBufferTypeToRGB()
    grab.ReadFrontBufferOff()
    grab.Update()
    pixels = numpy_support.vtk_to_numpy(grab.GetOutput().GetPointData().GetScalars())
    readback_ms = (time.perf_counter() - start) * 1000.0
    covered = int(np.count_nonzero(pixels.reshape(-1, pixels.shape[-1]).max(axis=1) > 2))
    print("vtk_covered %d" % covered)
    print("vtk_stages %.2f %.2f %.2f" % (build_ms, upload_ms, readback_ms))
    sys.stdout.flush()


if __name__ == "__main__":
    main()
