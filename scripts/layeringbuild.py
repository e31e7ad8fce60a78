"""What the build did, read for the layering check (scripts/check-layering.py):
- the link graph CMake computed: its file API's code model (the query is written by
  cmake/QvLayering.cmake), with links through INTERFACE and ALIAS targets and generator
  expressions resolved to the targets they reach;
- every file the compiler read for each object: the dependency output of its compile (Ninja's
  log, `ninja -t deps`, or the depfiles beside the objects), so an include by any spelling, in
  any file, or by a compile flag (`-include`) is seen;
- the symbols of each object (`nm`): what an object refers to or defines, which no include
  shows (a function declared inside a function body, a class copied from another library).
"""
import concurrent.futures
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".cxx")
OBJECT_DIR = re.compile(r"/CMakeFiles/([^/]+)\.dir/")
OUTPUT = re.compile(r"\s-o\s+(\S+)")
# nm's one-letter kinds: defined global symbols (weak ones included), undefined references.
DEFINED = set("ABCDGRSTVWiu")
UNDEFINED = set("Uvw")


class BuildError(Exception):
    """The build folder lacks what the check reads."""


class Layers:
    """The libraries of the manifest: their ranks, folders and what each may use."""

    def __init__(self, libs, root):
        self.libs = libs
        self.root = root
        self.folders = {lib["folder"]: name for name, lib in libs.items()}
        self._allowed = {}
        self._owners = {}

    def rank(self, name):
        return self.libs[name]["rank"]

    def describe(self, name):
        return f"{name} (layer {self.libs[name]['layer']})"

    def allowed(self, name):
        """The library, what it declares, and what those declare: what its objects may reach."""
        if name not in self._allowed:
            seen = {name}
            stack = [name]
            while stack:
                for dep in self.libs[stack.pop()]["deps"]:
                    if dep in self.libs and dep not in seen:
                        seen.add(dep)
                        stack.append(dep)
            self._allowed[name] = seen
        return self._allowed[name]

    def owner(self, path):
        """The library whose folder holds the file (the innermost), or None."""
        folder = os.path.dirname(path)
        if folder not in self._owners:
            self._owners[folder] = self.folders.get(folder) or (
                None if folder == os.path.dirname(folder) else self.owner(folder))
        return self._owners[folder]

    def shown(self, path):
        """A path as the messages give it: under the source root, else as it is."""
        relative = os.path.relpath(path, self.root)
        return path if relative.startswith("..") else relative


def _read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def _frame(graph, index):
    """`file:line` of a backtrace: its innermost frame in a CMakeLists.txt (a link made inside a
    helper function is shown where the helper was called)."""
    nodes = graph.get("nodes", [])
    files = graph.get("files", [])
    first = None
    while index is not None and 0 <= index < len(nodes):
        node = nodes[index]
        where = files[node["file"]] + (f":{node['line']}" if node.get("line") else "")
        first = first or where
        if files[node["file"]].endswith("CMakeLists.txt"):
            return where
        index = node.get("parent")
    return first or ""


def read_codemodel(build):
    """{target: {"type", "deps": [(target, where)]}} from the code model CMake last wrote."""
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    indexes = sorted(glob.glob(os.path.join(reply, "index-*.json")))
    model = None
    if indexes:
        model = _read_json(indexes[-1]).get("reply", {}).get("client-qvistor", {}).get("codemodel-v2")
    if not model or "jsonFile" not in model:
        raise BuildError(f"CMake wrote no code model into {reply}: run cmake on {build} once more "
                         f"(it writes one when its query is there before it starts)")
    configurations = _read_json(os.path.join(reply, model["jsonFile"]))["configurations"]
    targets = {}
    listed = configurations[0]["targets"]
    names = {t["id"]: t["name"] for t in listed}
    for entry in listed:
        target = _read_json(os.path.join(reply, entry["jsonFile"]))
        graph = target.get("backtraceGraph", {})
        targets[target["name"]] = {
            "type": target["type"],
            "deps": [(names[d["id"]], _frame(graph, d.get("backtrace"))) for d in target.get("dependencies", [])
                     if d["id"] in names],
            "artifacts": [os.path.normpath(os.path.join(build, a["path"])) for a in target.get("artifacts", [])],
            # Where it is made, and where each include folder it compiles with came from (a
            # library's header folder comes with the link that reaches the library).
            "defined": _frame(graph, target.get("backtrace")),
            "includes": {os.path.normpath(i["path"]): _frame(graph, i.get("backtrace"))
                         for group in target.get("compileGroups", []) for i in group.get("includes", [])},
            # Where each compile flag that forces a file in (-include) was given.
            "forced": [(f["fragment"], _frame(graph, f.get("backtrace")))
                       for group in target.get("compileGroups", []) for f in group.get("compileCommandFragments", [])
                       if "-include" in f["fragment"]],
            # What its link line names: archives, shared libraries, -l and -L flags.
            "libraries": [f["fragment"] for f in target.get("link", {}).get("commandFragments", [])
                          if f.get("role") in ("libraries", "libraryPath")],
        }
    return targets


