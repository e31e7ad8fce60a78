#!/usr/bin/env python3
"""Checks the engine's library layering.

Reads the manifest the build writes (one line per folder library: name, folder, declared
engine dependencies, rank, layer name, and the engine libraries its target links) and fails
when
- the declared graph has a cycle or names something that is no library;
- a library declares a library of a higher rank;
- a library's target links a library of a higher rank (a target_link_libraries call beside
  its declaration);
- a file includes a header of a library its own library does not declare, or of a library
  of a higher rank;
- a file includes an engine header with angle brackets (those are for outside libraries);
- a file includes a header of a sub-folder that is not a library (it belongs to nobody);
- a header or source forward-declares a class of a library of a higher rank (an opaque
  token that hides the same upward edge).
A folder that is itself a library is not part of its parent's library.
"""
import os
import re
import sys

QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANGLED = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp")


def read_manifest(path):
    libs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, folder, deps, rank, layer, links = (line.split("|") + ["", "", "", ""])[:6]
            libs[name] = {
                "folder": os.path.normpath(folder),
                "deps": [d for d in deps.split(",") if d],
                "rank": int(rank) if rank else 0,
                "layer": layer or "?",
                "links": [d for d in links.split(",") if d],
            }
    return libs


def find_cycle(libs):
    state = {}
    stack = []

    def visit(name):
        state[name] = "open"
        stack.append(name)
        for dep in libs[name]["deps"]:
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
    return best


