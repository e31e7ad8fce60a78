#!/usr/bin/env python3
"""A 256^3 region of a project read into numpy through the Python module, against h5py reading
the same region from an HDF5 file with the project's chunks, and tifffile reading the same
voxels from a TIFF stack, in the same run on the same data.

    PYTHONPATH=build/python QVISTOR_HOME=/tmp/bench python3 bench/pyqvistor_bench.py [--runs N]

The volume is 512 x 512 x 256 16-bit voxels of soft blobs over noise (dense, every block
holds data). The project is converted from the TIFF stack by the engine (LZ4 blocks); the
HDF5 file holds the same voxels, chunked like the project's blocks, uncompressed and with
LZF. The project is made twice: with the engine's own blocks (up to 64M voxels: the whole
volume is one block) and with blocks of at most 128^3 voxels. Two regions: one on a block's
corner and one across blocks. The module's region is read two ways: as the first region of a
project just opened (its blocks read and decoded), and as a region of a project that already
served another region of the same blocks (the module keeps the blocks a script last read).
Each figure is the median of N runs with warm file caches, with the fastest and slowest run;
the module's region is also checked voxel for voxel against the source. Needs python3-h5py and
python3-tifffile (scripts/bench-deps.sh)."""
import argparse
import os
import shutil
import tempfile
import time

import h5py
import numpy as np
import tifffile

import pyqvistor as q

SIZE = (256, 512, 512)  # z, y, x
REGION = 256


def volume():
    rng = np.random.default_rng(17)
    z, y, x = np.meshgrid(*[np.linspace(0, 1, n, dtype=np.float32) for n in SIZE], indexing="ij", sparse=True)
    data = rng.normal(300, 40, SIZE).astype(np.float32)
    for _ in range(40):
        cz, cy, cx = rng.random(3)
        radius = 0.03 + 0.08 * rng.random()
        data += 3000 * np.exp(-((z - cz) ** 2 + (y - cy) ** 2 + (x - cx) ** 2) / (2 * radius ** 2))
    return np.clip(data, 0, 65535).astype(np.uint16)


def leaf_path(block, depth):
    """The pyramid path of the finest block at block coordinates (x, y, z)."""
    path = 0
    for level in range(depth):
        bit = depth - 1 - level
        octant = ((block[0] >> bit) & 1) | (((block[1] >> bit) & 1) << 1) | (((block[2] >> bit) & 1) << 2)
        path = 8 * path + 1 + octant
    return path