def read_compile_commands(build):
    """{object: (target, directory, command)} of every compile the build runs now."""
    path = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(path):
        raise BuildError(f"{path} is missing: the build writes it with CMAKE_EXPORT_COMPILE_COMMANDS on")
    compiles = {}
    for entry in _read_json(path):
        command = entry.get("command") or shlex.join(entry.get("arguments", []))
        found = OUTPUT.search(command)
        if not found:
            continue
        obj = os.path.normpath(os.path.join(entry["directory"], found.group(1)))
        target = OBJECT_DIR.search(obj)
        if target:
            compiles[obj] = (target.group(1), entry["directory"], command)
    return compiles


def _parse_depfile(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read().replace("\\\n", " ")
    _, _, rest = text.partition(": ")
    return [p.replace("\\ ", " ") for p in re.findall(r"(?:\\ |\S)+", rest) if p != "\\"]


def read_dependencies(build, objects, ninja):
    """{object: [real paths of every file the compiler read for it]}. Ninja keeps what each
    compile's depfile listed in its log (`ninja -t deps` prints it) and deletes the file; other
    generators leave the depfile beside the object."""
    found = {}
    log = os.path.join(build, ".ninja_deps")
    if ninja and os.path.isfile(log):
        # Read from a copy beside an empty manifest: Ninja mends a log whose last record is cut
        # short by cutting it off, and the running build is still writing the original.
        nodes = [os.path.relpath(o, build) for o in objects]
        with tempfile.TemporaryDirectory() as copy:
            shutil.copyfile(log, os.path.join(copy, ".ninja_deps"))
            open(os.path.join(copy, "build.ninja"), "w").close()
            done = subprocess.run([ninja, "-C", copy, "-n", "-t", "deps", *nodes], capture_output=True, text=True)
        if done.returncode != 0:
            raise BuildError(f"{ninja} -t deps failed: {done.stderr.strip()}")
        current = None
        for line in done.stdout.splitlines():
            if line.startswith("    "):
                if current is not None:
                    found[current].append(line.strip())
            elif "#deps" in line:
                current = os.path.normpath(os.path.join(build, line.split(": #deps")[0]))
                found[current] = []
            else:
                current = None
    for obj in objects:
        if obj not in found and os.path.isfile(obj + ".d"):
            found[obj] = _parse_depfile(obj + ".d")
    missing = sorted(o for o in objects if o not in found)
    if missing:
        raise BuildError(f"no record of the files the compiler read for {missing[0]} (and {len(missing) - 1} "
                         f"more objects): build it with Ninja or a generator that keeps depfiles")
    real = {}
    for obj, paths in found.items():
        resolved = []
        for path in paths:
            if path not in real:
                real[path] = os.path.realpath(os.path.join(build, path))
            resolved.append(real[path])
        found[obj] = resolved
    return found


def read_symbols(objects, nm, jobs=4):
    """{object: (defined, undefined)}: the global symbols, mangled, each object defines and
    refers to."""
    objects = sorted(objects)
    chunks = [objects[i:i + 40] for i in range(0, len(objects), 40)]

    def run(chunk):
        done = subprocess.run([nm, "-A", "-P", *chunk], capture_output=True, text=True)
        if done.returncode != 0:
            raise BuildError(f"{nm} failed: {done.stderr.strip()}")
        return done.stdout

    symbols = {o: (set(), set()) for o in objects}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for out in pool.map(run, chunks):
            for line in out.splitlines():
                obj, _, rest = line.partition(": ")
                fields = rest.split()
                if len(fields) < 2 or obj not in symbols:
                    continue
                if fields[1] in DEFINED:
                    symbols[obj][0].add(fields[0])
                elif fields[1] in UNDEFINED:
                    symbols[obj][1].add(fields[0])
    return symbols


def nesting(symbol):
    """The class a mangled symbol belongs to, as its names outermost first: a member's
    (`_ZNK3Low5Thing3GetEv` -> Low, Thing), a constructor's or destructor's, a virtual table's or
    type information's (`_ZTV5Owner` -> Owner). Empty for a function or variable of a namespace
    alone (whose innermost name is no class), for the standard library's (a substitution
    instead of a name) and for an unnamed namespace's."""
    special = symbol.startswith(("_ZTV", "_ZTI", "_ZTS", "_ZTT"))
    if special:
        i = 4
    elif symbol.startswith("_ZN"):
        i = 2
    else:
        return ()
    nested = symbol.startswith("N", i)
    if nested:
        i += 1
        while i < len(symbol) and symbol[i] in "rVKRO":
            i += 1
    names = []
    while i < len(symbol) and symbol[i].isdigit():
        j = i
        while j < len(symbol) and symbol[j].isdigit():
            j += 1
        length = int(symbol[i:j])
        names.append(symbol[j:j + length])
        i = j + length
    if any(n.startswith("_GLOBAL__N") for n in names):
        return ()
    # A nested name ends with the member's own name, unless it is a constructor or destructor,
    # or the names stop at template arguments (`_ZN3BoxIiE3GetEv`: Box<int>::Get).
    if not special and not re.match(r"[CD]\d|I", symbol[i:i + 2]):
        names = names[:-1]
    return tuple(names)


LIBRARY_FOLDERS = ["/usr/local/lib", "/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib", "/lib"]


def outside_libraries(fragments, build):
    """The files of the outside libraries a link line names (-lname looked up as the linker
    does: the -L folders, then the system's)."""
    folders = []
    files = []
    for fragment in fragments:
        for word in shlex.split(fragment):
            if word.startswith("-L"):
                folders.append(word[2:])
            elif word.startswith("-l"):
                for folder in folders + LIBRARY_FOLDERS:
                    found = [os.path.join(folder, f"lib{word[2:]}{suffix}") for suffix in (".so", ".a")]
                    found = [f for f in found if os.path.isfile(f)]
                    if found:
                        files.append(found[0])
                        break
            elif not word.startswith("-"):
                # What this build makes (the engine's archives, its shared library under any
                # of its names, however far its links are made) is no outside library.
                path = os.path.normpath(os.path.join(build, word))
                if os.path.isfile(path) and not path.startswith(build + os.sep):
                    files.append(path)
    return files


def exported(library, nm):
    """The symbols an outside library defines: a shared one's dynamic symbols, an archive's."""
    dynamic = ["-D"] if ".so" in os.path.basename(library) else []
    done = subprocess.run([nm, *dynamic, "-P", "--defined-only", library], capture_output=True, text=True)
    return {line.split()[0] for line in done.stdout.splitlines() if line and not line.endswith(":")}


def demangle(symbols):
    """{mangled: readable} through c++filt (the mangled name where it is missing)."""
    symbols = sorted(symbols)
    try:
        done = subprocess.run(["c++filt"], input="\n".join(symbols), capture_output=True, text=True)
        readable = done.stdout.splitlines()
    except OSError:
        readable = []
    return {s: (readable[i] if i < len(readable) else s) for i, s in enumerate(symbols)}


class Build:
    """One build folder's code model, compiles, dependency records and symbols."""

    def __init__(self, layers, folder, ninja=None, nm="nm"):
        self.layers = layers
        self.folder = os.path.abspath(folder)
        self.nm = nm
        self.targets = read_codemodel(self.folder)
        compiles = read_compile_commands(self.folder)
        # The objects of every library and module of the manifest that this build made (a
        # target left out of it has none).
        self.compiles = {o: c for o, c in compiles.items() if c[0] in layers.libs and os.path.isfile(o)}
        self.reads = read_dependencies(self.folder, list(self.compiles), ninja)
        self.symbols = None
        self._outside = {}
        self._exports = {}
        self._trees = {}

    def target_of(self, obj):
        return self.compiles[obj][0]

    def sources_of(self, obj):
        """The library's own source files compiled into an object (several for a unity unit)."""
        name = self.target_of(obj)
        return [p for p in self.reads[obj] if p.endswith(SOURCE_SUFFIXES) and self.layers.owner(p) == name]

    def files_read(self):
        """{path: library} of every file of a library's folder that the compiler read."""
        found = {}
        for paths in self.reads.values():
            for path in paths:
                if path not in found:
                    found[path] = self.layers.owner(path)
        return {p: n for p, n in found.items() if n}

    def outside_symbols(self, name):
        """What the outside libraries define that the library's objects are linked with (its own
        link line, or those of the targets that link its archive): a reference one of them
        resolves is no edge to an engine library that defines the same name (a stand-in)."""
        if name not in self._outside:
            mine = set(self.targets.get(name, {}).get("artifacts", []))
            fragments = list(self.targets.get(name, {}).get("libraries", []))
            for target in self.targets.values():
                if any(os.path.normpath(os.path.join(self.folder, w)) in mine
                       for f in target["libraries"] for w in f.split()):
                    fragments += target["libraries"]
            symbols = set()
            for library in sorted(set(outside_libraries(fragments, self.folder))):
                if library not in self._exports:
                    self._exports[library] = exported(library, self.nm)
                symbols |= self._exports[library]
            self._outside[name] = symbols
        return self._outside[name]

    def link_errors(self):
        """A library whose target reaches a higher layer's library by linking: directly,
        through an INTERFACE, ALIAS or outside static library, or a generator expression.
        CMake's code model lists what each target depends on after resolving all of those."""
        layers = self.layers
        errors = []
        for name in sorted(layers.libs):
            if name not in self.targets:
                continue
            seen = set()
            stack = [(dep, where, None) for dep, where in self.targets[name]["deps"]]
            while stack:
                dep, where, via = stack.pop()
                if dep in seen or dep not in self.targets:
                    continue
                seen.add(dep)
                if dep in layers.libs:
                    if layers.rank(dep) > layers.rank(name):
                        through = f" through {via}" if via else ""
                        # The code model gives no place for a dependency; the link brought the
                        # library's header folder (cmake/QvHeaderTrees.cmake) along with it.
                        tree = os.path.join(self.folder, "include", dep)
                        where = where or self.targets[name]["includes"].get(tree) or self.targets[name]["defined"]
                        errors.append((name, f"{layers.describe(name)} links {layers.describe(dep)}{through}, "
                                             f"a higher layer (CMake's link graph)", where))
                elif self.targets[dep]["type"] in ("STATIC_LIBRARY", "OBJECT_LIBRARY"):
                    # An outside static library brings what it links along.
                    stack.extend((d, where, via or dep) for d, _ in self.targets[dep]["deps"])
        return errors

    def include_errors(self):
        """A header of a higher layer, or of a library the object's library does not reach
        through what it declares, among the files the compiler read for an object."""
        layers = self.layers
        errors = []
        reported = set()
        for obj in sorted(self.compiles):
            name = self.target_of(obj)
            allowed = layers.allowed(name)
            for path in self.reads[obj]:
                owner = layers.owner(path)
                if not owner or owner in allowed and layers.rank(owner) <= layers.rank(name):
                    continue
                if (name, path) in reported:
                    continue
                reported.add((name, path))
                includer, how = self.includer(obj, path)
                header = layers.shown(path)
                if layers.rank(owner) > layers.rank(name):
                    what = (f"includes {header} of {layers.describe(owner)}, a higher layer than "
                            f"{layers.describe(name)}")
                else:
                    what = (f"includes {header} of {owner}, which {name} does not declare (nor anything it "
                            f"declares)")
                what += f"{how} (the compiler read it for {os.path.relpath(obj, self.folder)})"
                errors.append((includer, what, self.line_naming(includer, os.path.basename(path))))
        return errors

    def includer(self, obj, header):
        """(file, how) that included the header first in the object's compile, from the
        compiler's own include tree (-H, read once per object); how names a compile flag that
        did."""
        if obj not in self._trees:
            self._trees[obj] = self.include_tree(obj)
        parents, forced = self._trees[obj]
        if header in parents:
            return self.layers.shown(parents[header]), ""
        if forced:
            # -H shows neither a forced file nor what it includes: the flag included it, named
            # where CMake was given it.
            flags = self.targets.get(self.target_of(obj), {}).get("forced", [])
            files = ", ".join(sorted(self.layers.shown(f) for f in forced))
            return (flags[0][1] if flags else files), f" through the compile flag -include {files}"
        main = self.sources_of(obj)
        return (self.layers.shown(main[0]) if main else os.path.relpath(obj, self.folder)), ""

    def include_tree(self, obj):
        """({header: the file that included it first}, {files forced in by -include}) of an
        object's compile, run again with -E -H."""
        _, directory, command = self.compiles[obj]
        words = shlex.split(command)
        forced = set()
        kept = []
        skip = False
        for i, word in enumerate(words):
            if skip:
                skip = False
                continue
            if word in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if word in ("-c", "-MD", "-MMD"):
                continue
            if word == "-include" and i + 1 < len(words):
                forced.add(os.path.realpath(os.path.join(directory, words[i + 1])))
            elif word.startswith("-include") and len(word) > len("-include"):
                forced.add(os.path.realpath(os.path.join(directory, word[len("-include"):])))
            kept.append(word)
        done = subprocess.run(kept + ["-E", "-H", "-o", os.devnull], cwd=directory, capture_output=True, text=True)
        main = self.sources_of(obj)
        parents = {}
        stack = []
        for line in done.stderr.splitlines():
            found = re.match(r"^(\.+) (.+)$", line)
            if not found:
                continue
            depth = len(found.group(1))
            path = os.path.realpath(os.path.join(directory, found.group(2)))
            del stack[depth - 1:]
            stack.append(path)
            if path not in parents:
                # At the first depth the main file includes it (a unity unit's own sources).
                parents[path] = stack[-2] if depth > 1 else (main[0] if main else path)
        return parents, forced

    def line_naming(self, shown, word):
        """`file:line` of the first line of a file that holds the word, else the file."""
        path = shown if os.path.isabs(shown) else os.path.join(self.layers.root, shown)
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    if re.search(r"\b" + re.escape(word) + r"\b", line):
                        return f"{shown}:{number}"
        except OSError:
            pass
        return shown

    def symbol_errors(self, classes):
        """What the objects refer to or define that their library may not use:
        - a symbol it refers to that only libraries outside its reach define (a function or
          variable declared by hand, at any scope, instead of including its header);
        - a symbol of a class that only libraries outside its reach define in their headers (a
          class copied instead of included: its members, virtual table or type information).
        `classes` maps a class's names (outermost first) to the libraries whose headers define it."""
        layers = self.layers
        if self.symbols is None:
            self.symbols = read_symbols(self.compiles, self.nm)
        definers = {}
        for obj, (defined, _) in self.symbols.items():
            name = self.target_of(obj)
            if self.targets.get(name, {}).get("type") != "STATIC_LIBRARY":
                continue  # a module's symbols are no library's to link
            for symbol in defined:
                definers.setdefault(symbol, set()).add(name)
        found = []  # (obj, symbol, owner, what)
        reported = set()
        for obj in sorted(self.symbols):
            name = self.target_of(obj)
            allowed = layers.allowed(name)
            defined, undefined = self.symbols[obj]
            for symbol in sorted(undefined):
                owners = definers.get(symbol, set())
                if (owners and not owners & allowed and (name, symbol) not in reported
                        and symbol not in self.outside_symbols(name)):
                    reported.add((name, symbol))
                    found.append((obj, symbol, min(owners, key=lambda o: (layers.rank(o), o)), "refers to"))
            for symbol in sorted(defined | undefined):
                names = nesting(symbol)
                for k in range(1, len(names) + 1):
                    owners = classes.get(names[:k])
                    if not owners or name in owners or owners & allowed:
                        continue
                    key = (name, names[:k])
                    if key not in reported:
                        reported.add(key)
                        found.append((obj, symbol, min(owners, key=lambda o: (layers.rank(o), o)),
                                      "class " + "::".join(names[:k])))
                    break
        readable = demangle({symbol for _, symbol, _, _ in found})
        errors = []
        for obj, symbol, owner, kind in found:
            name = self.target_of(obj)
            shown = readable[symbol]
            if kind == "refers to":
                what = f"refers to {shown}, which {layers.describe(owner)} defines"
                # The name as a source spells it: a function's or variable's own, a table's class.
                word = re.sub(r"^(?:vtable|typeinfo(?: name)?|VTT) for ", "", shown.split("(")[0]).split("::")[-1]
            else:
                what = (f"uses {kind} ({shown}), which {layers.describe(owner)} defines: a copy of a class of a "
                        f"library it may not use")
                word = kind.split("::")[-1].split()[-1]
            if layers.rank(owner) > layers.rank(name):
                what += f", a higher layer than {layers.describe(name)}"
            else:
                what += f", which {name} does not declare (nor anything it declares)"
            what += f" (in the symbols of {os.path.relpath(obj, self.folder)})"
            sources = self.sources_of(obj)
            where = ""
            for source in sources:
                where = self.line_naming(layers.shown(source), word)
                if ":" in where:
                    break
            if ":" not in where:
                where = ", ".join(layers.shown(s) for s in sources) or os.path.relpath(obj, self.folder)
            errors.append((name, what, where))
        return errors
