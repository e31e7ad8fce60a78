#!/usr/bin/env python3
"""Prints where a run of scripts/test.sh spent its time, from the files it leaves in the build
folder: the phase table (ci-phases.txt), the build's steps by part of the tree (.ninja_log),
the ten slowest compile units and the ten slowest tests (ci-tests*.xml), and last the tests
that failed with the end of their output: a CI log keeps only its last lines.

    scripts/ci-times.py [BUILD_FOLDER]

Wall times on a shared machine swing with its load; the CPU column of the phase table and
the summed step times are the figures to compare between runs.
"""
import os
import sys
import xml.etree.ElementTree as ElementTree

k_slowest = 10
k_failedLines = 12


def ReadPhases(path):
    """Lines "NAME WALL USER SYSTEM" (seconds), in the order the phases ran."""
    phases = []
    if not os.path.exists(path):
        return phases
    with open(path, encoding="utf-8") as file:
        for line in file:
            fields = line.split()
            if len(fields) != 4:
                continue
            try:
                wall, user, system = (float(value) for value in fields[1:])
            except ValueError:
                continue
            phases.append((fields[0], wall, user + system))
    return phases


def ReadNinjaLog(path):
    """Seconds per output of the latest run of each step (ninja appends a line per step run)."""
    steps = {}
    if not os.path.exists(path):
        return steps
    with open(path, encoding="utf-8", errors="replace") as file:
        for line in file:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                continue
            try:
                start, end = int(fields[0]), int(fields[1])
            except ValueError:
                continue
            steps[fields[3]] = (end - start) / 1000.0
    return steps


def IsCompile(output):
    return output.endswith((".o", ".gch", ".pch"))


def PartOf(output):
    """The top folder of the tree a step belongs to: sources, tests, bench, fuzz, apps."""
    first = output.split("/", 1)[0]
    return first if "/" in output else "(top)"


def ReadTests(paths):
    tests = []
    for path in paths:
        if not os.path.exists(path):
            continue
        try:
            root = ElementTree.parse(path).getroot()
        except ElementTree.ParseError as error:
            print(f"{path}: unreadable ({error})", file=sys.stderr)
            continue
        for case in root.iter("testcase"):
            try:
                seconds = float(case.get("time", "0"))
            except ValueError:
                seconds = 0.0
            output = case.findtext("system-out") or ""
            tests.append((seconds, case.get("name", "?"), case.get("status", "?"), output))
    return tests


def Minutes(seconds):
    return f"{int(seconds // 60)}:{seconds % 60:04.1f}"


def Report(build):
    lines = []
    phases = ReadPhases(os.path.join(build, "ci-phases.txt"))
    if phases:
        lines.append("Phases of scripts/test.sh (wall m:ss, CPU seconds):")
        for name, wall, cpu in phases:
            lines.append(f"  {name:<12} {Minutes(wall):>8} {cpu:>9.0f}")
        lines.append(f"  {'total':<12} {Minutes(sum(p[1] for p in phases)):>8} "
                     f"{sum(p[2] for p in phases):>9.0f}")

    steps = ReadNinjaLog(os.path.join(build, ".ninja_log"))
    if steps:
        parts = {}
        for output, seconds in steps.items():
            key = (PartOf(output), "compile" if IsCompile(output) else "other")
            count, total = parts.get(key, (0, 0.0))
            parts[key] = (count + 1, total + seconds)
        lines.append("Build steps by part (count, summed seconds):")
        for (part, kind), (count, total) in sorted(parts.items(), key=lambda item: -item[1][1]):
            lines.append(f"  {part + ' ' + kind:<20} {count:>5} {total:>9.0f}")
        lines.append(f"  {'all':<20} {len(steps):>5} {sum(steps.values()):>9.0f}")
        compiles = sorted(((s, o) for o, s in steps.items() if IsCompile(o)), reverse=True)
        lines.append(f"The {k_slowest} slowest compile units (seconds):")
        for seconds, output in compiles[:k_slowest]:
            lines.append(f"  {seconds:>7.1f}  {output}")

    tests = ReadTests([os.path.join(build, name) for name in ("ci-tests.xml", "ci-gl-tests.xml")])
    if tests:
        tests.sort(reverse=True)
        lines.append(f"The {k_slowest} slowest of {len(tests)} tests (seconds):")
        for seconds, name, status, _ in tests[:k_slowest]:
            mark = "" if status == "run" else f"  ({status})"
            lines.append(f"  {seconds:>7.1f}  {name}{mark}")
        failed = [test for test in tests if test[2] not in ("run", "notrun", "disabled")]
        if failed:
            lines.append(f"{len(failed)} tests failed:")
            for seconds, name, status, output in failed:
                lines.append(f"  {name} ({status}, {seconds:.1f} s); the end of its output:")
                lines.extend("    " + line for line in output.rstrip().splitlines()[-k_failedLines:])
    return lines


def main(argv):
    build = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
    lines = Report(build)
    if not lines:
        print(f"No timings found in {build}", file=sys.stderr)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
