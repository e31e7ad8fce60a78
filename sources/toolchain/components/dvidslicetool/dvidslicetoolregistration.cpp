/*
 * Binds three class names to the code that builds them; the menu handler has its own creator
 * because it must also be set as the toolchain's menu handler.
 */
#include "toolchain/components/dvidslicetool/dvidslicetoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/dvidslicetool/dvidslicetoollogic.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolmenuhandler.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolscene.h"

void RegisterDVIDSliceTool(ComponentRegistry& registry, const DVIDSliceToolServices& services) {
    registry.Register<DVIDSliceToolLogic>("DVIDSliceToolLogic", services);
    registry.Register<DVIDSliceToolScene>("DVIDSliceToolScene", services);
    registry.RegisterCreator("DVIDSliceToolMenuHandler", [](Toolchain& tool) -> ToolComponent* {
        // The toolchain's menu slot and the caller get this same object.
        auto* handler = tool.AddComponent<DVIDSliceToolMenuHandler>();
        tool.SetMenuHandler(handler);
        return handler;
    });
}
