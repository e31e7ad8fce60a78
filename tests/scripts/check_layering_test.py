#!/usr/bin/env python3
"""The layering check on small generated trees: a clean tree passes; each kind of violation
fails with a line that names it and leaves no stamp."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

# Library name -> (folder, declared libraries, rank[, linked libraries]).
CLEAN_LIBS = {
    "low": ("low", [], 0),
    "high": ("high", ["low", "inner"], 1),
    "inner": ("high/inner", ["low"], 1),
}
CLEAN_FILES = {
    "low/low.h": "#pragma once\nnamespace Low {\nclass Thing {};\n}  // namespace Low\n",
    "low/low.cpp": '#include "low/low.h"\n#include <vector>\n',
    "high/high.h": "#pragma once\n// class Owner; in a comment is no declaration\n"
                   "namespace Low {\nclass Thing;\n}\nclass Owner {\n    class Part;\n    friend class Other;\n};\n",
    "high/high.cpp": '#include "low/low.h"\n#include "high/high.h"\n#include "high/inner/inner.h"\n',
    "high/inner/inner.h": '#include "../../low/low.h"\nclass Owner;\n',
}


def run(libs, files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        with open(os.path.join(root, "layering.txt"), "w") as f:
            for name, (folder, deps, rank, *links) in libs.items():
                linked = ",".join(links[0]) if links else ""
                f.write(f"{name}|{os.path.join(root, folder)}|{','.join(deps)}|{rank}|layer{rank}|{linked}\n")
        stamp = os.path.join(root, "stamp")
        done = subprocess.run([sys.executable, SCRIPT, os.path.join(root, "layering.txt"), root, stamp],
                              capture_output=True, text=True)
        return done.returncode, done.stderr, os.path.exists(stamp)


def changed(base, **changes):
    result = dict(base)
    result.update({k.replace("__", "/").replace("_dot_", "."): v for k, v in changes.items()})
    return result


def with_libs(**changes):
    result = dict(CLEAN_LIBS)
    result.update(changes)
    return result


# (label, libraries, files, expected text in the error output; empty for a pass)
CASES = [
    # A sub-folder that is a library of its own belongs to that library, not to its parent;
    # forward declarations of lower or equal libraries' classes, nested classes and friends pass.
    ("clean tree", CLEAN_LIBS, CLEAN_FILES, ""),
    ("undeclared include", with_libs(high=("high", ["inner"], 1)), CLEAN_FILES,
     "high/high.cpp:1: includes low/low.h of low, which high does not declare"),
    ("relative include", with_libs(inner=("high/inner", [], 1)), CLEAN_FILES,
     "includes ../../low/low.h of low, which inner does not declare"),
    ("cycle", with_libs(low=("low", ["inner"], 1)), CLEAN_FILES, "cycle: "),
    ("unknown library", with_libs(low=("low", ["nothing"], 0)), CLEAN_FILES,
     "low declares nothing, which is no engine library"),
    ("declared upward edge", with_libs(low=("low", ["top"], 0), top=("top", [], 2)), CLEAN_FILES,
     "low (layer layer0) declares top (layer layer2), a higher layer"),
    ("linked upward edge", with_libs(low=("low", [], 0, ["high"])), CLEAN_FILES,
     "low (layer layer0) links high (layer layer1), a higher layer"),
    ("linked edge within the layer or downward", with_libs(high=("high", ["low", "inner"], 1, ["low", "inner"])),
     CLEAN_FILES, ""),
    ("upward include", CLEAN_LIBS, changed(CLEAN_FILES, low__low_dot_cpp='#include "high/high.h"\n'),
     "low/low.cpp:1: includes high/high.h of high (layer layer1), a higher layer than low (layer layer0)"),
    ("angle-bracket engine include", CLEAN_LIBS,
     changed(CLEAN_FILES, high__high_dot_cpp='#include <low/low.h>\n'),
     "high/high.cpp:1: includes the engine header <low/low.h> with angle brackets"),
    ("include from a non-library sub-folder", CLEAN_LIBS,
     changed(CLEAN_FILES, low__helper__helper_dot_h="#pragma once\n",
             low__low_dot_cpp='#include "low/low.h"\n#include "low/helper/helper.h"\n'),
     "low/low.cpp:2: includes low/helper/helper.h from a sub-folder of low that is no library"),
    ("files of a non-library sub-folder are checked", CLEAN_LIBS,
     changed(CLEAN_FILES, low__helper__helper_dot_cpp='#include "high/high.h"\n'),
     "low/helper/helper.cpp:1: includes high/high.h of high"),
    ("forward declaration of a higher class", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_h="#pragma once\nclass Owner;\nnamespace Low {\nclass Thing {};\n}\n"),
     "low/low.h:2: forward-declares Owner of high (layer layer1), a higher layer than low (layer layer0)"),
    ("forward declaration inside a namespace", CLEAN_LIBS,
     changed(CLEAN_FILES, high__high_dot_h="#pragma once\nnamespace Up {\nstruct Top {};\n}\n",
             low__low_dot_h="#pragma once\nnamespace Up {\nstruct Top;\n}  // namespace Up\n"),
     "low/low.h:3: forward-declares Up::Top of high"),
]

failures = []
for label, libs, files, text in CASES:
    rc, err, stamped = run(libs, files)
    expected = 1 if text else 0
    if rc != expected or text not in err or stamped != (expected == 0):
        failures.append(f"{label}: exit {rc}, stamp {stamped}, stderr {err!r}")

for f in failures:
    print(f)
print(f"{len(CASES) - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
