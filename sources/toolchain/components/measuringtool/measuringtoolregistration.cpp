#include "toolchain/components/measuringtool/measuringtoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/measuringtool/measuringtoollogic.h"
#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"
#include "toolchain/components/measuringtool/measuringtoolscene.h"

void RegisterMeasuringTool(ComponentRegistry& registry, std::shared_ptr<const MeasuringToolServices> services) {
    registry.Register<MeasuringToolScene>("MeasuringToolScene");
    registry.RegisterCreator("MeasuringToolLogic", [services](Toolchain& tool) -> ToolComponent* {
        MeasuringToolLogic* logic = tool.AddComponent<MeasuringToolLogic>();
        logic->SetServices(services);
        if (tool.GetMenuHandler())
            tool.SetMenuHandler(std::make_unique<MeasuringToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(),
                                                                           tool, services));
        return logic;
    });
}