def strip_comments_and_strings(text):
    """The text with comments, string and character literals blanked, newlines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(" ")
            i = j + 1
        elif c == "#":
            # Preprocessor lines (includes, macros) carry no declarations we look for.
            j = text.find("\n", i)
            while j > 0 and text[j - 1] == "\\":
                j = text.find("\n", j + 1)
            i = n if j < 0 else j
        else:
            out.append(c)
            i += 1
    return "".join(out)


TOKEN = re.compile(r"[A-Za-z_]\w*|::|[{};:<>(),=]|\S")


def class_declarations(text):
    """Yields (kind, qualified name, line) for the namespace-scope class and struct
    definitions ("define") and forward declarations ("forward") of a C++ text."""
    text = strip_comments_and_strings(text)
    tokens = []
    line = 1
    for m in re.finditer(r"\n|" + TOKEN.pattern, text):
        if m.group(0) == "\n":
            line += 1
        else:
            tokens.append((m.group(0), line))
    scopes = []  # one entry per open brace: a namespace name, or None for any other block
    pending_namespace = []
    i = 0
    while i < len(tokens):
        tok, at = tokens[i]
        at_namespace_scope = all(s is not None for s in scopes)
        if tok == "namespace":
            names = []
            j = i + 1
            while j < len(tokens) and tokens[j][0] not in ("{", ";", "="):
                if tokens[j][0] != "::":
                    names.append(tokens[j][0])
                j += 1
            if j < len(tokens) and tokens[j][0] == "{":
                pending_namespace = names or [""]
                i = j
                continue
            i = j + 1
            continue
        if tok == "{":
            if pending_namespace:
                scopes.append("::".join(n for n in pending_namespace if n))
                pending_namespace = []
            else:
                scopes.append(None)
        elif tok == "}":
            if scopes:
                scopes.pop()
        elif tok in ("class", "struct") and at_namespace_scope:
            previous = tokens[i - 1][0] if i else ""
            if previous in ("enum", "friend", "<", ",", "typename") or (i and tokens[i - 1][0] == "template"):
                i += 1
                continue
            j = i + 1
            # Attributes and alignment specifiers between the key and the name.
            while j < len(tokens) and tokens[j][0] in ("alignas", "[", "("):
                depth = 0
                while j < len(tokens):
                    if tokens[j][0] in ("[", "("):
                        depth += 1
                    elif tokens[j][0] in ("]", ")"):
                        depth -= 1
                        if depth == 0:
                            j += 1
                            break
                    j += 1
            if j >= len(tokens) or not re.match(r"[A-Za-z_]\w*$", tokens[j][0]):
                i += 1
                continue
            name = tokens[j][0]
            follower = tokens[j + 1][0] if j + 1 < len(tokens) else ""
            prefix = "::".join(s for s in scopes if s)
            qualified = f"{prefix}::{name}" if prefix else name
            if follower == ";" and previous not in ("template", ">"):
                yield "forward", qualified, at
            elif follower in ("{", ":", "final"):
                yield "define", qualified, at
        i += 1


def library_files(folder, library_folders):
    """The source files of the library in `folder`: its own files and those of sub-folders that
    are no library of their own."""
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        if os.path.isdir(path):
            if path not in library_folders:
                yield from library_files(path, library_folders)
        elif entry.endswith(SOURCE_SUFFIXES):
            yield path


def main():
    if len(sys.argv) != 4:
        print("usage: check-layering.py MANIFEST SOURCE_ROOT STAMP", file=sys.stderr)
        return 2
    manifest, root, stamp = sys.argv[1], os.path.normpath(sys.argv[2]), sys.argv[3]
    libs = read_manifest(manifest)
    folders = {lib["folder"]: name for name, lib in libs.items()}
    errors = []  # (file or library, what, where)

    def rank(name):
        return libs[name]["rank"]

    def describe(name):
        return f"{name} (layer {libs[name]['layer']})"

    for name, lib in sorted(libs.items()):
        for dep in lib["deps"]:
            if dep not in libs:
                errors.append((name, f"{name} declares {dep}, which is no engine library", ""))
            elif rank(dep) > rank(name):
                errors.append((name, f"{describe(name)} declares {describe(dep)}, a higher layer", ""))
        for linked in lib["links"]:
            if linked in libs and rank(linked) > rank(name):
                errors.append((name, f"{describe(name)} links {describe(linked)}, a higher layer", ""))
    cycle = find_cycle(libs)
    if cycle:
        errors.append(("", "the libraries depend on each other in a cycle: " + " -> ".join(cycle), ""))

    files = {}
    for folder, name in sorted(folders.items()):
        if os.path.isdir(folder):
            for path in library_files(folder, folders):
                files[path] = name

    # Which library defines each class, from every library's files.
    defined_by = {}
    texts = {}
    for path, name in files.items():
        with open(path, encoding="utf-8", errors="replace") as f:
            texts[path] = f.read()
        if path.endswith((".h", ".hpp")):
            for kind, qualified, _ in class_declarations(texts[path]):
                if kind == "define":
                    defined_by.setdefault(qualified, set()).add(name)

    for path, name in sorted(files.items()):
        relative = os.path.relpath(path, root)
        allowed = set(libs[name]["deps"]) | {name}
        folder = os.path.dirname(path)
        for number, line in enumerate(texts[path].splitlines(), 1):
            where = f"{relative}:{number}"
            m = ANGLED.match(line)
            if m:
                if os.path.isfile(os.path.join(root, m.group(1))):
                    errors.append((relative, f"includes the engine header <{m.group(1)}> with angle brackets", where))
                continue
            m = QUOTED.match(line)
            if not m:
                continue
            target = os.path.normpath(os.path.join(root, m.group(1)))
            if not os.path.exists(target):
                target = os.path.normpath(os.path.join(folder, m.group(1)))
            found = owner_of(target, folders)
            if not found:
                continue
            used_folder, used = found
            if os.path.dirname(target) != used_folder:
                errors.append((relative, f"includes {m.group(1)} from a sub-folder of {used} that is no library", where))
            elif rank(used) > rank(name):
                errors.append((relative, f"includes {m.group(1)} of {describe(used)}, a higher layer than "
                                         f"{describe(name)}", where))
            elif used not in allowed:
                errors.append((relative, f"includes {m.group(1)} of {used}, which {name} does not declare", where))
        for kind, qualified, number in class_declarations(texts[path]):
            if kind != "forward":
                continue
            for owner in sorted(defined_by.get(qualified, ())):
                if rank(owner) > rank(name):
                    errors.append((relative, f"forward-declares {qualified} of {describe(owner)}, a higher layer "
                                             f"than {describe(name)}", f"{relative}:{number}"))

    reported = [f"{where}: {what}" if where else what for _subject, what, where in errors]
    if reported:
        for e in reported:
            print("layering: " + e, file=sys.stderr)
        return 1
    with open(stamp, "w", encoding="utf-8") as f:
        f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
