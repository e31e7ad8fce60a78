#!/usr/bin/env python3
"""Checks the engine's library layering.

Reads the manifest the build writes (one line per folder library: name, folder (with the
sub-folders that build into the library after commas), declared engine dependencies, rank, layer name, the engine libraries its target links and its target's
type) and fails when
- the declared graph has a cycle or names something that is no library;
- a library declares a library of a higher rank;
- a library's target links a library of a higher rank (a target_link_libraries call beside
  its declaration), also through a generator expression;
- a file includes a header of a library its own library does not declare, or of a library
  of a higher rank (directives read as the preprocessor reads them: comments as spaces, lines
  joined at a backslash, `%:` for `#`);
- a file includes an engine header with angle brackets (those are for outside libraries), or
  through a path that climbs (`"../core.h"`: every engine include starts at its library);
- a file includes a header of a sub-folder that is not a library (it belongs to nobody) and
  that its parent library does not build from (`qv_library(... FOLDERS ...)`);
- a file defines a class that a header of another library defines (a copy of it);
- a header or source forward-declares a class of a library of a higher rank (an opaque
  token that hides the same upward edge), names one in a declaration with its class key
  (`void F(class Core*)`, which declares it as well), or befriends one (`friend class Core;`
  opens the class to a layer that may not know it);
- a file declares a function or variable `extern` that a library it may not include defines,
  or a function by a prototype at namespace scope, which is extern all the same (the linker
  resolves it inside the one shared library, so no compiler sees the edge). The
  entry of a module that builds on the declaring library passes: the library opens the module
  at run time and finds the entry by that name;
- a file includes through a macro (`#include HEADER`) that an engine file defines: an
  object-like macro is followed to its path and checked as that include; any other cannot be
  followed and fails. Macros of outside libraries (FreeType's FT_FREETYPE_H) pass.
- a lambda that captures Core (under any name, or through `this` for a member that holds it)
  asks it for a session object when it runs (`[&core] { return core.GetHUD(); }`): a service
  locator. What a service needs is handed in when it is built; only what comes and goes (the
  projects, the slide preview) is read from the live handle `core.Live()`, and
  scripts/check-handed-objects.py holds the stricter rules for services;
- a top folder of the sources holds libraries or modules of two layers.
A folder that is itself a library is not part of its parent's library.
The compiler already stops an include of a library a target does not reach at all (each
library's include folder holds only its own headers, cmake/QvHeaderTrees.cmake); this check
covers what it lets through: a library reached through a declared one's own dependencies, a
higher layer, and the declarations above.
With --build (the build runs it so, once every library's objects exist), it also reads what
the build did (scripts/layeringbuild.py): CMake's link graph, every file the compiler read for
each object, which joins the files above, and the objects' symbols; and fails on an upward link
there, a file read of a higher layer or out of the library's reach, and a symbol referred to or
a class used that only libraries out of its reach define. Which file included what, by which
spelling or compile flag, then no longer matters.
"""
import argparse
import bisect
import json
import os
import re
import sys

# What follows `#include` and `#define`.
QUOTED = re.compile(r'"([^"]+)"')
ANGLED = re.compile(r'<([^>]+)>')
COMPUTED = re.compile(r'([A-Za-z_]\w*)')
DEFINE = re.compile(r'([A-Za-z_]\w*)(\(?)\s*(.*?)\s*$')
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp")


