#include "toolchain/components/oniontrackertool/oniontrackertoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/oniontrackertool/oniontrackertoollogic.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolmenuhandler.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"

void RegisterOnionTrackerTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services) {
    registry.RegisterCreator("OnionTrackerToolScene", [services](Toolchain& tool) -> ToolComponent* {
        OnionTrackerToolScene* scene = tool.AddComponent<OnionTrackerToolScene>();
        scene->SetServices(services);
        return scene;
    });
    registry.RegisterCreator("OnionTrackerToolLogic", [services](Toolchain& tool) -> ToolComponent* {
        OnionTrackerToolLogic* logic = tool.AddComponent<OnionTrackerToolLogic>();
        logic->SetServices(services);
        if (tool.GetMenuHandler())
            tool.SetMenuHandler(std::make_unique<OnionTrackerToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(),
                                                                              tool, services));
        return logic;
    });
}
