#!/usr/bin/env python3
"""Checks the engine's library layering.

Reads the manifest the build writes (one line per folder library: name, folder, declared
engine dependencies) and fails when the declared graph has a cycle, when a dependency names
no library, or when a file of a folder includes a header of a library the folder does not
declare. A folder that is itself a library is not part of its parent's library.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_manifest(path):
    libs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, folder, deps = (line.split("|") + [""])[:3]
            libs[name] = (os.path.normpath(folder), [d for d in deps.split(",") if d])
    return libs


def find_cycle(libs):
    state = {}
    stack = []

    def visit(name):
        state[name] = "open"
        stack.append(name)
        for dep in libs[name][1]:
            if dep not in libs:
                continue
            if state.get(dep) == "open":
                return stack[stack.index(dep):] + [dep]
            if dep not in state:
                found = visit(dep)
                if found:
                    return found
        stack.pop()
        state[name] = "done"
        return None

    for name in sorted(libs):
        if name not in state:
            found = visit(name)
            if found:
                return found
    return None


def owner_of(path, folders):
    best = None
    for folder, name in folders.items():
        if path == folder or path.startswith(folder + os.sep):
            if best is None or len(folder) > len(best[0]):
                best = (folder, name)
    return best[1] if best else None


def main():
    if len(sys.argv) != 4:
        print("usage: check-layering.py MANIFEST SOURCE_ROOT STAMP", file=sys.stderr)
        return 2
    manifest, root, stamp = sys.argv[1], os.path.normpath(sys.argv[2]), sys.argv[3]
    libs = read_manifest(manifest)
    folders = {folder: name for name, (folder, _) in libs.items()}
    errors = []

    for name, (_, deps) in sorted(libs.items()):
        for dep in deps:
            if dep not in libs:
                errors.append(f"{name} declares {dep}, which is no engine library")
    cycle = find_cycle(libs)
    if cycle:
        errors.append("the libraries depend on each other in a cycle: " + " -> ".join(cycle))

    for folder, name in sorted(folders.items()):
        allowed = set(libs[name][1]) | {name}
        for entry in sorted(os.listdir(folder)):
            path = os.path.join(folder, entry)
            if not entry.endswith((".h", ".hpp", ".cpp")) or not os.path.isfile(path):
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = os.path.normpath(os.path.join(root, m.group(1)))
                    if not os.path.exists(target):
                        target = os.path.normpath(os.path.join(folder, m.group(1)))
                    used = owner_of(target, folders)
                    if used and used not in allowed:
                        errors.append(f"{os.path.relpath(path, root)}:{number}: includes "
                                      f"{m.group(1)} of {used}, which {name} does not declare")

    if errors:
        for e in errors:
            print("layering: " + e, file=sys.stderr)
        return 1
    with open(stamp, "w", encoding="utf-8") as f:
        f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
