#include "toolchain/components/countingtool/countingtoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/countingtool/countingtoollogic.h"
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"
#include "toolchain/components/countingtool/countingtoolscene.h"

void RegisterCountingTool(ComponentRegistry& registry, std::shared_ptr<const CountingToolServices> services) {
    registry.Register<CountingToolScene>("CountingToolScene");
    registry.RegisterCreator("CountingToolLogic", [services](Toolchain& tool) -> ToolComponent* {
        CountingToolLogic* logic = tool.AddComponent<CountingToolLogic>();
        logic->SetServices(services);
        // The tool's menu is the counting menu, whatever layout the list names.
        if (tool.GetMenuHandler())
            tool.SetMenuHandler(std::make_unique<CountingToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool,
                                                                          services));
        return logic;
    });
}
