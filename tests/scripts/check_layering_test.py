#!/usr/bin/env python3
"""The layering check on small generated trees: a clean tree passes; each kind of violation
(declared, linked and included edges, links through generator expressions, climbing includes,
includes however the preprocessor lets them be spelled, forward declarations, class keys and
friends naming a higher class, copied class definitions, a top folder of two layers, extern declarations and prototypes in
place of an include, includes through macros, services asking Core for an object per call)
fails with a line that names it and leaves no stamp. What a build did (its link graph, the
files its compiler read, its objects' symbols) is tried in check_layering_build_test.py."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

# Library name -> (folder or [folder, sub-folders it builds from...], declared libraries, rank[,
# linked libraries[, target type]]).
CLEAN_LIBS = {
    "low": ("low", [], 0),
    "high": ("high", ["low", "inner"], 1),
    "inner": ("high/inner", ["low"], 1),
}
CLEAN_FILES = {
    "low/low.h": "#pragma once\nnamespace Low {\nclass Thing {};\n}  // namespace Low\n",
    # A class key in a template's parameters, a C structure, a friend; an outside symbol
    # declared extern; an outside library's include macro.
    "low/low.cpp": '#include "low/low.h"\n#include <vector>\n#include FT_FREETYPE_H\n'
                   "template <class T, class U = int> struct Box;\nstruct stat status;\n"
                   "struct Low2 {\n    friend class Thing;\n};\nextern char** environ;\n"
                   # Overloads of one name in several libraries: the prototype is low's own.
                   "void Write(int value);\nvoid Write(int value) {}\n",
    "high/high.h": "#pragma once\n// class Owner; in a comment is no declaration\n"
                   "namespace Low {\nclass Thing;\n}\nclass Owner {\n    class Part;\n    friend class Other;\n};\n",
    "high/high.cpp": '#include "low/low.h"\n#include "high/high.h"\n#include "high/inner/inner.h"\n'
                     'Owner* g_owner = nullptr;\nextern "C" void HighEntry(int) {}\n'
                     'void Write(const Owner& owner) {}\nnamespace Up {\nint Count(const Owner& o, int n = 1) { return n; }\n}\n',
    "high/inner/inner.h": '#include "low/low.h"\nclass Owner;\n',
}


def run(libs, files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        with open(os.path.join(root, "layering.txt"), "w") as f:
            for name, (folder, deps, rank, *more) in libs.items():
                linked = ",".join(more[0]) if more else ""
                kind = more[1] if len(more) > 1 else "STATIC_LIBRARY"
                folders = ",".join(os.path.join(root, part) for part in ([folder] if isinstance(folder, str) else folder))
                f.write(f"{name}|{folders}|{','.join(deps)}|{rank}|layer{rank}|{linked}|{kind}\n")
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


# A library that declares the entry of a plug-in, and the plug-in (a folder of its own, a higher
# layer) that defines it.
PLUGIN_FILES = changed(CLEAN_FILES,
                       plugin__plugin_dot_cpp='#include "low/low.h"\nextern "C" int LowPlugin(void) { return 1; }\n',
                       low__low_dot_h='#pragma once\nextern "C" int LowPlugin(void);\nnamespace Low {\nclass Thing {};\n}\n')

# (label, libraries, files, expected text in the error output; empty for a pass)
CASES = [
    # A sub-folder that is a library of its own belongs to that library, not to its parent;
    # forward declarations of lower or equal libraries' classes, nested classes and friends pass.
    ("clean tree", CLEAN_LIBS, CLEAN_FILES, ""),
    ("undeclared include", with_libs(high=("high", ["inner"], 1)), CLEAN_FILES,
     "high/high.cpp:1: includes low/low.h of low, which high does not declare"),
    ("undeclared include from a sub-folder library", with_libs(inner=("high/inner", [], 1)), CLEAN_FILES,
     "high/inner/inner.h:1: includes low/low.h of low, which inner does not declare"),
    # Every engine include starts at its library's folder, even one the library may make.
    ("climbing include", CLEAN_LIBS, changed(CLEAN_FILES, high__inner__inner_dot_h='#include "../../low/low.h"\n'),
     "high/inner/inner.h:1: includes ../../low/low.h through a climbing path"),
    ("cycle", with_libs(low=("low", ["inner"], 1)), CLEAN_FILES, "cycle: "),
    # A top folder holds one layer: a lower library in a higher one's folder mixes two.
    ("top folder of two layers", with_libs(inner=("high/inner", ["low"], 0)), CLEAN_FILES,
     "the folder high/ holds libraries of more than one layer (layer0: inner; layer1: high)"),
    ("unknown library", with_libs(low=("low", ["nothing"], 0)), CLEAN_FILES,
     "low declares nothing, which is no engine library"),
    ("declared upward edge", with_libs(low=("low", ["top"], 0), top=("top", [], 2)), CLEAN_FILES,
     "low (layer layer0) declares top (layer layer2), a higher layer"),
    ("linked upward edge", with_libs(low=("low", [], 0, ["high"])), CLEAN_FILES,
     "low (layer layer0) links high (layer layer1), a higher layer"),
    ("link through a generator expression", with_libs(low=("low", [], 0, ["$<BUILD_INTERFACE:high>"])), CLEAN_FILES,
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
    # A sub-folder the library builds from (FOLDERS) holds headers of the library itself.
    ("include from a sub-folder the library builds from", with_libs(low=(["low", "low/helper"], [], 0)),
     changed(CLEAN_FILES, low__helper__helper_dot_h="#pragma once\n",
             low__low_dot_cpp='#include "low/low.h"\n#include "low/helper/helper.h"\n'),
     ""),
    ("its files are the library's", with_libs(low=(["low", "low/helper"], [], 0)),
     changed(CLEAN_FILES, low__helper__helper_dot_cpp='#include "high/high.h"\n'),
     "low/helper/helper.cpp:1: includes high/high.h of high (layer layer1), a higher layer than low"),
    ("files of a non-library sub-folder are checked", CLEAN_LIBS,
     changed(CLEAN_FILES, low__helper__helper_dot_cpp='#include "high/high.h"\n'),
     "low/helper/helper.cpp:1: includes high/high.h of high"),
    ("forward declaration of a higher class", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_h="#pragma once\nclass Owner;\nnamespace Low {\nclass Thing {};\n}\n"),
     "low/low.h:2: forward-declares Owner of high (layer layer1), a higher layer than low (layer layer0)"),
    # A class key inside a declaration declares the class as a forward declaration does.
    ("class key in a parameter", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_h="#pragma once\nnamespace Low {\nvoid Use(int n, class Owner* owner);\n}\n"),
     "low/low.h:3: names class Owner of high (layer layer1) in a declaration, a higher layer than low"),
    ("class key in a member's template argument", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_h="#pragma once\nstruct Low3 {\n    std::unique_ptr<class Owner> m_owner;\n};\n"),
     "low/low.h:3: names class Owner of high"),
    # Declared extern instead of included: the one shared library links it all the same.
    ("extern variable of a higher library", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_cpp="extern void* g_owner;\n"),
     "low/low.cpp:1: declares g_owner extern, which high (layer layer1) defines, a higher layer than low"),
    ("extern function in a linkage block", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_cpp='extern "C" {\nvoid HighEntry(int);\n}\n'),
     "low/low.cpp:2: declares HighEntry extern, which high (layer layer1) defines"),
    # A prototype without `extern` declares the function as well; the call links it.
    ("prototype of a higher library's function", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_cpp="class Owner;\nvoid Write(const Owner&);\n"),
     "low/low.cpp:2: declares Write(const Owner &), which high (layer layer1) defines"),
    ("prototype in a namespace with a default argument", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_cpp="namespace Up {\nint Count(const Owner& owner, int = 2);\n"
                                           "int Use() { return Count(*(Owner*)0); }\n}\n"),
     "low/low.cpp:2: declares Up::Count(const Owner &,int), which high (layer layer1) defines"),
    ("friend of a higher class", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_h="#pragma once\nnamespace Low {\nclass Thing {\n    friend class ::Owner;\n};\n}\n"),
     "low/low.h:4: befriends class Owner of high (layer layer1), a higher layer than low"),
    ("friend named from its namespace", CLEAN_LIBS,
     changed(CLEAN_FILES, high__high_dot_h="#pragma once\nnamespace Up {\nstruct Top {};\n}\n",
             low__low_dot_h="#pragma once\nnamespace Up {\nstruct Low4 {\n    friend struct Top;\n};\n}\n"),
     "low/low.h:4: befriends class Up::Top of high"),
    ("extern of an undeclared library", with_libs(inner=("high/inner", [], 1)),
     changed(CLEAN_FILES, high__inner__inner_dot_h='extern "C" void HighEntry(int);\n'),
     "high/inner/inner.h:1: declares HighEntry extern, which high defines and inner does not declare"),
    # A module opened at run time implements the entry its library declares; a library linked
    # into the engine that defines it is an upward edge.
    ("entry of a module", with_libs(plugin=("plugin", ["low"], 2, [], "MODULE_LIBRARY")), PLUGIN_FILES, ""),
    ("function of a higher static library", with_libs(plugin=("plugin", ["low"], 2)), PLUGIN_FILES,
     "low/low.h:2: declares LowPlugin extern, which plugin (layer layer2) defines"),
    # Includes through macros: followed to their path, or refused.
    ("include through a macro", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_cpp='#define HIGH "high/high.h"\n#define HEADER HIGH\n#include HEADER\n'),
     "low/low.cpp:3: includes high/high.h of high (layer layer1), a higher layer than low"),
    # A comment or a raw string holds no directive.
    ("include inside a comment or a raw string", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_cpp='/*\n#include "high/high.h"\n*/\nconst char* k = R"(\n#include "high/high.h"\n)";\n'),
     ""),
    # A class of a header defined again in another library is a copy; a class of an unnamed
    # namespace is its file's own.
    ("copied class definition", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_cpp="class Owner {\n    int m_part;\n};\n"),
     "low/low.cpp:1: defines class Owner, which high (layer layer1) defines too, a higher layer than low"),
    ("class of an unnamed namespace", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_cpp="namespace {\nclass Owner {\n    int m_part;\n};\n}\n"),
     ""),
    ("include through a function-like macro", CLEAN_LIBS,
     changed(CLEAN_FILES, low__low_dot_cpp="#define HEADER(x) #x\n#include HEADER(high/high.h)\n"),
     "low/low.cpp:2: includes through the macro HEADER, which the layering check cannot follow"),
    ("forward declaration inside a namespace", CLEAN_LIBS,
     changed(CLEAN_FILES, high__high_dot_h="#pragma once\nnamespace Up {\nstruct Top {};\n}\n",
             low__low_dot_h="#pragma once\nnamespace Up {\nstruct Top;\n}  // namespace Up\n"),
     "low/low.h:3: forward-declares Up::Top of high"),
    # Services that ask Core for an object when they run, under any name Core goes by; what a
    # service reads from the live handle, or is handed when it is built, passes.
    ("a lambda asking the Core it captures", CLEAN_LIBS,
     changed(CLEAN_FILES, high__services_dot_cpp="class Core;\nauto Make(Core& core) {\n"
             "    return [&core] { return core.GetHUD(); };\n}\n"),
     "high/services.cpp:3: a lambda that captures Core asks it for an object at each call"),
    ("a lambda asking Core by another name", CLEAN_LIBS,
     changed(CLEAN_FILES, high__services_dot_cpp="class Core;\nauto Make(Core& core) {\n    Core* session = &core;\n"
             "    return [session](int) -> bool {\n        return session->GetRoom() != nullptr;\n    };\n}\n"),
     "high/services.cpp:5: a lambda that captures Core"),
    ("a lambda asking a member that holds Core", CLEAN_LIBS,
     changed(CLEAN_FILES, high__services_dot_cpp="class Core;\nstruct A {\n    Core& m_core;\n"
             "    auto F() { return [this] { return m_core.GetCamera(); }; }\n};\n"),
     "high/services.cpp:4: a lambda that captures Core"),
    ("services handed in or read live", CLEAN_LIBS,
     changed(CLEAN_FILES, high__services_dot_cpp="class Core;\nauto Make(Core& core) {\n"
             "    auto* hud = core.GetHUD();\n    const auto& live = core.Live();\n"
             "    return [hud, &live, &core] { core.SetProject(nullptr); return core.GetBuildNumber() ? hud : nullptr; };\n}\n"),
     ""),
]

# Spellings the preprocessor reads as `#include`: a comment for a space, a line joined to the
# next by a backslash, the digraph for `#`, no space before the path; (label, text, line).
SPELLINGS = [
    ("a comment inside", '#/* x */include "high/high.h"\n', 1),
    ("line continuations", 'int a;\n  # \\\ninclude \\\n "high/high.h"\n', 2),
    ("a digraph and no space", '%:include"high/high.h"\n', 1),
]
CASES += [(f"include spelled with {label}", CLEAN_LIBS, changed(CLEAN_FILES, low__low_dot_cpp=text),
           f"low/low.cpp:{line}: includes high/high.h of high (layer layer1), a higher layer than low")
          for label, text, line in SPELLINGS]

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
