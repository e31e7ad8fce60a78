#!/usr/bin/env python3
"""The region tool's frames against the counting tool's on the same dense project, in the same
run: `qvistor view --controllers` replays one scripted headset user who takes the tool from the
toolbar, turns to the volume and works with it (the region tool draws a box, drags its far
corner, locks it and paints; the counting tool places points and erases one), the two scripts
alternating, each run on a fresh copy of the project.

    QVISTOR_HOME=/tmp/bench xvfb-run -a python3 bench/toolframes_bench.py BUILD_DIR [--side N] [--runs N]

Run from anywhere; the engine runs in BUILD_DIR (its data.kz). The project is made once by
qvistor create-project from a series of qvistor generate-sample (16-bit blobs over noise, N^3
voxels, 96 by default). Each replay prints its frames' update and draw times (--frame-times);
the figure of a run is the median over the frames after the user has turned to the volume.
Printed: both tools' medians over the runs with the fastest and slowest run, the ratio of each
alternating pair, the volume's draws of each replay and the machine's load. The goal: the region
tool's frame within 1.5 times the counting tool's. A replay whose tool did not act (no box
locked, no stroke, no point) fails the bench."""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "apps"))
from roihand import RoiHand, pose  # noqa: E402

STEP = 0.02  # seconds of the script a frame


def script(work, tool, actions):
    """The controller script: TOOL taken from the toolbar (menuaim.py aims at its button), then
    ACTIONS(hand) after the head has turned to the volume. Returns the path and the script time
    from which frames are counted."""
    path = os.path.join(work, tool + ".txt")
    subprocess.run([sys.executable, os.path.join(here, "..", "tests", "apps", "menuaim.py"),
                    os.path.join(work, "placed.log"), path, f"click,right,1,{tool}", "wait,0.3"], check=True)
    start = float([l for l in open(path).read().splitlines() if l.strip()][-1].split()[0])
    hand = RoiHand(start)
    actions(hand)
    hand.step(pose(0.0, 0.0, -1.0), 0.3)
    with open(path, "a") as out:
        out.write("\n" + hand.script() + "\n")
    return path, start + 0.2


def region(hand):
    hand.box()
    # The far corner taken and dragged 10 cm along x.
    hand.step(pose(0.2, 0.15, -1.4))
    hand.step("press trigger")
    for i in range(1, 6):
        hand.step(pose(0.2 + 0.02 * i, 0.15, -1.4))
    hand.step("release trigger", 0.3)
    hand.radial_right()  # "Save ROI" locks the box
    hand.step(pose(0.0, 0.1, -1.2))
    hand.step("press trigger")
    for i in range(12):
        hand.step(pose(-0.06 + 0.01 * i, 0.1, -1.2))
    hand.step("release trigger", 0.3)


def counting(hand):
    for i in range(8):
        hand.step(pose(-0.2 + 0.05 * i, 0.05, -1.2))
        hand.step("press trigger")
        hand.step("release trigger", 0.2)
    # The eraser: the grip held while the trigger is pulled at the last point.
    hand.step("press grip")
    hand.step("press trigger")
    hand.step("release trigger", 0.3)
    hand.step("release grip", 0.5)


def replay(qvistor, build, project, path, start, log):
    env = dict(os.environ, QVISTOR_CONTROLLER_STEP=str(STEP))
    done = subprocess.run([qvistor, "view", project, "--menu", "help", "--controllers", path, "--frame-times"],
                          cwd=build, env=env, capture_output=True, text=True)
    open(log, "w").write(done.stdout + done.stderr)
    if done.returncode != 0:
        sys.exit(f"FAILED: the replay of {path} ended with {done.returncode}: {done.stderr[-500:]}")
    line = next((l for l in done.stdout.splitlines() if l.startswith("Frame milliseconds")), None)
    if line is None:
        sys.exit(f"FAILED: no frame times in {log}")
    step = float(re.search(r"every ([0-9.]+) s", line).group(1))
    times = [float(v) for v in line.split(":", 1)[1].split()]
    measured = [t for i, t in enumerate(times) if i * step >= start]
    draws = next((l for l in done.stdout.splitlines() if l.startswith("Volume draws: ")), "Volume draws: ?")
    return statistics.median(measured), len(measured), draws, done.stdout


def check(name, output):
    if name == "RoiTool":
        box = next((l for l in output.splitlines() if l.startswith("Region box: ")), "")
        strokes = re.search(r"^Region strokes: (\d+)", output, re.M)
        if ", locked," not in box or not strokes or int(strokes.group(1)) == 0:
            sys.exit(f"FAILED: the region tool did not lock a box and paint ({box!r}, {strokes and strokes.group(0)!r})")
    elif not re.search(r"^Counting point: ", output, re.M):
        sys.exit("FAILED: the counting tool placed no point")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--side", type=int, default=96)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    if not os.environ.get("QVISTOR_HOME"):
        sys.exit("QVISTOR_HOME must name a folder of its own")
    build = os.path.abspath(args.build)
    qvistor = os.path.join(build, "apps", "qvistor")
    work = tempfile.mkdtemp(prefix="toolframes_bench_")
    try:
        n = str(args.side)
        subprocess.run([qvistor, "generate-sample", os.path.join(work, "series"), n, n, n], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run([qvistor, "create-project", os.path.join(work, "series", "sample_0000.tif"), work, "dense", "",
                        "1,1,1"], check=True, stdout=subprocess.DEVNULL)
        pristine = os.path.join(work, "dense")
        project = os.path.join(work, "run")
        # Where the menus stand, for aiming at the toolbar.
        still = os.path.join(work, "still.txt")
        open(still, "w").write("0 right pose 0.2 1.2 -0.3 0 0 -1\n")
        with open(os.path.join(work, "placed.log"), "w") as placed:
            subprocess.run([qvistor, "view", pristine, "--menu", "help", "--controllers", still], cwd=build,
                           stdout=placed, stderr=subprocess.STDOUT, check=True)
        tools = {"RoiTool": script(work, "RoiTool", region), "CountingTool": script(work, "CountingTool", counting)}
        size = os.environ.get("QVISTOR_WINDOW_SIZE", "the default")
        print(f"project: {n}^3 16-bit voxels; window {size}; a frame every {STEP} s of the script; {args.runs} runs "
              "each, alternating, each on a fresh copy of the project")
        print(f"load: {os.getloadavg()[0]:.2f} {os.getloadavg()[1]:.2f} {os.getloadavg()[2]:.2f} on {os.cpu_count()} cores")
        medians = {name: [] for name in tools}
        for run in range(args.runs):
            for name, (path, start) in tools.items():
                shutil.rmtree(project, ignore_errors=True)
                shutil.copytree(pristine, project)
                log = os.path.join(work, f"{name}-{run}.log")
                median, count, draws, output = replay(qvistor, build, project, path, start, log)
                check(name, output)
                medians[name].append(median)
                print(f"  run {run + 1} {name:12s} median frame {median:8.1f} ms over {count} frames; {draws}")
        for name, values in medians.items():
            print(f"{name:12s} frame: median {statistics.median(values):8.1f} ms (fastest run {min(values):.1f}, "
                  f"slowest {max(values):.1f})")
        ratios = [r / c for r, c in zip(medians["RoiTool"], medians["CountingTool"])]
        print(f"region / counting frame: median {statistics.median(ratios):.2f} (pairs {min(ratios):.2f} .. "
              f"{max(ratios):.2f}); goal at most 1.5")
        print(f"load after: {os.getloadavg()[0]:.2f}")
    finally:
        if os.environ.get("KEEP"):
            print("kept", work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
