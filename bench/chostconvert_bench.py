#!/usr/bin/env python3
"""A TIFF series made into a project through the C exports (qvistor-chost convert, as a C#
host converts one) against the same series made into a project by the running program's own
command (qvistor create-project), in the same run, alternating, on the same files.

    QVISTOR_HOME=/tmp/bench python3 bench/chostconvert_bench.py BUILD_DIR [--size X Y Z] [--runs N] [--work DIR]

The series is written by qvistor generate-sample (16-bit planes; 1024 x 1024 x 512 by default,
1 GiB of voxels). Each run makes a fresh project and removes it afterwards. Figures per tool:
wall time and peak resident memory of the process (from wait4), median with the fastest and
slowest run. qvistor-chost convert runs with --no-check (its read-back of every leaf is a test,
not part of making the project); create-project also syncs the new project's files to the disk
before it answers, which the exports leave to the host. The voxels of the two projects are
compared once, block for block (qvistor-chost compare), so that both did the same work."""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"{command[0]} failed ({process.returncode}): {process.stderr.read().decode(errors='replace')}")
    return wall, usage.ru_maxrss / 1024.0  # MiB


def summary(values, unit):
    return f"median {statistics.median(values):8.2f} {unit} (fastest {min(values):.2f}, slowest {max(values):.2f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--size", type=int, nargs=3, default=[1024, 1024, 512])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    qvistor = os.path.join(args.build, "apps", "qvistor")
    chost = os.path.join(args.build, "apps", "qvistor-chost")
    work = tempfile.mkdtemp(prefix="chostconvert_bench_", dir=args.work)
    try:
        series = os.path.join(work, "series")
        x, y, z = args.size
        subprocess.run([qvistor, "generate-sample", series, str(x), str(y), str(z)], check=True, stdout=subprocess.DEVNULL)
        reference = os.path.join(series, "sample_0000.tif")
        gib = x * y * z * 2 / 2**30
        print(f"series: {x} x {y} x {z} 16-bit voxels ({gib:.2f} GiB), {args.runs} runs each, alternating")
        print(f"load: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f} on {os.cpu_count()} cores")
        tools = {
            "qvistor-chost convert": lambda out: [chost, "convert", reference, out, "p", "--no-check"],
            "qvistor create-project": lambda out: [qvistor, "create-project", reference, out, "p"],
        }
        results = {name: ([], []) for name in tools}
        for i in range(args.runs):
            for name, command in tools.items():
                out = os.path.join(work, "out")
                wall, rss = run(command(out))
                results[name][0].append(wall)
                results[name][1].append(rss)
                if i == 0:
                    os.rename(os.path.join(out, "p"), os.path.join(work, name.split()[-1]))
                shutil.rmtree(out, ignore_errors=True)
        compare = subprocess.run([chost, "compare", os.path.join(work, "convert", "p.qvg"),
                                  os.path.join(work, "create-project", "p.qvg")], capture_output=True, text=True)
        print(f"same voxels: {compare.stdout.strip().splitlines()[-1] if compare.stdout else compare.stderr.strip()}")
        for name, (walls, rss) in results.items():
            print(f"{name:24s} wall {summary(walls, 's')}   peak RSS {summary(rss, 'MiB')}")
        ours, theirs = (statistics.median(results[n][0]) for n in tools)
        print(f"wall time, exports / create-project: {ours / theirs:.3f}")
        print(f"load after: {os.getloadavg()[0]:.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
