/*
 * Makes the tool's logic and menu handler creatable by name, both working on the same shared mesh
 * services object.
 */
#include "toolchain/components/meshselectortool/meshselectortoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/meshselectortool/meshselectortoollogic.h"
#include "toolchain/components/meshselectortool/meshselectortoolmenuhandler.h"

void RegisterMeshSelectorTool(ComponentRegistry& registry, std::shared_ptr<const MeshToolServices> services) {
    registry.Register<MeshSelectorToolLogic>("MeshSelectorToolLogic", services);
    // The captured shared pointer keeps the services alive for as long as the creator exists.
    registry.RegisterCreator("MeshSelectorToolMenuHandler", [services](Toolchain& tool) -> ToolComponent* {
        auto* handler = tool.AddComponent<MeshSelectorToolMenuHandler>(services);
        tool.SetMenuHandler(handler);
        return handler;
    });
}
