#!/usr/bin/env python3
"""The check of handed objects on a small generated tree: services handed their objects, cells
set later, the live handle's declared fields and Core's plain values pass; each way of reading
at call time an object a service could have been handed (a Core getter through any name Core
goes by, a member that holds Core, Core's own slots, an undeclared live field, a reference to
Core's set of objects) fails with the line that names it and leaves no stamp."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]

SESSION_OBJECTS = """#pragma once
#define QV_CORE_SESSION_OBJECTS(X)     \\
    X(HUD, hud, GetHUD)                \\
    X(RoomManager, room, GetRoom)      \\
    X(KZ::Camera, camera, GetCamera)
struct SessionObjects {
    HUD* hud = nullptr;
};
struct LiveObjects {
    // Comes and goes: the user opens and closes projects.
    const OpenProjects* projects = nullptr;
    // Comes and goes: the podium hands its preview over and takes it back.
    Preview* preview = nullptr;
};
"""
# What passes: objects handed in as the service is built (in its captures, or in a
# constructor), a cell set later, the live handle's declared fields, Core's values and actions.
CLEAN = """#include "application/core/core.h"
auto Make(Core& core) {
    const SessionObjects objects = core.Objects();
    HUD* const hud = core.GetHUD();
    // core.GetHUD() in a comment, and "core.GetRoom()" in a string, are no calls.
    const char* text = "[&core] { return core.GetRoom(); }";
    auto shown = [hud, room = core.HandLater(&SessionObjects::room), camera = objects.camera] { return hud && room; };
    auto value = [&core] { core.SetProject(nullptr); return core.GetBuildNumber() + core.HasGlfw(); };
    auto live = [session = &core.Live()] { return session->preview != nullptr; };
    auto projects = [&core] { return core.Live().projects->GetProject(); };
    auto cell = [hud = core.HandLater(&SessionObjects::hud)] { return hud.Get(); };
    return shown;
}
class Host {
public:
    explicit Host(Core& core);
private:
    Core& m_core;
    HUD* const m_hud;
    const SessionObjects m_objects;
};
Host::Host(Core& core) : m_core(core), m_hud(core.GetHUD()), m_objects(core.Objects()) {
    if (m_core.GetRoom()) m_core.SetProject(nullptr);
}
void Host::Act() { m_core.ForgetProject(nullptr); }
"""
CORE = """#include "application/core/core.h"
void Core::Create() {
    m_hud.Create([camera = m_camera.Get()] { return camera; });
    m_imageArc.Create([this] { return m_preview != nullptr; });
}
"""


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        stamp = os.path.join(root, "stamp")
        done = subprocess.run([sys.executable, SCRIPT, root, stamp], capture_output=True, text=True)
        return done.returncode, done.stderr, os.path.exists(stamp)


def tree(**files):
    result = {"application/core/sessionobjects.h": SESSION_OBJECTS, "application/services/clean.cpp": CLEAN,
              "application/core/core.cpp": CORE}
    result.update({k.replace("__", "/").replace("_dot_", "."): v for k, v in files.items()})
    return result


def service(body):
    return {"application__services__injected_dot_cpp": '#include "application/core/core.h"\n' + body}


ASKS = "a lambda that captures Core asks it for an object at each call"
HELD = "asks the Core it holds for an object at each call"
THROUGH = "a lambda reads Core's objects through a reference at each call"
CASES = [
    ("handed in, later, live or a value", tree(), ""),
    # A Core getter through each name Core goes by.
    ("by reference", tree(**service("auto Make(Core& core) {\n    return [&core] { return core.GetHUD(); };\n}\n")),
     f"application/services/injected.cpp:3: {ASKS}"),
    ("through an alias of its address", tree(**service(
        "auto Make(Core& core) {\n    return [c = &core] {\n        return c->GetHUD();\n    };\n}\n")),
     f"application/services/injected.cpp:4: {ASKS}"),
    ("through a reference alias", tree(**service("auto Make(Core& core) {\n    return [&c = core] { return c.GetRoom(); };\n}\n")),
     f"application/services/injected.cpp:3: {ASKS}"),
    ("through a pointer of another name", tree(**service(
        "auto Make(Core& core) {\n    Core* session = &core;\n    return [session](int) -> bool { return session->GetRoom(); };\n}\n")),
     f"application/services/injected.cpp:4: {ASKS}"),
    ("by a default capture", tree(**service("auto Make(Core& core) {\n    return [&] { return core.Objects().hud; };\n}\n")),
     f"application/services/injected.cpp:3: {ASKS}"),
    ("through this, for a member that holds Core", tree(**service(
        "struct A {\n    Core& m_core;\n    auto F() { return [this] { return this->m_core.GetCamera(); }; }\n};\n")),
     f"application/services/injected.cpp:4: {HELD}"),
    # A class that holds Core, declared in its header, asking in its methods.
    ("a method of a class that holds Core", tree(**{
        "application__services__session_dot_h": "#pragma once\nclass Session {\n    Core& m_core;\n};\n",
        "application__services__session_dot_cpp": '#include "application/services/session.h"\n'
                                                  "HUD* Session::GetHUD() { return m_core.GetHUD(); }\n"}),
     f"application/services/session.cpp:2: {HELD}"),
    ("Core's own lambda reading its slot", tree(application__core__core_dot_cpp=CORE.replace(
        "[this] { return m_preview != nullptr; }", "[this] { return m_room.Get(); }")),
     "application/core/core.cpp:4: a lambda of Core reads one of its objects at each call"),
    # The live handle: only its declared fields, each on its own line with why it comes and goes.
    ("a live field that is not declared", tree(**service("auto Make(Core& core) {\n    return [&core] { return core.Live().hud; };\n}\n")),
     "application/services/injected.cpp:3: reads hud from the live handle"),
    ("a live field through a captured handle", tree(**service(
        "auto Make(Core& core) {\n    return [live = &core.Live()] { return live->room; };\n}\n")),
     "application/services/injected.cpp:3: reads room from the live handle"),
    ("a live field without its reason", tree(application__core__sessionobjects_dot_h=SESSION_OBJECTS.replace(
        "    Preview* preview = nullptr;\n", "    Preview* preview = nullptr;\n\n    HUD* hud = nullptr;\n")),
     "application/core/sessionobjects.h:15: declares the live field hud without a comment"),
    ("two live fields on a line", tree(application__core__sessionobjects_dot_h=SESSION_OBJECTS.replace(
        "    Preview* preview = nullptr;\n", "    Preview *preview = nullptr, *old = nullptr;\n")),
     "application/core/sessionobjects.h:13: declares several live fields on one line"),
    # Core's set of objects held by reference and read at each call.
    ("a member referring to the objects", tree(**service(
        "class Host {\n    int Count() const;\n    const SessionObjects& m_live;\n};\n")),
     "application/services/injected.cpp:4: the member m_live refers to Core's objects"),
    ("a lambda capturing the objects by reference", tree(**service(
        "auto Make(const SessionObjects& objects) {\n    return [&objects] { return objects.hud; };\n}\n")),
     f"application/services/injected.cpp:3: {THROUGH}"),
    ("a lambda capturing the objects' address", tree(**service(
        "auto Make(const SessionObjects& objects) {\n    return [o = &objects] { return o->room; };\n}\n")),
     f"application/services/injected.cpp:3: {THROUGH}"),
]

failures = []
for label, files, text in CASES:
    rc, err, stamped = run(files)
    expected = 1 if text else 0
    if rc != expected or text not in err or stamped != (expected == 0):
        failures.append(f"{label}: exit {rc}, stamp {stamped}, stderr {err!r}")

for f in failures:
    print(f)
print(f"{len(CASES) - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
