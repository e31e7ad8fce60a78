#include "toolchain/components/roitool/roitoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"

void RegisterRoiTool(ComponentRegistry& registry, std::shared_ptr<const RoiToolServices> services) {
    registry.RegisterCreator("RoiToolLogic", [services](Toolchain& tool) -> ToolComponent* {
        RoiToolLogic* logic = tool.AddComponent<RoiToolLogic>();
        logic->SetServices(services);
        // The tool's menu is the region menu, whatever layout the list names.
        if (tool.GetMenuHandler())
            tool.SetMenuHandler(
                std::make_unique<RoiToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool, services));
        return logic;
    });
}
