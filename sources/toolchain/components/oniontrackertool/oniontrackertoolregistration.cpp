/*
 * Registers three creators by class name, each of which adds its component to the tool it is
 * given. The creators hold shared copies of the services, which therefore live as long as the
 * registry keeps them.
 */
#include "toolchain/components/oniontrackertool/oniontrackertoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/oniontrackertool/oniontrackertoollogic.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolmenuhandler.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"

void RegisterOnionTrackerTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services) {
    // The tool's menu handler, installed once: by the tool's logic when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [services](Toolchain& tool) {
        return InstallMenuHandler<OnionTrackerToolMenuHandler>(tool, [&] {
            return std::make_unique<OnionTrackerToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool,
                                                                 services);
        });
    };
    registry.RegisterCreator("OnionTrackerToolScene", [services](Toolchain& tool) -> ToolComponent* {
        OnionTrackerToolScene* scene = tool.AddComponent<OnionTrackerToolScene>();
        // The scene's Update uses its services without a null test, so they are handed over here,
        // before the scene is returned.
        scene->SetServices(services);
        return scene;
    });
    registry.RegisterCreator("OnionTrackerToolLogic", [services, handler](Toolchain& tool) -> ToolComponent* {
        OnionTrackerToolLogic* logic = tool.AddComponent<OnionTrackerToolLogic>();
        logic->SetServices(services);
        // A tool without a menu gets the logic alone. The handler's result is dropped because this
        // creator answers for the logic.
        if (tool.GetMenuHandler()) handler(tool);
        return logic;
    });
    registry.RegisterCreator("OnionTrackerToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
