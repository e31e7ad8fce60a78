#!/usr/bin/env python3
"""The layering check on what a build did, tried on small generated projects built with the
engine's qv_library and qv_check_layering: a clean project builds; each upward edge that
compiles but hides from the sources' text fails the build with a line naming the file, the
edge and the layers, and leaves no stamp and no program linked after the check. Two of each kind: an include in a file the sources'
scan would not read, an include by a compile flag, a link through an INTERFACE or ALIAS target,
a function or variable declared inside a function body, an include spelled so that a line's
pattern misses it, and a copied class definition. Each project starts in a fresh build folder,
as CI's does."""
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

REPO, HOME = sys.argv[1], sys.argv[2]

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(fixture CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include({repo}/cmake/Qvistor.cmake)
add_subdirectory(sources/low)
add_subdirectory(sources/high)
{more}
qv_check_layering(${{CMAKE_SOURCE_DIR}}/sources)
# As the engine is: one shared library of both libraries whole, and a program that links it
# once the check passed.
file(WRITE ${{CMAKE_BINARY_DIR}}/empty.cpp "")
add_library(engine SHARED ${{CMAKE_BINARY_DIR}}/empty.cpp)
target_link_options(engine PRIVATE "LINKER:--whole-archive" $<TARGET_FILE:low> $<TARGET_FILE:high>
                    "LINKER:--no-whole-archive")
add_dependencies(engine low high)
set_target_properties(engine PROPERTIES VERSION 0.1.0 SOVERSION 0)
file(WRITE ${{CMAKE_BINARY_DIR}}/probe.cpp "int main() {{ return 0; }}\n")
add_executable(probe ${{CMAKE_BINARY_DIR}}/probe.cpp)
target_link_libraries(probe PRIVATE engine low)
qv_after_layering_check(probe)
"""

# The line of the project's CMakeLists.txt where a case's CMake lines start.
MORE_AT = PROJECT[:PROJECT.index("{more}")].count("\n") + 1

# low (layer platform) below high (layer voxels); high uses low's class and inline code, which
# is no edge upward.
BASE = {
    "sources/low/CMakeLists.txt": "qv_library(low LAYER platform)\n",
    "sources/low/low.h": "#pragma once\nstruct Thing {\n    int Get() const { return 1; }\n};\nint LowValue();\n",
    "sources/low/low.cpp": '#include "low/low.h"\nint LowValue() { return Thing().Get(); }\n',
    "sources/high/CMakeLists.txt": "qv_library(high LAYER voxels DEPENDS low)\n",
    "sources/high/high.h": '#pragma once\n#include "low/low.h"\nclass Owner {\npublic:\n    virtual ~Owner();\n'
                           "    int Count() const;\n    int Twice(int value) const { return 2 * value; }\n};\n"
                           "int HighCount();\nextern int g_highCounter;\n",
    "sources/high/high.cpp": '#include "high/high.h"\nOwner::~Owner() = default;\n'
                             "int Owner::Count() const { return Thing().Get(); }\n"
                             "int HighCount() { return LowValue() + Owner().Twice(1); }\nint g_highCounter = 3;\n",
}
LOW_CPP = BASE["sources/low/low.cpp"]


def low_cpp(more):
    return {"sources/low/low.cpp": LOW_CPP + more}


HIGHER = "of high (layer voxels), a higher layer than low (layer platform)"
# (name, files changed, CMake lines added, configure options, expected text: empty for a pass)
CASES = [
    ("clean project", {}, "", [], ""),
    # Files the scan of the sources' own .h and .cpp files would not read.
    ("include inside an .inl", {**low_cpp('#include "lowdetail.inl"\n'),
                                "sources/low/lowdetail.inl": '#include "../high/high.h"\n'},
     "", [], f"low/lowdetail.inl:1: includes high/high.h {HIGHER}"),
    ("include inside a header the build generates",
     {**low_cpp('#include "lowgenerated.h"\n'),
      "sources/low/CMakeLists.txt": BASE["sources/low/CMakeLists.txt"] +
      'file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/generated/lowgenerated.h "#include \\"${PROJECT_SOURCE_DIR}/sources/high/high.h\\"\\n")\n'
      "target_include_directories(low PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/generated)\n"},
     "", [], f"/build/sources/low/generated/lowgenerated.h:1: includes high/high.h {HIGHER}"),
    # Includes no source file spells.
    ("-include in a target's compile options", {},
     "target_compile_options(low PRIVATE -include ${CMAKE_SOURCE_DIR}/sources/high/high.h)", [],
     f"CMakeLists.txt:{MORE_AT}: includes high/high.h {HIGHER} through the compile flag -include high/high.h"),
    ("-include in a source file's compile options", {},
     "set_source_files_properties(sources/low/low.cpp DIRECTORY sources/low PROPERTIES\n"
     "  COMPILE_OPTIONS \"-include;${CMAKE_SOURCE_DIR}/sources/high/high.h\")", [],
     f"CMakeLists.txt: includes high/high.h {HIGHER} through the compile flag -include high/high.h"),
    # Links CMake resolves through other targets.
    ("link through an INTERFACE target", {},
     "add_library(bridge INTERFACE)\ntarget_link_libraries(bridge INTERFACE high)\n"
     "target_link_libraries(low PRIVATE bridge)", [],
     f"CMakeLists.txt:{MORE_AT + 2}: low (layer platform) links high (layer voxels), a higher layer (CMake's link graph)"),
    ("link through an ALIAS target", {},
     "add_library(fixture::high ALIAS high)\ntarget_link_libraries(low PUBLIC fixture::high)", [],
     f"CMakeLists.txt:{MORE_AT + 1}: low (layer platform) links high (layer voxels), a higher layer"),
    # Declarations inside a function body: no include, no declaration at namespace scope.
    ("function declared inside a function", low_cpp("int LowUsesHigh() {\n    int HighCount();\n"
                                                    "    return HighCount();\n}\n"),
     "", [], f"low/low.cpp:4: refers to HighCount(), which high (layer voxels) defines, a higher layer than low"),
    ("variable declared extern inside a function, behind a macro",
     low_cpp("#define LOW_EXTERN extern\nint LowReadsHigh() {\n    LOW_EXTERN int g_highCounter;\n"
             "    return g_highCounter;\n}\n"),
     "", [], "low/low.cpp:5: refers to g_highCounter, which high (layer voxels) defines, a higher layer than low"),
    # Spellings of #include that the preprocessor reads as one; with every header in reach
    # (QVISTOR_STRICT_INCLUDES=OFF) only the check stands in their way.
    ("#include with a comment inside", low_cpp('#/**/include "high/high.h"\n'), "",
     ["-DQVISTOR_STRICT_INCLUDES=OFF"], f"low/low.cpp:3: includes high/high.h {HIGHER}"),
    ("#include across a line continuation", low_cpp('# \\\ninclude \\\n"high/high.h"\n'), "",
     ["-DQVISTOR_STRICT_INCLUDES=OFF"], f"low/low.cpp:3: includes high/high.h {HIGHER}"),
    # Beside the layers: a library of low's own layer that low neither names nor reaches.
    ("include of a library out of reach", {**low_cpp('#/**/include "side/side.h"\n'),
                                           "sources/side/CMakeLists.txt": "qv_library(side LAYER platform)\n",
                                           "sources/side/side.h": "#pragma once\nint Side();\n",
                                           "sources/side/side.cpp": '#include "side/side.h"\nint Side() { return 4; }\n'},
     "add_subdirectory(sources/side)", ["-DQVISTOR_STRICT_INCLUDES=OFF"],
     "low/low.cpp:3: includes side/side.h of side, which low does not declare (nor anything it declares)"),
    # A class of high copied into low instead of included: its members and virtual table are
    # high's, whether the copy is plain or hidden behind a macro.
    ("copied class", low_cpp("class Owner {\npublic:\n    virtual ~Owner();\n    int Count() const;\n};\n"
                             "int LowCounts(const Owner& owner) { return owner.Count(); }\n"),
     "", [], "low/low.cpp:6: refers to Owner::Count() const, which high (layer voxels) defines, a higher layer than low"),
    ("copied class behind a macro", low_cpp("#define LOW_KEY class\nLOW_KEY Owner {\npublic:\n"
                                            "    virtual ~Owner();\n    int Count() const;\n};\n"
                                            "Owner* LowMakes() { return new Owner(); }\n"),
     "", [], "low/low.cpp:4: uses class Owner (Owner::Owner()), which high (layer voxels) defines: a copy of a class"),
]


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def run(case):
    name, files, more, options, expected = case
    root = os.path.join(HOME, re.sub(r"\W+", "_", name).strip("_"))
    shutil.rmtree(root, ignore_errors=True)
    write(root, {**BASE, **files, "CMakeLists.txt": PROJECT.format(repo=REPO, more=more)})
    build = os.path.join(root, "build")
    done = subprocess.run(["cmake", "-S", root, "-B", build, "-G", "Ninja", *options], capture_output=True, text=True)
    if done.returncode != 0:
        return f"{name}: configure failed:\n{done.stdout}{done.stderr}"
    done = subprocess.run(["cmake", "--build", build], capture_output=True, text=True)
    output = done.stdout + done.stderr
    stamped = os.path.exists(os.path.join(build, "layering.stamp"))
    linked = os.path.exists(os.path.join(build, "probe"))
    if not expected:
        if done.returncode != 0 or not stamped or not linked:
            return f"{name}: the build failed or left no stamp or program:\n{output}"
    elif linked:
        return f"{name}: the program was linked though the check failed:\n{output}"
    elif done.returncode == 0 or stamped or not any(line.startswith("layering: ") and expected in line
                                                    for line in output.splitlines()):
        return f"{name}: expected a failed build saying\n  layering: {expected}\ngot exit {done.returncode}:\n{output}"
    # The build compiled everything before the check: the edge compiles, only the check stops it.
    if expected and "error:" in output.replace("layering:", ""):
        return f"{name}: the compiler failed before the check:\n{output}"
    return None


def main():
    shutil.rmtree(HOME, ignore_errors=True)
    os.makedirs(HOME)
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        failures = [f for f in pool.map(run, CASES) if f]
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{len(CASES) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
