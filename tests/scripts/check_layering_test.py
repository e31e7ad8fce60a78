#!/usr/bin/env python3
"""The layering check on small generated trees: a clean tree passes, an undeclared include
and a cycle fail with a line that names them."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]


def run(files, manifest):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        with open(os.path.join(root, "layering.txt"), "w") as f:
            for name, folder, deps in manifest:
                f.write(f"{name}|{os.path.join(root, folder)}|{','.join(deps)}\n")
        stamp = os.path.join(root, "stamp")
        done = subprocess.run([sys.executable, SCRIPT, os.path.join(root, "layering.txt"), root, stamp],
                              capture_output=True, text=True)
        return done.returncode, done.stderr, os.path.exists(stamp)


files = {
    "low/low.h": "#pragma once\n",
    "low/low.cpp": '#include "low/low.h"\n#include <vector>\n',
    "high/high.cpp": '#include "low/low.h"\n#include "high/inner/inner.h"\n',
    "high/inner/inner.h": '#include "../../low/low.h"\n',
}
failures = []


def expect(label, result, code, text):
    rc, err, stamped = result
    if rc != code or text not in err or stamped != (code == 0):
        failures.append(f"{label}: exit {rc}, stamp {stamped}, stderr {err!r}")


# A sub-folder that is a library of its own belongs to that library, not to its parent.
expect("clean tree", run(files, [("low", "low", []), ("high", "high", ["low", "inner"]),
                                 ("inner", "high/inner", ["low"])]), 0, "")
expect("undeclared include", run(files, [("low", "low", []), ("high", "high", ["inner"]),
                                         ("inner", "high/inner", ["low"])]), 1,
       "high/high.cpp:1: includes low/low.h of low, which high does not declare")
expect("relative include", run(files, [("low", "low", []), ("high", "high", ["low", "inner"]),
                                       ("inner", "high/inner", [])]), 1,
       "includes ../../low/low.h of low, which inner does not declare")
expect("cycle", run(files, [("low", "low", ["high"]), ("high", "high", ["low", "inner"]),
                            ("inner", "high/inner", ["low"])]), 1, "cycle: ")
expect("unknown library", run(files, [("low", "low", ["nothing"]), ("high", "high", ["low", "inner"]),
                                      ("inner", "high/inner", ["low"])]), 1,
       "low declares nothing, which is no engine library")

for f in failures:
    print(f)
print(f"{5 - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