def read_region(project, origin, size, depth, view):
    """The region (z, y, x from origin, size voxels each way) from the project's finest blocks:
    each block as numpy's view of the engine's buffer (or a copy), its overlap copied out."""
    block = project.GetBlockSize()
    edge = (block.x, block.y, block.z)
    out = np.empty((size, size, size), np.uint16)
    first = [origin[i] // edge[i] for i in range(3)]
    last = [(origin[i] + size - 1) // edge[i] for i in range(3)]
    for bz in range(first[2], last[2] + 1):
        for by in range(first[1], last[1] + 1):
            for bx in range(first[0], last[0] + 1):
                raster = project.GetBlockSynchronous(0, leaf_path((bx, by, bz), depth))
                voxels = np.asarray(raster)[..., 0] if view else q.GetRasterAsNumpyArray(raster, False)
                lo = [max(origin[i], b * edge[i]) for i, b in enumerate((bx, by, bz))]
                hi = [min(origin[i] + size, (b + 1) * edge[i]) for i, b in enumerate((bx, by, bz))]
                out[lo[2] - origin[2]:hi[2] - origin[2], lo[1] - origin[1]:hi[1] - origin[1],
                    lo[0] - origin[0]:hi[0] - origin[0]] = voxels[
                    lo[2] - bz * edge[2]:hi[2] - bz * edge[2], lo[1] - by * edge[1]:hi[1] - by * edge[1],
                    lo[0] - bx * edge[0]:hi[0] - bx * edge[0]]
    return out


def measure(runs, work, prepare=None):
    """(median, fastest, slowest) seconds of `work` over the runs, and its last result;
    `prepare` runs untimed before each."""
    times = []
    for _ in range(runs):
        if prepare:
            prepare()
        start = time.perf_counter()
        result = work()
        times.append(time.perf_counter() - start)
    times.sort()
    return (times[len(times) // 2], times[0], times[-1]), result


def compare(args, folder, stack, data, max_block_voxels):
    name = "bench%d" % (max_block_voxels or 0)
    project = q.CreateProject(q.path(folder), name)
    driver = q.ConversionDriver()
    if max_block_voxels:
        driver.SetMaxBlockVoxels(max_block_voxels)
    driver.SetInput(q.OpenTIFF(stack))
    driver.SetOutput(project)
    started = time.perf_counter()
    driver.Start()
    converted = time.perf_counter() - started
    if driver.HasFailed():
        raise SystemExit("conversion failed: " + driver.GetFailure())
    project.Close()
    project = q.OpenProject(q.path(os.path.join(folder, name)))
    block = project.GetBlockSize()
    depth = project.GetPyramidHeight()
    chunks = (block.z, block.y, block.x)
    plain = os.path.join(folder, name + ".h5")
    packed = os.path.join(folder, name + "_lzf.h5")
    with h5py.File(plain, "w") as f:
        f.create_dataset("data", data=data, chunks=chunks)
    with h5py.File(packed, "w") as f:
        f.create_dataset("data", data=data, chunks=chunks, compression="lzf")
    megabytes = REGION ** 3 * 2 / 1e6
    path = q.path(os.path.join(folder, name))
    print("Volume %d x %d x %d 16-bit voxels; project blocks %d x %d x %d (converted in %.2f s); region %d^3 "
          "(%.0f MB); median (fastest - slowest) of %d runs." % (SIZE[2], SIZE[1], SIZE[0], block.x, block.y,
                                                                 block.z, converted, REGION, megabytes, args.runs))
    for label, origin in [("on a block corner", (0, 0, 0)), ("across blocks", (64, 64, 0))]:
        x, y, z = origin
        expected = data[z:z + REGION, y:y + REGION, x:x + REGION]
        figures = {}

        def h5(path):
            with h5py.File(path, "r") as f:
                return f["data"][z:z + REGION, y:y + REGION, x:x + REGION]

        figures["h5py, same chunks"], got = measure(args.runs, lambda: h5(plain))
        assert np.array_equal(got, expected)
        figures["h5py, same chunks, LZF"], got = measure(args.runs, lambda: h5(packed))
        assert np.array_equal(got, expected)
        figures["tifffile, the region's planes"], got = measure(
            args.runs, lambda: tifffile.imread(stack, key=range(z, z + REGION))[:, y:y + REGION, x:x + REGION])
        assert np.array_equal(got, expected)
        # A project handle is closed before the next opens: two open handles of one project
        # share its blocks.
        project.Close()
        opened = {}

        def reopen():
            if "project" in opened:
                opened["project"].Close()
            opened["project"] = q.OpenProject(path)

        figures["pyqvistor, first region, views"], got = measure(
            args.runs, lambda: read_region(opened["project"], origin, REGION, depth, True), reopen)
        assert np.array_equal(got, expected), "the module's region differs from the source"
        opened["project"].Close()
        project = q.OpenProject(path)
        # Another region of the same blocks first, so that they are kept.
        other = (origin[0] + 8, origin[1] + 8, origin[2])
        read_region(project, other, REGION, depth, True)
        figures["pyqvistor, next region, views"], got = measure(
            args.runs, lambda: read_region(project, origin, REGION, depth, True))
        assert np.array_equal(got, expected), "the module's region differs from the source"
        figures["pyqvistor, next region, copies"], got = measure(
            args.runs, lambda: read_region(project, origin, REGION, depth, False))
        assert np.array_equal(got, expected)
        print("  Region %s:" % label)
        for what, (median, fastest, slowest) in figures.items():
            print("    %-34s %7.1f ms (%6.1f - %7.1f)  %6.0f MB/s" % (what, median * 1e3, fastest * 1e3,
                                                                      slowest * 1e3, megabytes / median))
        for ours in ("pyqvistor, first region, views", "pyqvistor, next region, views"):
            print("    %s: %.2fx h5py's time, %.2fx tifffile's" % (
                ours, figures[ours][0] / figures["h5py, same chunks"][0],
                figures[ours][0] / figures["tifffile, the region's planes"][0]))
    project.Close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="pyqvistor-bench-")
    try:
        data = volume()
        stack = os.path.join(folder, "stack.tif")
        tifffile.imwrite(stack, data)
        (whole_tiff, _, _), from_tiff = measure(args.runs, lambda: tifffile.imread(stack))
        assert np.array_equal(from_tiff, data)
        print("tifffile, whole stack (%.0f MB): %7.1f ms  %7.0f MB/s" % (data.nbytes / 1e6, whole_tiff * 1e3,
                                                                       data.nbytes / 1e6 / whole_tiff))
        for blocks in (None, 128 ** 3):
            compare(args, folder, stack, data, blocks)
        load = os.getloadavg()
        print("conditions: load %.2f %.2f %.2f (1, 5, 15 min) on %d cores; %d runs per figure"
              % (load[0], load[1], load[2], os.cpu_count(), args.runs))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
