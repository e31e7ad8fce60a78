/*
 * Registers the tool's scene, logic and menu handler under their class names; only the logic is
 * given the services.
 */
#include "toolchain/components/meshcorrectortool/meshcorrectortoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolmenuhandler.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolscene.h"

void RegisterMeshCorrectorTool(ComponentRegistry& registry, std::shared_ptr<const MeshCorrectorToolServices> services) {
    registry.Register<MeshCorrectorToolScene>("MeshCorrectorToolScene");
    registry.Register<MeshCorrectorToolLogic>("MeshCorrectorToolLogic", services);
    // Adding the component is not enough for the menu: the creator also installs it as the tool's
    // menu handler.
    registry.RegisterCreator("MeshCorrectorToolMenuHandler", [](Toolchain& tool) -> ToolComponent* {
        auto* handler = tool.AddComponent<MeshCorrectorToolMenuHandler>();
        tool.SetMenuHandler(handler);
        return handler;
    });
}
