#!/usr/bin/env python3
"""Turns a folder of TIFF planes into a project with the engine's Python module, and shows it in
a running engine.

    convert.py SERIES_FOLDER OUTPUT_FOLDER NAME [--counts COUNTS.csv] [--ipc ADDRESS]

Opens the planes as one data provider, converts them on the engine's own thread while this
script polls the progress (a second Python thread keeps running meanwhile), opens the project
again and checks one region of its finest level against the TIFF reader's block, imports
counting points from a CSV table and exports them as JSON, adds the project to the volume
library and, with --ipc, asks the engine listening there to open it."""
import argparse
import glob
import json
import os
import sys
import threading
import time

import numpy as np

import pyqvistor as q


def convert(files, folder, name):
    provider = q.OpenTIFFs(files, False)
    if not provider.Valid():
        sys.exit("The TIFF files could not be opened: %s" % files[0])
    size = provider.GetSize()
    print("Opened %d TIFF planes of %d x %d voxels." % (size.z, size.x, size.y))
    project = q.CreateProject(q.path(folder), name)
    if not os.path.exists(project.GetPathToQvgFile()):
        sys.exit("The project %s could not be created in %s." % (name, folder))
    driver = q.ConversionDriver()
    driver.SetInput(provider)
    driver.SetOutput(project)

    # The conversion runs on the engine's thread; this thread only polls, and another Python
    # thread goes on working (the module holds no lock while the engine works).
    beats = []
    done = threading.Event()

    def heartbeat():
        while not done.is_set():
            beats.append(time.monotonic())
            time.sleep(0.005)

    other = threading.Thread(target=heartbeat)
    other.start()
    driver.StartAsynchronous()
    shown = -1
    while True:
        percent = driver.GetPercentage()
        if int(percent) // 10 != shown:
            shown = int(percent) // 10
            print("Converting: %3d %%" % int(percent))
        if percent >= 100:
            break
        time.sleep(0.02)
    done.set()
    other.join()
    if driver.HasFailed():
        sys.exit("The conversion failed: " + driver.GetFailure())
    print("Converted while another thread ran %d times." % len(beats))
    project.Close()


def check_region(files, folder, name):
    """One region of the project's finest level equals the TIFF reader's block."""
    project = q.OpenProject(q.path(os.path.join(folder, name)))
    if project.GetStatus() != q.PS_VALID:
        sys.exit("The new project does not open as a valid project.")
    reader = q.TIFFReader()
    reader.OpenFiles(files, False)
    block = project.GetBlockSize()
    # The finest level's first leaf: the deepest path along the first child of each level.
    path = 0
    for _ in range(project.GetPyramidHeight() - 1):
        path = path * project.GetTreeK() + 1
    leaf = q.GetRasterAsNumpyArray(project.GetBlockSynchronous(0, path), False)
    size = reader.GetSize()
    shape = (min(block.z, size.z), min(block.y, size.y), min(block.x, size.x))
    # The TIFF reader reads one whole plane at a time: the leaf's planes, cut to its rows and
    # columns.
    planes = [q.GetRasterAsNumpyArray(reader.ReadBlock(q.ivec3(0, 0, z), q.ivec3(size.x, size.y, 1), 0), False)
              for z in range(shape[0])]
    expected = np.concatenate(planes)[:, : shape[1], : shape[2]]
    if not np.array_equal(leaf[: shape[0], : shape[1], : shape[2]], expected):
        sys.exit("The project's region differs from the TIFF reader's block.")
    print("A region of %d x %d x %d voxels equals the TIFF reader's block." % (shape[2], shape[1], shape[0]))
    return project


def counts(project, table, out):
    experiment = project.GetCurrentExperiment()
    project.AddExperiment(experiment)
    if not project.ImportCountCSV(experiment, table):
        sys.exit("The counting points of %s were not imported." % table)
    if not project.ExportCountJSON(experiment, out):
        sys.exit("The counting points were not exported to %s." % out)
    with open(out) as f:
        json.load(f)
    print("Imported %d counting points from %s; exported them to %s." % (
        project.GetNumberOfCounts(experiment), table, out))


def add_to_library(project, name):
    library = q.VolumeLibrary()
    entry = library.CreateEntryFromPath(project.GetPathToQvgFile(), name)
    if not library.PutEntry(entry) or not library.HasEntry(name):
        sys.exit("The project was not added to the volume library.")
    kept = library.GetEntry(name)
    print("Library entry %s: %s." % (kept.name, kept.path))


def show(address, name):
    dialer = q.NNGDialer(address)
    deadline = time.monotonic() + 60
    while not dialer.Connect():
        if time.monotonic() > deadline:
            sys.exit("No engine listens at %s." % address)
        time.sleep(0.2)
    # Refresh the engine's project list (4), then open the project by its library name (0).
    if dialer.SendMessage(4, "\0") != 0 or dialer.SendMessage(0, name + "\0") != 0:
        sys.exit("The engine did not answer.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("series")
    parser.add_argument("output")
    parser.add_argument("name")
    parser.add_argument("--counts")
    parser.add_argument("--ipc")
    args = parser.parse_args()
    files = sorted(glob.glob(os.path.join(args.series, "*.tif")))
    if not files:
        sys.exit("No TIFF files in %s." % args.series)
    convert(files, args.output, args.name)
    project = check_region(files, args.output, args.name)
    if args.counts:
        counts(project, args.counts, os.path.join(args.output, args.name + "_counts.json"))
    path = project.GetPathToQvgFile()
    project.Close()
    add_to_library(q.OpenProject(q.path(path)), args.name)
    if args.ipc:
        show(args.ipc, args.name)


if __name__ == "__main__":
    main()