def read_manifest(path):
    libs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            name, folder, deps, rank, layer, links, kind = (line.split("|") + ["", "", "", "", ""])[:7]
            folder, *parts = folder.split(",")
            libs[name] = {
                "folder": os.path.normpath(folder),
                # Sub-folders whose files build into the library and whose headers it includes.
                "parts": [os.path.normpath(part) for part in parts],
                "deps": [d for d in deps.split(",") if d],
                "rank": int(rank) if rank else 0,
                "layer": layer or "?",
                # A link written through a generator expression ($<BUILD_INTERFACE:lib>,
                # $<LINK_ONLY:lib>) links the library it names all the same.
                "links": re.findall(r"[A-Za-z_]\w*", links),
                "module": kind == "MODULE_LIBRARY",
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


# A comment, a string or character literal (to its closing quote or the line's end), or a
# preprocessor line with its continuations.
BLANKED = re.compile(r'//[^\n]*|/\*.*?(?:\*/|\Z)|"(?:\\.|[^"\\\n])*(?:\\\Z|["\n]|\Z)'
                     r"|'(?:\\.|[^'\\\n])*(?:\\\Z|['\n]|\Z)|\#(?:\\\n|[^\n])*", re.S)


def _blank(m):
    text = m.group(0)
    if text.startswith("/*"):
        return "\n" * text.count("\n")
    # Preprocessor lines (includes, macros) carry no declarations we look for.
    return " " if text[0] in "\"'" else ""


def strip_comments_and_strings(text):
    """The text with comments, string and character literals blanked, newlines kept."""
    return BLANKED.sub(_blank, text)


SPLICE = re.compile(r"\\\r?\n")
# Comments become spaces (a block comment's newlines too: the preprocessor reads it as one
# space); a raw string's text is no line of its own, while other literals stay as they are.
COMMENT_OR_LITERAL = re.compile(r'//[^\n]*|/\*.*?(?:\*/|\Z)|\b(?:u8|[uUL])?R"([^()\\\s]{0,16})\(.*?\)\1"'
                                r'|"(?:\\.|[^"\\\n])*"?|\'(?:\\.|[^\'\\\n])*\'?', re.S)
DIRECTIVE = re.compile(r"^[ \t\f\v]*(?:#|%:)[ \t\f\v]*([A-Za-z_]\w*)[ \t\f\v]*(.*?)\s*$", re.M)
INCLUDES = ("include", "include_next", "import")


def directives(text):
    """(line, name, rest) of each preprocessing directive as the preprocessor reads it: a line
    that ends in a backslash joined to the next, each comment a space, `%:` for `#`, any spacing
    (`#/**/include`, `# \\` and `include` on the next line); line is where the directive starts."""
    pieces, starts, origins = [], [], []
    joined_at = offset = 0
    for m in SPLICE.finditer(text):
        starts.append(joined_at)
        origins.append(offset)
        pieces.append(text[offset:m.start()])
        joined_at += m.start() - offset
        offset = m.end()
    starts.append(joined_at)
    origins.append(offset)
    pieces.append(text[offset:])
    joined = "".join(pieces)

    def blank(m):
        if m.group(0)[0] in "\"'":
            return m.group(0)
        return " " * len(m.group(0))

    code = COMMENT_OR_LITERAL.sub(blank, joined)
    newlines = [m.start() for m in re.finditer("\n", text)]
    for m in DIRECTIVE.finditer(code):
        piece = bisect.bisect_right(starts, m.start()) - 1
        at = origins[piece] + m.start() - starts[piece]
        yield bisect.bisect_right(newlines, at) + 1, m.group(1), m.group(2)


TOKEN = re.compile(r"[A-Za-z_]\w*|::|[{};:<>(),=]|\S")

# A lambda's capture list, then its parameters and specifiers up to the body's brace.
LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(\([^()]*(?:\([^()]*\)[^()]*)*\))?\s*[\w\s:<>,*&\->]*?\{")
# A getter of a session object; the host's values Core keeps (the build number, the video
# memory figure, the window handle) are plain values, read when they are asked.
CORE_OBJECT_GETTER = r"Get(?!(?:BuildNumber|VRamSizeGLint|HWND)\b)[A-Z]\w*\s*\("
# A variable, parameter or member that holds Core (`Core& core`, `Core* const session`).
CORE_HOLDER = re.compile(r"\bCore\s*(?:\*\s*const\b|[*&])\s*([A-Za-z_]\w*)")


def core_lookups_in_lambdas(text):
    """Lines where a lambda that captures Core (by any name, through `this` for a member, or
    by a default capture) asks it for something when it runs."""
    code = strip_comments_and_strings(text)
    holders = set(CORE_HOLDER.findall(code))
    if not holders:
        return []
    members = {h for h in holders if h.startswith("m_")}
    found = []
    for m in LAMBDA.finditer(code):
        raw = [c.strip() for c in m.group(1).split(",")]
        captured = {c.lstrip("&=").strip() for c in raw}
        names = holders & captured
        if "this" in captured:
            names |= members
        if raw[0] in ("&", "="):
            names = holders
        if not names:
            continue
        depth, i = 1, m.end()
        while i < len(code) and depth:
            depth += {"{": 1, "}": -1}.get(code[i], 0)
            i += 1
        lookup = re.compile(r"\b(?:" + "|".join(sorted(names)) + r")\s*(?:\.|->)\s*" + CORE_OBJECT_GETTER)
        for call in lookup.finditer(code, m.end(), i):
            found.append(code.count("\n", 0, call.start()) + 1)
    return sorted(set(found))


IDENTIFIER = re.compile(r"[A-Za-z_]\w*$")
LINKAGE = "extern \"C\""
ANONYMOUS = "(unnamed)"
# Statements at namespace scope that define no function or variable.
NOT_DEFINITIONS = {"namespace", "class", "struct", "union", "enum", "using", "typedef", "template", "extern",
                   "static_assert", "friend", "public", "private", "protected"}


def _statement_end(tokens, i):
    """The index of the `;` or `{` that ends the statement starting at i (outside parentheses,
    brackets and angle brackets), or len(tokens)."""
    depth = 0
    while i < len(tokens):
        tok = tokens[i][0]
        if tok in ("(", "["):
            depth += 1
        elif tok in (")", "]"):
            depth -= 1
        elif depth <= 0 and tok in (";", "{"):
            return i
        i += 1
    return i


def _declared_name(tokens, begin, end):
    """The name a declaration tokens[begin:end] declares, with the qualifiers written before it:
    the identifier before the first top-level `(` (a function), else the last identifier
    outside brackets before a top-level `=` (a variable). None when there is none."""
    kept = []
    k = begin
    while k < end:
        # Attributes (`__attribute__((...))`, `[[...]]`, `alignas(...)`) name nothing.
        if tokens[k][0] in ("__attribute__", "__declspec", "alignas") or (
                tokens[k][0] == "[" and k + 1 < end and tokens[k + 1][0] == "["):
            opening = tokens[k][0] == "["
            k += 0 if opening else 1
            depth = 0
            while k < end:
                if tokens[k][0] in ("(", "["):
                    depth += 1
                elif tokens[k][0] in (")", "]"):
                    depth -= 1
                    if depth == 0:
                        break
                k += 1
            k += 1
            continue
        kept.append(k)
        k += 1
    depth = 0
    stop = end
    for k in kept:
        tok = tokens[k][0]
        if tok == "(" and depth == 0:
            stop = k
            break
        if tok in ("(", "["):
            depth += 1
        elif tok in (")", "]"):
            depth -= 1
        elif tok == "=" and depth == 0:
            stop = k
            break
    depth = 0
    name_at = None
    for k in kept:
        if k >= stop:
            break
        tok = tokens[k][0]
        if tok in ("[", "("):
            depth += 1
        elif tok in ("]", ")"):
            depth -= 1
        elif depth == 0 and IDENTIFIER.match(tok):
            name_at = k
    if name_at is None or (stop < end and tokens[stop][0] == "(" and name_at != stop - 1):
        return None
    parts = [tokens[name_at][0]]
    k = name_at
    while k - 2 >= begin and tokens[k - 1][0] == "::" and IDENTIFIER.match(tokens[k - 2][0]):
        parts.insert(0, tokens[k - 2][0])
        k -= 2
    return "::".join(parts)


BUILTIN_TYPES = {"void", "bool", "char", "short", "int", "long", "float", "double", "signed", "unsigned", "auto",
                 "const", "volatile", "wchar_t", "char8_t", "char16_t", "char32_t"}


def _parameter_types(tokens, begin, end, name):
    """The parameter types of the function tokens[begin:end] declares (names and default
    arguments left out), as one string: overloads of one name in several libraries are told
    apart by it. None when the declaration has no parameter list after its name."""
    last = name.split("::")[-1]
    k = begin
    while k + 1 < end and not (tokens[k][0] == last and tokens[k + 1][0] == "("):
        k += 1
    if k + 1 >= end:
        return None
    params, current, depth = [], [], 0
    for tok, _ in tokens[k + 2:end]:
        if tok in ("(", "[", "<"):
            depth += 1
        elif tok in (")", "]", ">"):
            if depth == 0 and tok == ")":
                break
            depth -= 1
        if tok == "," and depth == 0:
            params.append(current)
            current = []
        else:
            current.append(tok)
    params.append(current)
    kept = []
    for param in params:
        depth = 0
        for at, tok in enumerate(param):
            depth += tok in ("(", "[", "<")
            depth -= tok in (")", "]", ">")
            if tok == "=" and depth == 0:
                param = param[:at]
                break
        identifiers = [t for t in param if IDENTIFIER.match(t)]
        if len(identifiers) >= 2 and param[-1] == identifiers[-1] and param[-1] not in BUILTIN_TYPES:
            param = param[:-1]  # the parameter's name
        if param and param != ["void"]:
            kept.append(" ".join(param))
    return ",".join(kept)


def _top_level_equals(tokens, begin, end):
    """Whether tokens[begin:end] hold an `=` outside brackets: a variable's initialiser, not a
    default argument."""
    depth = 0
    for tok, _ in tokens[begin:end]:
        if tok in ("(", "["):
            depth += 1
        elif tok in (")", "]"):
            depth -= 1
        elif tok == "=" and depth == 0:
            return True
    return False


def _in_template_parameters(tokens, i):
    """Whether the token at i stands in a template parameter list (`template <class T>`)."""
    depth = 0
    k = i - 1
    while k >= 0:
        tok = tokens[k][0]
        if tok == ">":
            depth += 1
        elif tok == "<":
            if depth == 0:
                return k > 0 and tokens[k - 1][0] == "template"
            depth -= 1
        elif tok in (";", "{", "}"):
            return False
        k -= 1
    return False


def declarations(text):
    """Yields (kind, qualified name, line) for what a C++ text declares:
    "define" and "forward": namespace-scope class and struct definitions and forward
    declarations ("local-define" inside an unnamed namespace); "named": a class named with its class key inside another declaration
    (`void F(class Core*)`), qualified with the enclosing namespaces; "friend": a class a
    friend declaration names; "extern": a function or variable declared extern; "prototype": a
    namespace-scope function declaration without `extern`; "definition": a namespace-scope
    function or variable definition."""
    text = strip_comments_and_strings(text)
    tokens = []
    line = 1
    for m in re.finditer(r"\n|" + TOKEN.pattern, text):
        if m.group(0) == "\n":
            line += 1
        else:
            tokens.append((m.group(0), line))
    scopes = []  # one entry per open brace: a namespace name (LINKAGE for a linkage block), or None
    pending_namespace = []
    statement_start = True
    i = 0
    while i < len(tokens):
        tok, at = tokens[i]
        at_namespace_scope = all(s is not None for s in scopes)
        prefix = "::".join(s for s in scopes if s and s not in (LINKAGE, ANONYMOUS))

        def qualified(name):
            return f"{prefix}::{name}" if prefix else name

        starts = statement_start
        statement_start = tok in (";", "{", "}")
        if starts and at_namespace_scope and tok not in NOT_DEFINITIONS and tok not in (";", "{", "}"):
            end = _statement_end(tokens, i)
            body = end < len(tokens) and tokens[end][0] == "{"
            has_call = any(t[0] == "(" for t in tokens[i:end])
            has_init = _top_level_equals(tokens, i, end)
            # A function with its body, or a variable: of internal linkage inside an unnamed
            # namespace or when static. A function declaration inside a linkage block names a
            # function as `extern` does.
            name = _declared_name(tokens, i, end)
            internal = ANONYMOUS in scopes or tok == "static"
            if name and not internal:
                types = _parameter_types(tokens, i, end, name) if has_call and not has_init else None
                if body or has_init or not has_call:
                    yield "definition", qualified(name), at
                    if types is not None:
                        yield "definition", f"{qualified(name)}({types})", at
                elif LINKAGE in scopes:
                    yield "extern", qualified(name), at
                elif types is not None:
                    # A prototype: a function declared without `extern` is extern all the same.
                    # It names one overload, so it is matched with its parameter types.
                    yield "prototype", f"{qualified(name)}({types})", at
        if tok == "namespace":
            names = []
            j = i + 1
            while j < len(tokens) and tokens[j][0] not in ("{", ";", "="):
                if tokens[j][0] != "::":
                    names.append(tokens[j][0])
                j += 1
            if j < len(tokens) and tokens[j][0] == "{":
                pending_namespace = names or [ANONYMOUS]
                i = j
                continue
            i = j + 1
            statement_start = True
            continue
        if tok == "extern":
            following = tokens[i + 1][0] if i + 1 < len(tokens) else ""
            if following == "{":
                # A linkage block (its "C" was blanked): its declarations keep namespace scope.
                pending_namespace = [LINKAGE]
                i += 1
                continue
            if following != "template":
                end = _statement_end(tokens, i + 1)
                declaration = end < len(tokens) and tokens[end][0] == ";"
                declaration = declaration and not any(t[0] == "=" for t in tokens[i + 1:end])
                name = _declared_name(tokens, i + 1, end)
                if name and (declaration or ANONYMOUS not in scopes):
                    # `extern "C" void F() {...}` and `extern int x = 1;` define what they name.
                    yield ("extern" if declaration else "definition"), qualified(name), at
        if tok == "{":
            if pending_namespace:
                named = "::".join(n for n in pending_namespace if n not in (ANONYMOUS, LINKAGE))
                scopes.append(named or pending_namespace[0])
                pending_namespace = []
            else:
                scopes.append(None)
        elif tok == "}":
            if scopes:
                scopes.pop()
        elif tok in ("class", "struct"):
            previous = tokens[i - 1][0] if i else ""
            if previous == "friend":
                # `friend class Core;` names the class the enclosing namespace (or an outer one)
                # sees; a leading `::` or a qualifier names it exactly.
                j = i + 1
                parts = []
                absolute = j < len(tokens) and tokens[j][0] == "::"
                j += 1 if absolute else 0
                while j < len(tokens) and IDENTIFIER.match(tokens[j][0]):
                    parts.append(tokens[j][0])
                    if j + 1 < len(tokens) and tokens[j + 1][0] == "::":
                        j += 2
                    else:
                        break
                if parts:
                    written = "::".join(parts)
                    yield "friend", written if absolute or len(parts) > 1 else qualified(written), at
                i += 1
                continue
            if previous in ("enum", "typename", "template") or _in_template_parameters(tokens, i):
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
            if j >= len(tokens) or not IDENTIFIER.match(tokens[j][0]):
                i += 1
                continue
            name = tokens[j][0]
            follower = tokens[j + 1][0] if j + 1 < len(tokens) else ""
            if follower in ("{", ":", "final"):
                if at_namespace_scope:
                    # A class of an unnamed namespace is its file's alone.
                    yield ("local-define" if ANONYMOUS in scopes else "define"), qualified(name), at
            elif follower == ";":
                if at_namespace_scope:
                    yield "forward", qualified(name), at
            elif follower != "::" and follower != "<":
                # `class X*` in a parameter, member, variable or template argument.
                yield "named", qualified(name), at
        i += 1


def class_declarations(text):
    """The class definitions and forward declarations of a text (see `declarations`)."""
    for kind, name, at in declarations(text):
        if kind in ("define", "forward"):
            yield kind, name, at


def enclosing_candidates(qualified):
    """A name as seen from its namespace outwards: A::B::X, A::X, X."""
    parts = qualified.split("::")
    return ["::".join(parts[:k] + parts[-1:]) for k in range(len(parts) - 1, -1, -1)]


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


class ScanCache:
    """What the scan found in each file, kept beside the stamp and read again while the file's
    time and size are those it was scanned at: a build that changed a few files scans those."""

    def __init__(self, path):
        self.path = path
        try:
            with open(path, encoding="utf-8") as f:
                self.entries = json.load(f)
        except (OSError, ValueError):
            self.entries = {}
        self.used = {}

    def scan(self, path):
        status = os.stat(path)
        key = [status.st_mtime_ns, status.st_size]
        entry = self.entries.get(path)
        if not entry or entry["key"] != key:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            entry = {"key": key, "declarations": [list(d) for d in declarations(text)],
                     "directives": [list(d) for d in directives(text)], "lambdas": core_lookups_in_lambdas(text)}
        self.used[path] = entry
        return entry

    def save(self):
        try:
            with open(self.path + ".new", "w", encoding="utf-8") as f:
                json.dump(self.used, f)
            os.replace(self.path + ".new", self.path)
        except OSError:
            pass  # the next run scans again


def main():
    parser = argparse.ArgumentParser(description="Checks the engine's library layering.")
    parser.add_argument("manifest")
    parser.add_argument("source_root")
    parser.add_argument("stamp")
    parser.add_argument("--build", help="the build folder: its link graph, dependency records and objects are "
                                        "checked too")
    parser.add_argument("--ninja", help="the Ninja program that built it (its log holds the dependency records)")
    parser.add_argument("--nm", default="nm", help="the nm program that lists the objects' symbols")
    options = parser.parse_args()
    manifest, root, stamp = options.manifest, os.path.normpath(options.source_root), options.stamp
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
    # A top folder of the sources holds one layer: its libraries and modules, at any depth,
    # share it.
    layers_by_top = {}
    for name, lib in libs.items():
        relative = os.path.relpath(lib["folder"], root)
        if relative == "." or relative.startswith(".."):
            continue
        top = relative.split(os.sep)[0]
        layers_by_top.setdefault(top, {}).setdefault(lib["layer"], []).append(name)
    for top, layers in sorted(layers_by_top.items()):
        if len(layers) > 1:
            held = "; ".join(f"{layer}: {', '.join(sorted(names))}" for layer, names in sorted(layers.items()))
            errors.append((top, f"the folder {top}/ holds libraries of more than one layer ({held})", ""))

    files = {}
    for folder, name in sorted(folders.items()):
        if os.path.isdir(folder):
            for path in library_files(folder, folders):
                files[path] = name

    build = None
    if options.build:
        import layeringbuild
        try:
            build = layeringbuild.Build(layeringbuild.Layers(libs, root), options.build, options.ninja, options.nm)
        except layeringbuild.BuildError as e:
            print(f"layering: {e}", file=sys.stderr)
            return 1
        errors += build.link_errors()
        errors += build.include_errors()
        # Every file of a library the compiler read is checked as its own are (an .inl, say).
        for path, name in build.files_read().items():
            files.setdefault(path, name)

    # Which library defines each class (in its headers) and each function or variable, and
    # the object-like macros of every file.
    defined_by = {}
    symbol_defined_by = {}
    scanned = {}
    macros = {}
    read = {}
    cache = ScanCache(os.path.join(os.path.dirname(os.path.abspath(stamp)), "layering-scan.json"))
    for path, name in files.items():
        read[path] = cache.scan(path)
        scanned[path] = read[path]["declarations"]
        for kind, qualified, _ in scanned[path]:
            if kind == "define" and path.endswith((".h", ".hpp")):
                defined_by.setdefault(qualified, set()).add(name)
            elif kind == "definition":
                symbol_defined_by.setdefault(qualified, set()).add(name)
        for _, directive, rest in read[path]["directives"]:
            m = DEFINE.match(rest) if directive == "define" else None
            if m:
                macros.setdefault(m.group(1), []).append(("" if m.group(2) else m.group(3), path))

    def expand(macro):
        """The include path an engine macro stands for; "" when it cannot be followed, None
        when no engine file defines it."""
        seen = set()
        while macro in macros and macro not in seen:
            seen.add(macro)
            bodies = {body for body, _ in macros[macro]}
            if len(bodies) != 1:
                return ""
            body = bodies.pop()
            quoted = re.fullmatch(r'"([^"]+)"|<([^>]+)>', body)
            if quoted:
                return quoted.group(1) or quoted.group(2)
            if not re.fullmatch(r"[A-Za-z_]\w*", body):
                return ""
            macro = body
        return None if not seen else ""

    for path, name in sorted(files.items()):
        relative = os.path.relpath(path, root)
        allowed = set(libs[name]["deps"]) | {name}
        folder = os.path.dirname(path)
        for number, directive, line in read[path]["directives"]:
            if directive not in INCLUDES:
                continue
            where = f"{relative}:{number}"
            m = ANGLED.match(line)
            if m:
                if os.path.isfile(os.path.join(root, m.group(1))):
                    errors.append((relative, f"includes the engine header <{m.group(1)}> with angle brackets", where))
                continue
            m = QUOTED.match(line)
            included = m.group(1) if m else None
            m = None if m else COMPUTED.match(line)
            if m:
                included = expand(m.group(1))
                if included is None:
                    continue  # an outside library's macro
                if not included:
                    errors.append((relative, f"includes through the macro {m.group(1)}, which the layering check "
                                             f"cannot follow; write the header's path", where))
                    continue
            if not included:
                continue
            if ".." in included.split("/"):
                errors.append((relative, f"includes {included} through a climbing path; write it from its "
                                         f"library's folder", where))
                continue
            target = os.path.normpath(os.path.join(root, included))
            if not os.path.exists(target):
                target = os.path.normpath(os.path.join(folder, included))
            found = owner_of(target, folders)
            if not found:
                continue
            used_folder, used = found
            if os.path.dirname(target) != used_folder and os.path.dirname(target) not in libs[used]["parts"]:
                errors.append((relative, f"includes {included} from a sub-folder of {used} that is no library", where))
            elif rank(used) > rank(name):
                errors.append((relative, f"includes {included} of {describe(used)}, a higher layer than "
                                         f"{describe(name)}", where))
            elif used not in allowed:
                errors.append((relative, f"includes {included} of {used}, which {name} does not declare", where))
        for number in read[path]["lambdas"]:
            errors.append((relative, "a lambda that captures Core asks it for an object at each call; hand the "
                                     "object in when the service is built, or read Core::Live()", f"{relative}:{number}"))
        for kind, qualified, number in scanned[path]:
            where = f"{relative}:{number}"
            if kind == "define":
                # A class is one library's: a second definition of it elsewhere is a copy.
                for owner in sorted(defined_by.get(qualified, set()) - {name}):
                    higher = f", a higher layer than {describe(name)}" if rank(owner) > rank(name) else ""
                    errors.append((relative, f"defines class {qualified}, which {describe(owner)} defines too{higher}; "
                                             f"include its header instead of a copy", where))
            elif kind == "forward":
                for owner in sorted(defined_by.get(qualified, ())):
                    if rank(owner) > rank(name):
                        errors.append((relative, f"forward-declares {qualified} of {describe(owner)}, a higher layer "
                                                 f"than {describe(name)}", where))
            elif kind in ("named", "friend"):
                # The class the key names: the innermost namespace's, else an outer one's.
                how = "names class {} of {} in a declaration" if kind == "named" else "befriends class {} of {}"
                for candidate in enclosing_candidates(qualified):
                    owners = defined_by.get(candidate, ())
                    higher = sorted(o for o in owners if rank(o) > rank(name))
                    for owner in higher:
                        errors.append((relative, how.format(candidate, describe(owner)) +
                                       f", a higher layer than {describe(name)}", where))
                    if owners:
                        break
            elif kind in ("extern", "prototype"):
                function, types = (qualified.split("(", 1) + [""])[:2]
                for candidate in enclosing_candidates(function):
                    candidate += f"({types}" if kind == "prototype" else ""
                    owners = symbol_defined_by.get(candidate, set())
                    if not owners:
                        continue
                    if name in owners:
                        break  # its own library defines what it declares
                    owners = {o for o in owners if not (libs[o]["module"] and name in libs[o]["deps"])}
                    declares = f"declares {candidate} extern" if kind == "extern" else f"declares {candidate}"
                    for owner in sorted(owners):
                        if rank(owner) > rank(name):
                            errors.append((relative, f"{declares}, which {describe(owner)} defines, "
                                                     f"a higher layer than {describe(name)}", where))
                        elif owner not in allowed:
                            errors.append((relative, f"{declares}, which {owner} defines and {name} "
                                                     f"does not declare", where))
                    break

    cache.save()
    if build:
        classes = {tuple(qualified.split("::")): owners for qualified, owners in defined_by.items()}
        errors += build.symbol_errors(classes)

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
