#!/usr/bin/env python3
"""The drawing benchmark's in-run reference: the same polylines drawn by VTK as lit ribbons
of the same width (vtkRibbonFilter over a vtkPolyData of polylines), off-screen, at the
same picture size and camera. Each frame the actor turns as the engine's project does, and
the ribbons are rebuilt from the polylines, as the engine rebuilds its brushes. Prints one
line "vtk_ms_per_frame MS".

usage: drawing_reference.py POLYLINES WIDTH HEIGHT FRAMES
"""
import math
import sys
import time

import vtk


def main():
    path, width, height, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    with open(path) as f:
        strokes, nodes, brush = f.readline().split()
        strokes, nodes, brush = int(strokes), int(nodes), float(brush)
        points = vtk.vtkPoints()
        lines = vtk.vtkCellArray()
        for s in range(strokes):
            line = vtk.vtkPolyLine()
            line.GetPointIds().SetNumberOfIds(nodes)
            for i in range(nodes):
                x, y, z = (float(v) for v in f.readline().split())
                line.GetPointIds().SetId(i, points.InsertNextPoint(x, y, z))
            lines.InsertNextCell(line)
    polydata = vtk.vtkPolyData()
    polydata.SetPoints(points)
    polydata.SetLines(lines)
    ribbon = vtk.vtkRibbonFilter()
    ribbon.SetInputData(polydata)
    ribbon.SetWidth(brush / 2.0)
    ribbon.SetDefaultNormal(0.0, 0.0, 1.0)
    ribbon.UseDefaultNormalOn()
    mapper = vtk.vtkPolyDataMapper()
    mapper.SetInputConnection(ribbon.GetOutputPort())
    actor = vtk.vtkActor()
    actor.SetMapper(mapper)
    renderer = vtk.vtkRenderer()
    renderer.AddActor(actor)
    window = vtk.vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(width, height)
    window.AddRenderer(renderer)
    camera = renderer.GetActiveCamera()
    camera.SetPosition(2.2, -2.6, 1.6)
    camera.SetFocalPoint(0.0, 0.0, 0.0)
    camera.SetViewUp(0.0, 0.0, 1.0)
    camera.SetViewAngle(45.0)
    camera.SetClippingRange(0.1, 20.0)
    total = 0.0
    for frame in range(-2, frames):
        actor.SetOrientation(0.0, 0.0, math.degrees(0.01 * frame))
        ribbon.Modified()  # rebuilt every frame, as the engine's brushes are
        start = time.perf_counter()
        window.Render()
        window.WaitForCompletion()
        if frame >= 0:
            total += time.perf_counter() - start
    print("vtk_ms_per_frame %.3f" % (1000.0 * total / frames))


if __name__ == "__main__":
    main()
