#include "toolchain/components/countingtool/countingtoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/countingtool/countingtoollogic.h"
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"
#include "toolchain/components/countingtool/countingtoolscene.h"

void RegisterCountingTool(ComponentRegistry& registry, std::shared_ptr<const CountingToolServices> services) {
    // The tool's menu handler, installed once: by the tool's logic when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [services](Toolchain& tool) {
        return InstallMenuHandler<CountingToolMenuHandler>(tool, [&] {
            return std::make_unique<CountingToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool, services);
        });
    };
    registry.Register<CountingToolScene>("CountingToolScene");
    registry.RegisterCreator("CountingToolLogic", [services, handler](Toolchain& tool) -> ToolComponent* {
        CountingToolLogic* logic = tool.AddComponent<CountingToolLogic>();
        logic->SetServices(services);
        // The tool's menu is the counting menu, whatever layout the list names.
        if (tool.GetMenuHandler()) handler(tool);
        return logic;
    });
    registry.RegisterCreator("CountingToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
