#include "toolchain/components/cutplanetool/cutplanetoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/cutplanetool/cutplanetoollogic.h"
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"
#include "toolchain/components/cutplanetool/cutplanetoolscene.h"

void RegisterCutPlaneTool(ComponentRegistry& registry, std::shared_ptr<const CutPlaneToolServices> services) {
    registry.Register<CutPlaneToolScene>("CutPlaneToolScene");
    registry.RegisterCreator("CutPlane", [services](Toolchain& tool) -> ToolComponent* {
        CutPlaneLogic* logic = tool.AddComponent<CutPlaneLogic>();
        logic->SetServices(services);
        // The tool's menu is the cut-plane menu, whatever layout the list names.
        if (tool.GetMenuHandler())
            tool.SetMenuHandler(std::make_unique<CutPlaneToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(),
                                                                          tool, services));
        return logic;
    });
}
