#!/usr/bin/env python3
"""Each library's include folder, tried on small generated projects built with the engine's own
qv_library: a library finds the headers of what it declares (a nested library's included),
while a header of an undeclared library, or of a nested library that its parent's folder holds
but does not declare, fails to compile; with QVISTOR_STRICT_INCLUDES=OFF the undeclared include
compiles as before; a removed header leaves no link behind; __FILE__ in a header names it under
sources/."""
import os
import subprocess
import sys
import tempfile

REPO = sys.argv[1]
GENERATOR = ["-G", "Ninja"] if subprocess.run(["which", "ninja"], capture_output=True).returncode == 0 else []

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(fixture CXX)
set(CMAKE_CXX_STANDARD 20)
include({repo}/cmake/Qvistor.cmake)
{libraries}
add_executable(probe probe.cpp)
target_link_libraries(probe PRIVATE high)
"""

LOW_H = '#pragma once\ninline const char* LowFile() { return __FILE__; }\n'
BASE = {
    "sources/low/low.h": LOW_H,
    "sources/low/low.cpp": '#include "low/low.h"\nint Low() { return 1; }\n',
    "sources/high/high.h": '#pragma once\n#include "low/low.h"\nint High();\n',
    "sources/high/high.cpp": '#include "high/high.h"\nint High() { return 2; }\n',
    "sources/high/inner/inner.h": '#pragma once\nint Inner();\n',
    "sources/high/inner/inner.cpp": '#include "high/inner/inner.h"\n#include "low/low.h"\nint Inner() { return 3; }\n',
    "probe.cpp": '#include "high/high.h"\n#include <cstdio>\nint main() { std::puts(LowFile()); }\n',
}
LIBRARIES = {
    "low": "qv_library(low LAYER platform)",
    "high": "qv_library(high LAYER voxels DEPENDS low)",
    "inner": "qv_library(inner LAYER voxels DEPENDS low)",
}


def write(root, files, libraries):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)
    subdirs = []
    for name, call in libraries.items():
        folder = {"inner": "sources/high/inner"}.get(name, f"sources/{name}")
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        with open(os.path.join(root, folder, "CMakeLists.txt"), "w") as f:
            f.write(call + "\n")
        subdirs.append(f"add_subdirectory({folder})")
    with open(os.path.join(root, "CMakeLists.txt"), "w") as f:
        f.write(PROJECT.format(repo=REPO, libraries="\n".join(subdirs)))


def configure(root, *options):
    return subprocess.run(["cmake", "-S", root, "-B", os.path.join(root, "build"), *GENERATOR, *options],
                          capture_output=True, text=True)


def build(root, files, libraries, *options):
    """(configured, built, output) of a fresh project."""
    write(root, files, libraries)
    done = configure(root, *options)
    if done.returncode != 0:
        return False, False, done.stdout + done.stderr
    done = subprocess.run(["cmake", "--build", os.path.join(root, "build")], capture_output=True, text=True)
    return True, done.returncode == 0, done.stdout + done.stderr


def changed(base, **more):
    result = dict(base)
    result.update(more)
    return result


def main():
    stray_files = changed(BASE, **{"sources/stray/stray.cpp": '#include "low/low.h"\nint Stray() { return 4; }\n'})
    # high declares low only, so inner's header is not in its reach though inner lives in its folder.
    nested_files = changed(BASE, **{"sources/high/high.cpp": '#include "high/high.h"\n#include "high/inner/inner.h"\n'
                                                             'int High() { return Inner(); }\n'})
    declared_nested = changed(LIBRARIES, high="qv_library(high LAYER voxels DEPENDS low inner)")
    # (name, files, libraries, options, builds, header the compiler misses)
    cases = [
        ("declared libraries", BASE, LIBRARIES, [], True, None),
        ("declared nested library", nested_files, declared_nested, [], True, None),
        ("undeclared library", stray_files, changed(LIBRARIES, stray="qv_library(stray LAYER voxels)"), [],
         False, "low/low.h"),
        ("nested library its parent does not declare", nested_files, LIBRARIES, [], False, "high/inner/inner.h"),
        ("undeclared library, strict includes off", stray_files,
         changed(LIBRARIES, stray="qv_library(stray LAYER voxels)"), ["-DQVISTOR_STRICT_INCLUDES=OFF"], True, None),
    ]
    failures = []
    for name, files, libraries, options, builds, missing in cases:
        with tempfile.TemporaryDirectory() as root:
            configured, built, output = build(root, files, libraries, *options)
            if not configured:
                failures.append(f"{name}: configure failed:\n{output}")
            elif built != builds:
                failures.append(f"{name}: {'built' if built else 'failed'}, expected the opposite:\n{output}")
            elif missing and f"{missing}: No such file" not in output:
                failures.append(f"{name}: the error does not name {missing}:\n{output}")
            elif name == "declared libraries":
                probe = subprocess.run([os.path.join(root, "build", "probe")], capture_output=True, text=True)
                if probe.stdout.strip() != "sources/low/low.h":
                    failures.append(f"{name}: __FILE__ in a header is {probe.stdout.strip()!r}, not sources/low/low.h")
                # A header taken away takes its link with it at the next configure.
                link = os.path.join(root, "build", "include", "low", "low", "low.h")
                if not os.path.islink(link):
                    failures.append(f"{name}: no link {link}")
                os.remove(os.path.join(root, "sources", "low", "low.h"))
                configure(root)
                if os.path.lexists(link):
                    failures.append(f"{name}: the link of a removed header stays")
            print(f"{name}: {'ok' if not failures or not failures[-1].startswith(name) else 'FAILED'}")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
