#!/usr/bin/env python3
"""Writes one fragment file per allowed option combination of every render of
resources/shaders/RenderSchemes.xml into the folder given (the build puts them beside the
engine's copy of resources/shaders/DVR/ and into the resource archive; they are not kept in
the source tree).

Each file is the version line, one #define per enabled option, DVR/src/common.glsl,
DVR/src/<fshader>.glsl and DVR/src/composite.glsl. Combinations are enumerated as the engine does: binary counting
over the render's own options followed by the global options, the suffix naming the
enabled options' defines from the last option to the first, and a combination dropped when
an enabled option's rule (found under its defines) wants an option off that is on, or on
that is off. The renderer's own programs that come in several forms are made the same way from one
source each (PLAIN_VARIANTS). Files already holding their text are left alone; --check only
reports files that are missing or stale.

usage: gen-dvr-shaders.py OUT_FOLDER [--check]
"""
import os
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SHADERS = os.path.join(HERE, "..", "resources", "shaders")


def variants(render, globals_):
    options = [(o.get("name", ""), o.get("defines", "")) for o in render.findall("option")] + globals_
    rules = {}
    for rule in render.findall("option_rule"):
        rules[rule.get("condition", "")] = ([a.get("name", "") for a in rule.findall("active")],
                                            [a.get("name", "") for a in rule.findall("inactive")])
    default = render.find("defaultDefines")
    prefix = default.get("list", "") if default is not None else ""
    for bits in range(1 << len(options)):
        enabled = [options[i] for i in reversed(range(len(options))) if bits & (1 << i)]
        names = {name for name, _ in enabled}
        allowed = True
        for _, defines in enabled:
            active, inactive = rules.get(defines, ([], []))
            if any(n not in names for n in active) or any(n in names for n in inactive):
                allowed = False
        if allowed:
            yield prefix + "".join("-" + d for _, d in enabled), [d for _, d in enabled]


# Output file, source under DVR/src/, defines.
PLAIN_VARIANTS = [
    ("depthBlit.fs", "depthBlit.glsl", []),
    ("depthBlitMS.fs", "depthBlit.glsl", ["MULTISAMPLED"]),
]


def main():
    check = "--check" in sys.argv
    folders = [a for a in sys.argv[1:] if a != "--check"]
    if len(folders) != 1:
        sys.exit(__doc__.strip().splitlines()[-1])
    out = folders[0]
    root = ET.parse(os.path.join(SHADERS, "RenderSchemes.xml")).getroot()
    globals_ = [(g.get("name", ""), g.get("defines", "")) for g in root.findall("global_option")]
    common = open(os.path.join(SHADERS, "DVR", "src", "common.glsl")).read()
    composite = open(os.path.join(SHADERS, "DVR", "src", "composite.glsl")).read()
    stale = 0
    files = []
    for render in root.findall("render"):
        base = render.get("fshader", "")
        body = open(os.path.join(SHADERS, "DVR", "src", base + ".glsl")).read()
        for suffix, defines in variants(render, globals_):
            files.append((base + suffix + ".fs", defines, common + "\n" + body + composite))
    for name, source, defines in PLAIN_VARIANTS:
        files.append((name, defines, open(os.path.join(SHADERS, "DVR", "src", source)).read()))
    if not check:
        os.makedirs(out, exist_ok=True)
    for name, defines, body in files:
        text = "#version 450 core\n" + "".join("#define %s\n" % d for d in defines) + body
        path = os.path.join(out, name)
        current = os.path.exists(path) and open(path).read() == text
        if check:
            if not current:
                print("stale:", path)
                stale += 1
        elif not current:
            with open(path, "w") as f:
                f.write(text)
    sys.exit(1 if stale else 0)

if __name__ == "__main__":
    main()
