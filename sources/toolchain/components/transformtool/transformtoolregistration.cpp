#include "toolchain/components/transformtool/transformtoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/transformtool/transformtoollogic.h"
#include "toolchain/components/transformtool/transformtoolmenuhandler.h"
#include "toolchain/components/transformtool/transformtoolscene.h"

void RegisterTransformTool(ComponentRegistry& registry, std::shared_ptr<const TransformToolServices> services) {
    registry.Register<TransformToolScene>("TransformationToolScene");
    registry.RegisterCreator("TransformationTool", [services](Toolchain& tool) -> ToolComponent* {
        TransformToolLogic* logic = tool.AddComponent<TransformToolLogic>();
        logic->SetServices(services);
        // The tool's menu is the transformation menu, whatever layout the list names.
        if (tool.GetMenuHandler())
            tool.SetMenuHandler(std::make_unique<TransformToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(),
                                                                           tool, services));
        return logic;
    });
}
