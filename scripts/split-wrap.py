#!/usr/bin/env python3
"""Splits the SWIG wrapper into PARTS translation units that compile in parallel.

Usage: split-wrap.py WRAP.cxx PARTS OUT_PREFIX   (writes OUT_PREFIX0.cxx ... OUT_PREFIX<PARTS-1>.cxx)

Every part holds the wrapper's prologue (runtime, headers, the static helpers of the extended
classes) and a run of the exports. The director classes' member definitions, the only
definitions of the prologue with external linkage, stay in part 0. A part is rewritten only
when its text changed, so an unchanged part is not compiled again.
"""
import os
import re
import sys

OPEN = '#ifdef __cplusplus\nextern "C" {\n#endif\n'
CLOSE = '#ifdef __cplusplus\n}\n#endif\n'
DIRECTOR_MEMBER = re.compile(r"^(?:[\w:<>*&]+ )*SwigDirector_\w+::~?\w+\(.*?\n\}\n", re.M | re.S)


def main():
    wrap_path, parts, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    text = open(wrap_path, encoding="utf-8").read()
    start = text.index(OPEN, 0, text.index("\nSWIGEXPORT ") + 1)
    end = text.rindex(CLOSE)
    prologue, body = text[:start], text[start + len(OPEN):end]
    shared = DIRECTOR_MEMBER.sub("", prologue)
    exports = re.split(r"(?m)^(?=SWIGEXPORT )", body)
    head, exports = exports[0], exports[1:]
    if not exports:
        sys.exit(f"{wrap_path}: no exports found")
    size = (len(exports) + parts - 1) // parts
    for part in range(parts):
        chunk = exports[part * size:(part + 1) * size]
        out = [prologue if part == 0 else shared, OPEN, head if part == 0 else "", "".join(chunk), CLOSE]
        path = f"{prefix}{part}.cxx"
        content = "".join(out)
        if os.path.exists(path) and open(path, encoding="utf-8").read() == content:
            continue
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            f.write(content)
        os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
