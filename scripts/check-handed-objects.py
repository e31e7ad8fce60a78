#!/usr/bin/env python3
"""Checks that the engine's services are handed their objects instead of looking them up.

Core makes the session's objects in a fixed order and hands each service, when it builds it,
the objects made before it (a pointer the service keeps) and those made after it as cells Core
sets once in its completion step (LaterObject). Only what truly comes and goes while the
session runs is read at each call, from the live handle (Core::Live(), struct LiveObjects).
Fails, naming the file and line, on
- a lambda that captures Core (under any name: `[&core]`, `[c = &core]`, `[session]` for a
  `Core* session`, a default capture, `this` in a class that holds Core) and asks it for a
  session object when it runs (`core.GetHUD()`, `c->GetRoom()`, `core.Objects()`);
- a class that holds Core and asks it for a session object in its methods (`m_core.GetHUD()`,
  `this->m_core.GetRoom()`);
- a lambda in Core's own code that captures `this` and reads one of Core's object slots when it
  runs (`[this] { return m_camera.Get(); }`);
- a read of a live-handle field that LiveObjects does not declare as coming and going, and a
  LiveObjects field that is not declared on its own line below a comment saying why it comes
  and goes;
- a member that refers to a SessionObjects (a reference or a pointer: Core's set read at each
  call), and a lambda that captures a SessionObjects by reference and reads it when it runs.
What Core keeps as plain values (the build number, the video memory figure, the window
handle), the projects' and the preview's questions, and Core's actions pass.

usage: check-handed-objects.py SOURCE_ROOT STAMP
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inl")
SESSION_OBJECTS = os.path.join("application", "core", "sessionobjects.h")
# Core's getters of objects that are not in the session objects' list.
OTHER_OBJECT_GETTERS = {"GetMaterialFactory", "GetProjectSession", "GetIntensityToggleListener", "GetSettings",
                        "GetSharedToolchainManager", "GetOpenProjects", "Objects"}
CORE_HOLDER = re.compile(r"\bCore\s*(?:\*\s*const\b|\*|&|>)\s*([A-Za-z_]\w*)")
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(\([^()]*(?:\([^()]*\)[^()]*)*\))?\s*[\w\s:<>,*&\->]*?\{")
SESSION_HOLDER = re.compile(r"\bSessionObjects\s*(?:const\s*)?([&*]?)\s*(?:const\s+)?([A-Za-z_]\w*)\s*[;=,)]")
LIVE_HOLDER = re.compile(r"\bLiveObjects\s*(?:const\s*)?[&*]\s*(?:const\s+)?([A-Za-z_]\w*)")
# A lambda's capture of the live handle: `live = &core.Live()`, `&live = core.Live()`.
LIVE_CAPTURE = re.compile(r"^&?\s*([A-Za-z_]\w*)\s*=\s*&?\s*[A-Za-z_]\w*\s*(?:\.|->)\s*Live\s*\(\s*\)\s*$")


def strip_comments_and_strings(text):
    """The text with comments and string and character literals blanked (line breaks kept)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c in "\"'":
            raw = c == '"' and i > 0 and text[i - 1] == "R"
            if raw:
                m = re.compile(r'"([^(\s]*)\(').match(text, i)
                end = text.find(")" + (m.group(1) if m else "") + '"', i)
                j = n if end < 0 else end + len(m.group(1) if m else "") + 2
            else:
                j = i + 1
                while j < n and text[j] != c and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                j = min(j + 1, n)
            out.append(c + "".join(ch if ch == "\n" else " " for ch in text[i + 1:j - 1]) + (c if j - i > 1 else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def line_of(code, index):
    return code.count("\n", 0, index) + 1


def body_end(code, brace):
    """The index just past the `}` that closes the `{` at `brace`."""
    depth, i = 0, brace
    while i < len(code):
        if code[i] == "{":
            depth += 1
        elif code[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return len(code)


def read_session_declarations(root):
    """The object getters and slot names of Core's session objects, the LiveObjects fields and
    the problems of their declarations."""
    path = os.path.join(root, SESSION_OBJECTS)
    getters, slots, live, problems = set(OTHER_OBJECT_GETTERS), set(), set(), []
    if not os.path.exists(path):
        return getters, slots, live, problems
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for _, name, accessor in re.findall(r"X\(\s*([\w:]+)\s*,\s*(\w+)\s*,\s*(\w+)\s*\)", text):
        getters.add(accessor)
        slots.add("m_" + name)
    slots.add("m_materialFactory")
    m = re.search(r"\bstruct\s+LiveObjects\s*\{", text)
    if not m:
        return getters, slots, live, problems
    lines = text[m.end():body_end(text, m.end() - 1) - 1].split("\n")
    first = text.count("\n", 0, m.end()) + 1
    comment = False
    for k, raw in enumerate(lines):
        line = raw.strip()
        where = f"{SESSION_OBJECTS}:{first + k}"
        if not line:
            comment = False
            continue
        if line.startswith("//"):
            comment = True
            continue
        names = re.findall(r"([A-Za-z_]\w*)\s*(?:=[^,;]*)?(?=[,;])", line.split("//")[0])
        if len(names) > 1:
            problems.append((where, "declares several live fields on one line: each goes on its own, with why it "
                                    "comes and goes"))
        elif names and not comment:
            problems.append((where, f"declares the live field {names[0]} without a comment saying why it comes and "
                                    "goes"))
        live.update(names)
        comment = False
    return getters, slots, live, problems


def core_members(code):
    """The members declared to hold Core (`Core& m_core;`), which a class's methods in another
    file use too."""
    return {h for h in CORE_HOLDER.findall(code) if h.startswith("m_")}


def constructor_bodies(code):
    """The ranges of the constructors defined at namespace scope (`A::A(...) : ... { ... }`):
    what they read is read once, as the object is built."""
    ranges, depth, start = [], 0, 0
    for i, c in enumerate(code):
        if c == "{":
            if depth == 0:
                head = code[start:i]
                if re.search(r"\b(\w+)\s*::\s*\1\s*\(", head):
                    ranges.append((start, body_end(code, i)))
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                start = i + 1
        elif c == ";" and depth == 0:
            start = i + 1
    return ranges


def check_file(relative, code, getters, slots, live_fields, members):
    found = []  # (line, message)
    getter = r"(?:\.|->)\s*(?:" + "|".join(sorted(getters)) + r")\s*\("
    holders = set(CORE_HOLDER.findall(code)) | members

    # A class that holds Core asks it for an object in its methods.
    if members:
        lookup = re.compile(r"(?:\bthis\s*->\s*)?\b(?:" + "|".join(sorted(members)) + r")\s*" + getter)
        # Read once: in a constructor, or in a lambda's captures as the lambda is made.
        building = constructor_bodies(code) + [(m.start(1), m.end(1)) for m in LAMBDA.finditer(code)]
        for call in lookup.finditer(code):
            if any(begin <= call.start() < end for begin, end in building):
                continue
            # A member taking its copy of the objects once, as Core is made beside it.
            line_start = code.rfind("\n", 0, call.start()) + 1
            if "Objects" in call.group(0) and re.fullmatch(r"\s*m_\w+\s*=\s*", code[line_start:call.start()]):
                continue
            found.append((line_of(code, call.start()), "asks the Core it holds for an object at each call: hand the "
                                                       "object in when it is built"))

    # Lambdas that capture Core under some name and ask it when they run.
    for m in LAMBDA.finditer(code):
        raw = [c.strip() for c in m.group(1).split(",") if c.strip()]
        if not raw:
            continue
        names = set()
        for capture in raw:
            if capture in ("&", "="):
                names |= holders
                continue
            name, equals, init = capture.partition("=")
            name = name.strip().lstrip("&").strip()
            if equals:
                # An alias of Core or of `this`: `c = &core`, `&c = core`, `self = this`.
                alias = re.fullmatch(r"\s*[&*]?\s*([A-Za-z_]\w*)\s*", init)
                if alias and (alias.group(1) in holders or (alias.group(1) == "this" and members)):
                    names.add(name)
            elif name in ("this", "*this"):
                names |= members
            elif name in holders:
                names.add(name)
        if not names:
            continue
        end = body_end(code, m.end() - 1)
        lookup = re.compile(r"(?:\bthis\s*->\s*)?\b(?:" + "|".join(sorted(names)) + r")\s*" + getter)
        for call in lookup.finditer(code, m.end(), end):
            if members and re.match(r"(?:this\s*->\s*)?(?:" + "|".join(sorted(members)) + r")\b", call.group(0)):
                continue  # reported above
            found.append((line_of(code, call.start()), "a lambda that captures Core asks it for an object at each "
                                                       "call: hand the object in when the service is built"))

    # Core's own lambdas reading its slots.
    if re.search(r"\bCore\s*::\s*\w+\s*\(", code):
        slot = re.compile(r"\b(?:" + "|".join(sorted(slots)) + r")\s*\.\s*Get\s*\(") if slots else None
        for m in LAMBDA.finditer(code):
            raw = [c.strip() for c in m.group(1).split(",")]
            if not slot or not ({"this", "&", "=", "*this"} & set(raw)):
                continue
            end = body_end(code, m.end() - 1)
            for call in slot.finditer(code, m.end(), end):
                found.append((line_of(code, call.start()), "a lambda of Core reads one of its objects at each call: "
                                                           "hand it the object when it is built"))

    # Live-handle fields that do not come and go.
    if live_fields is not None:
        reads = [(r.start(), r.group(1)) for r in re.finditer(r"\bLive\s*\(\s*\)\s*(?:\.|->)\s*([A-Za-z_]\w*)", code)]
        scopes = [(set(LIVE_HOLDER.findall(code)), 0, len(code))]
        for m in LAMBDA.finditer(code):
            captured = {c.group(1) for c in map(LIVE_CAPTURE.match, (s.strip() for s in m.group(1).split(","))) if c}
            if captured:
                scopes.append((captured, m.end(), body_end(code, m.end() - 1)))
        for names, begin, end in scopes:
            if names:
                pattern = re.compile(r"\b(?:" + "|".join(sorted(names)) + r")\s*(?:\.|->)\s*([A-Za-z_]\w*)")
                reads += [(r.start(), r.group(1)) for r in pattern.finditer(code, begin, end)]
        for index, field in reads:
            if field not in live_fields:
                found.append((line_of(code, index), f"reads {field} from the live handle, which holds only what "
                                                    "comes and goes: hand the object in when it is built"))

    # References to Core's set of objects, read at each call.
    session_holders = {}
    for m in SESSION_HOLDER.finditer(code):
        session_holders[m.group(2)] = m.group(1)
        if m.group(2).startswith("m_") and m.group(1):
            found.append((line_of(code, m.start()), f"the member {m.group(2)} refers to Core's objects and reads "
                                                    "them at each call: keep the objects it uses"))
    for m in LAMBDA.finditer(code):
        raw = [c.strip() for c in m.group(1).split(",") if c.strip()]
        names = set(session_holders) if "&" in raw else set()
        for capture in raw:
            name, equals, init = capture.partition("=")
            name = name.strip()
            if not equals and name.startswith("&"):
                names.add(name[1:].strip())
            elif equals:
                source = re.fullmatch(r"\s*(&?)\s*([A-Za-z_]\w*)\s*", init)
                if source and source.group(2) in session_holders and (source.group(1) or name.startswith("&")):
                    names.add(name.lstrip("&").strip())
                elif source and source.group(2) in session_holders and session_holders[source.group(2)] == "*":
                    names.add(name)
        names = {n for n in names if n in session_holders or any(
            c.partition("=")[0].strip().lstrip("&").strip() == n and "=" in c for c in raw)}
        if not names:
            continue
        end = body_end(code, m.end() - 1)
        pattern = re.compile(r"\b(?:" + "|".join(sorted(map(re.escape, names))) + r")\s*(?:\.|->)\s*[A-Za-z_]")
        for read in pattern.finditer(code, m.end(), end):
            found.append((line_of(code, read.start()), "a lambda reads Core's objects through a reference at each "
                                                       "call: capture the objects it uses"))
    return [(f"{relative}:{line}", message) for line, message in sorted(set(found))]


def main():
    if len(sys.argv) != 3:
        print("usage: check-handed-objects.py SOURCE_ROOT STAMP", file=sys.stderr)
        return 2
    root, stamp = os.path.normpath(sys.argv[1]), sys.argv[2]
    getters, slots, live_fields, errors = read_session_declarations(root)
    if not os.path.exists(os.path.join(root, SESSION_OBJECTS)):
        live_fields = None
    codes = {}
    for folder, _, files in os.walk(root):
        for entry in sorted(files):
            if entry.endswith(SOURCE_SUFFIXES):
                path = os.path.join(folder, entry)
                with open(path, encoding="utf-8", errors="replace") as f:
                    codes[os.path.relpath(path, root)] = strip_comments_and_strings(f.read())
    for relative, code in sorted(codes.items()):
        # A class's members are declared in its header: the file's own and those it includes.
        members = core_members(code)
        with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as f:
            for included in QUOTED.findall(f.read()):
                members |= core_members(codes.get(os.path.normpath(included), ""))
        errors += check_file(relative, code, getters, slots, live_fields, members)
    if errors:
        for where, message in sorted(errors):
            print(f"{where}: {message}", file=sys.stderr)
        print(f"{len(errors)} look-ups of objects a service could have been handed (scripts/check-handed-objects.py)",
              file=sys.stderr)
        if os.path.exists(stamp):
            os.remove(stamp)
        return 1
    with open(stamp, "w", encoding="utf-8") as f:
        f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
