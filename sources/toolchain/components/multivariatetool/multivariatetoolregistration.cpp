#include "toolchain/components/multivariatetool/multivariatetoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/multivariatetool/multivariatedatatoollogic.h"
#include "toolchain/components/multivariatetool/multivariatedatatoolmenuhandler.h"

void RegisterMultivariateTool(ComponentRegistry& registry, std::shared_ptr<const ProjectToolServices> services) {
    registry.RegisterCreator("MultivariateDataToolLogic", [services](Toolchain& tool) -> ToolComponent* {
        MultivariateDataToolLogic* logic = tool.AddComponent<MultivariateDataToolLogic>();
        logic->SetServices(services);
        if (tool.GetMenuHandler())
            tool.SetMenuHandler(
                std::make_unique<MultivariateDataToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), services));
        return logic;
    });
}
