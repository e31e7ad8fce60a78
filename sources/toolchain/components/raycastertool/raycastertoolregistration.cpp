/*
 * Registers the tool's logic and its menu handler by name, both with the same services.
 */
#include "toolchain/components/raycastertool/raycastertoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/raycastertool/raycastertoollogic.h"
#include "toolchain/components/raycastertool/raycastertoolmenuhandler.h"

void RegisterRayCasterTool(ComponentRegistry& registry, const RayCasterToolServices& services) {
    registry.Register<RayCasterToolLogic>("RayCasterToolLogic", services);
    // The creator keeps its own copy of the services, since it may run after this call has
    // returned.
    registry.RegisterCreator("RayCasterToolMenuHandler", [services](Toolchain& tool) -> ToolComponent* {
        auto* handler = tool.AddComponent<RayCasterToolMenuHandler>(services);
        tool.SetMenuHandler(handler);
        return handler;
    });
}
