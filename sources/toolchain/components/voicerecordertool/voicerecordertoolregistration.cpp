/*
 * Registers the tool's two components under the names by which the registry creates them.
 */
#include "toolchain/components/voicerecordertool/voicerecordertoolregistration.h"

#include "toolchain/componentregistry.h"
#include "toolchain/components/voicerecordertool/voicerecordertoollogic.h"
#include "toolchain/components/voicerecordertool/voicerecordertoolmenuhandler.h"

void RegisterVoiceRecorderTool(ComponentRegistry& registry, const VoiceRecorderToolServices& services) {
    registry.Register<VoiceRecorderToolLogic>("VoiceRecorderToolLogic", services);
    // A creator is needed here because the tool must also be told which component handles its
    // menu. The lambda keeps its own copy of the services, since it can run after this function
    // returns.
    registry.RegisterCreator("VoiceRecorderToolMenuHandler", [services](Toolchain& tool) -> ToolComponent* {
        auto* handler = tool.AddComponent<VoiceRecorderToolMenuHandler>(services);
        tool.SetMenuHandler(handler);
        return handler;
    });
}
