/*
 * Registers a creator for each of the tool's three components. The logic and the menu handler get
 * the services, and both of their creators go through one shared function to install the menu
 * handler. The creators hold copies of the services pointer, which keeps the services alive as
 * long as the registry keeps the creators.
 */
#include "toolchain/components/measuringtool/measuringtoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/measuringtool/measuringtoollogic.h"
#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"
#include "toolchain/components/measuringtool/measuringtoolscene.h"

void RegisterMeasuringTool(ComponentRegistry& registry, std::shared_ptr<const MeasuringToolServices> services) {
    // The tool's menu handler, installed once: by the tool's logic when the tool has a menu, or by
    // the tool list naming it.
    const auto handler = [services](Toolchain& tool) {
        return InstallMenuHandler<MeasuringToolMenuHandler>(tool, [&] {
            return std::make_unique<MeasuringToolMenuHandler>(tool.GetDescription(), tool.IsRightHand(), tool,
                                                              services);
        });
    };
    registry.Register<MeasuringToolScene>("MeasuringToolScene");
    registry.RegisterCreator("MeasuringToolLogic", [services, handler](Toolchain& tool) -> ToolComponent* {
        MeasuringToolLogic* logic = tool.AddComponent<MeasuringToolLogic>();
        logic->SetServices(services);
        // A tool whose GetMenuHandler gives null gets no measuring menu handler from this creator.
        if (tool.GetMenuHandler()) handler(tool);
        return logic;
    });
    registry.RegisterCreator("MeasuringToolMenuHandler",
                             [handler](Toolchain& tool) -> ToolComponent* { return handler(tool); });
}
