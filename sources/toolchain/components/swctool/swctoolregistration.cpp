#include "toolchain/components/swctool/swctoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/components/swctool/swctoolmenuhandler.h"
#include "toolchain/components/swctool/swctoolscene.h"

void RegisterSWCTool(ComponentRegistry& registry, std::shared_ptr<const SWCToolServices> services) {
    // The tool's menu handler, installed once: by the tool's logic when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [services](Toolchain& tool) {
        return InstallMenuHandler<SWCToolMenuHandler>(tool, [&] {
            return std::make_unique<SWCToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool, services);
        });
    };
    registry.RegisterCreator("SWCToolScene", [services](Toolchain& tool) -> ToolComponent* {
        SWCToolScene* scene = tool.AddComponent<SWCToolScene>();
        scene->SetServices(services);
        return scene;
    });
    registry.RegisterCreator("SWCToolLogic", [services, handler](Toolchain& tool) -> ToolComponent* {
        SWCToolLogic* logic = tool.AddComponent<SWCToolLogic>();
        logic->SetServices(services);
        // The tool's panel gets the tool's own handler (the plain one only logs its events).
        if (tool.GetMenuHandler()) handler(tool);
        return logic;
    });
    registry.RegisterCreator("SWCToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
