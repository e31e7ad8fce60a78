#!/usr/bin/env python3
"""A project drawn to a PNG through the C exports (qvistor-chost render, as a C# host draws
one) against the same project drawn by the running program's own command (qvistor
render-project --camera engine: the same view, the engine's camera as the project opened), in
the same run, alternating, same project, size and render.

    QVISTOR_HOME=/tmp/bench xvfb-run -a python3 bench/chostrender_bench.py BUILD_DIR [--side N] [--size WxH] [--runs N]

Both run from the build folder (its data.kz). The project is made once by qvistor
create-project from a series of qvistor generate-sample (16-bit, N^3 voxels, 256 by
default). Figures per tool: wall time of the whole process (start-up, opening, streaming
every block, the picture, writing it) and its processor time (every thread, the software
renderer's too; steadier on a busy machine), medians with the fastest and slowest run, and
the machine's load; then the pictures' mean difference, so that both drew the same view."""
import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "apps"))


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(command, cwd):
    """Wall time and processor time (user and system, every thread) of one run."""
    cpu = children_cpu()
    start = time.perf_counter()
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{command[0]} failed ({done.returncode}): {done.stderr}")
    return wall, children_cpu() - cpu


def summary(values):
    return f"median {statistics.median(values):7.3f} s (fastest {min(values):.3f}, slowest {max(values):.3f})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--side", type=int, default=256)
    parser.add_argument("--size", default="800x600")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--render", default="Maximum Intensity")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    qvistor = os.path.join(build, "apps", "qvistor")
    chost = os.path.join(build, "apps", "qvistor-chost")
    work = tempfile.mkdtemp(prefix="chostrender_bench_")
    try:
        n = str(args.side)
        subprocess.run([qvistor, "generate-sample", os.path.join(work, "series"), n, n, n], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run([qvistor, "create-project", os.path.join(work, "series", "sample_0000.tif"), work, "p"],
                       check=True, stdout=subprocess.DEVNULL)
        project = os.path.join(work, "p")
        # One run writes the user's settings; then both draw the volume over black without
        # multisampling (render-project always does): no sky, no scale bar, no MSAA.
        run([chost, "render", project, os.path.join(work, "first.png"), "--size", "64x48"], build)
        config = os.path.join(os.environ["QVISTOR_HOME"], "LocalAppData", "Qvistor", "config.xml")
        text = open(config).read().replace('<bool name="scaleBar" value="True" />', '<bool name="scaleBar" value="False" />')
        text = text.replace('<bool name="useMSAA" value="True" />', '<bool name="useMSAA" value="False" />')
        text = re.sub(r'<int name="skyboxID" value="[0-9-]*" />', '<int name="skyboxID" value="-1" />', text)
        open(config, "w").write(text)
        print(f"project: {n}^3 16-bit voxels, picture {args.size}, render \"{args.render}\", {args.runs} runs each, alternating")
        print(f"load: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f} on {os.cpu_count()} cores")
        tools = {
            "qvistor-chost render": lambda out: [chost, "render", project, out, "--size", args.size, "--render", args.render],
            "qvistor render-project": lambda out: [qvistor, "render-project", project, out, "--size", args.size,
                                                   "--render", args.render, "--camera", "engine"],
        }
        results = {name: [] for name in tools}
        cpus = {name: [] for name in tools}
        for _ in range(args.runs):
            for name, command in tools.items():
                wall, cpu = run(command(os.path.join(work, name.split()[-1] + ".png")), build)
                results[name].append(wall)
                cpus[name].append(cpu)
        for name, walls in results.items():
            print(f"{name:24s} wall {summary(walls)}")
            print(f"{'':24s} cpu  {summary(cpus[name])}")
        ours, theirs = (statistics.median(results[name]) for name in tools)
        print(f"wall time, exports / render-project: {ours / theirs:.3f}")
        ours, theirs = (statistics.median(cpus[name]) for name in tools)
        print(f"processor time, exports / render-project: {ours / theirs:.3f}")
        try:
            from blobmip import grey
            a, b = grey(os.path.join(work, "render.png")), grey(os.path.join(work, "render-project.png"))
            print(f"pictures' mean difference (0 to 1): {abs(a - b).mean():.4f}")
        except ImportError as missing:
            print(f"pictures not compared ({missing})")
        print(f"load after: {os.getloadavg()[0]:.2f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
