#include "toolchain/components/roitool/roitoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/roitool/roitoolscene.h"

void RegisterRoiTool(ComponentRegistry& registry, std::shared_ptr<const RoiToolServices> services) {
    // The tool's menu handler, installed once: by the tool's logic when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [services](Toolchain& tool) {
        return InstallMenuHandler<RoiToolMenuHandler>(tool, [&] {
            return std::make_unique<RoiToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool, services);
        });
    };
    registry.RegisterCreator("RoiToolScene", [services](Toolchain& tool) -> ToolComponent* {
        RoiToolScene* scene = tool.AddComponent<RoiToolScene>();
        scene->SetServices(services);
        return scene;
    });
    registry.RegisterCreator("RoiToolLogic", [services, handler](Toolchain& tool) -> ToolComponent* {
        RoiToolLogic* logic = tool.AddComponent<RoiToolLogic>();
        logic->SetServices(services);
        // The tool's menu is the region menu, whatever layout the list names.
        if (tool.GetMenuHandler()) handler(tool);
        return logic;
    });
    registry.RegisterCreator("RoiToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
