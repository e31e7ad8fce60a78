#!/usr/bin/env python3
"""The timing report of scripts/test.sh on a generated build folder: the phase table sums the
phases, a step built twice counts once (its latest run), the slowest compile units and tests
come first and links are no compile units; a folder without timings is an error."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

PHASES = "install 1.5 0.5 0.5\nconfigure 10.0 6.0 1.0\nbuild 600.0 1100.0 80.0\nnot a line\n"
# ninja's log: start and end in milliseconds, mtime, output, hash.
NINJA_LOG = "".join(f"{start}\t{end}\t0\t{output}\tabc\n" for start, end, output in [
    (0, 9000, "sources/kz/CMakeFiles/kz.dir/a.cpp.o"),
    (0, 4000, "tests/kz/CMakeFiles/kz_tests.dir/a_test.cpp.o"),
    (0, 30000, "sources/libqvistor.so"),
    (0, 2000, "sources/kz/CMakeFiles/kz.dir/b.cpp.o"),
    (0, 70000, "tests/kz/CMakeFiles/kz_tests.dir/a_test.cpp.o"),
])
TESTS = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="2">
  <testcase name="Fast.One" classname="Fast.One" time="0.5" status="run"/>
  <testcase name="Slow.Two" classname="Slow.Two" time="42.34" status="fail"/>
</testsuite>
"""
GL_TESTS = '<testsuite><testcase name="Gl.Draw" time="3.0" status="run"/></testsuite>'


def Report(files):
    with tempfile.TemporaryDirectory() as build:
        for name, text in files.items():
            with open(os.path.join(build, name), "w") as file:
                file.write("# ninja log v5\n" + text if name == ".ninja_log" else text)
        done = subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True)
        return done.returncode, done.stdout, done.stderr


failures = []


def Check(condition, what, output):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}\n{output}")


status, out, err = Report({"ci-phases.txt": PHASES, ".ninja_log": NINJA_LOG,
                           "ci-tests.xml": TESTS, "ci-gl-tests.xml": GL_TESTS})
lines = out.splitlines()
Check(status == 0, "a full folder reports", err)
Check(any(line.split()[:3] == ["build", "10:00.0", "1180"] for line in lines),
      "the build phase shows its wall m:ss and CPU seconds", out)
Check(any(line.split()[:3] == ["total", "10:11.5", "1188"] for line in lines),
      "the total sums the phases", out)
Check(not any(line.split()[:1] == ["not"] for line in lines), "a malformed phase line is skipped", out)
slowest = lines[lines.index("The 10 slowest compile units (seconds):") + 1:]
Check(slowest[0].split() == ["70.0", "tests/kz/CMakeFiles/kz_tests.dir/a_test.cpp.o"],
      "a unit built twice counts with its latest time, and the slowest comes first", out)
Check(not any("libqvistor.so" in line for line in slowest[:3]), "a link is no compile unit", out)
Check(any(line.split() == ["tests", "compile", "1", "70"] for line in lines),
      "steps are summed by part and kind", out)
Check(any(line.split() == ["sources", "other", "1", "30"] for line in lines), "links count apart", out)
tests = lines[lines.index("The 10 slowest of 3 tests (seconds):") + 1:]
Check(tests[0].split() == ["42.3", "Slow.Two", "(fail)"],
      "the slowest test comes first with its failure noted", out)
Check(tests[1].split() == ["3.0", "Gl.Draw"], "the gl phase's tests are counted too", out)

status, out, err = Report({})
Check(status != 0 and "No timings" in err, "a folder without timings is an error", out + err)

status, out, err = Report({"ci-tests.xml": "<testsuite><testcase"})
Check(status != 0 and "unreadable" in err, "a broken test report is named, not a crash", out + err)

sys.exit(1 if failures else 0)
