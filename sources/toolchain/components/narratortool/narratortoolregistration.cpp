/*
 * Registers the logic directly, and the menu handler through a creator that also makes it the
 * toolchain's menu handler.
 */
#include "toolchain/components/narratortool/narratortoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/narratortool/narratortoollogic.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"

void RegisterNarratorTool(ComponentRegistry& registry, const NarratorToolServices& services) {
    registry.Register<NarratorToolLogic>("NarratorToolLogic", services);
    // Captures its own copy of the services, so it can run after the caller's reference has ended.
    registry.RegisterCreator("NarratorToolMenuHandler", [services](Toolchain& tool) -> ToolComponent* {
        auto* handler = tool.AddComponent<NarratorToolMenuHandler>(services);
        tool.SetMenuHandler(handler);
        return handler;
    });
}
