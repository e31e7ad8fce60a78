#include "bindings/vrexports.h"

#include <stdexcept>

#include "bindings/nullargument.h"
#include "core.h"
#include "corevrselectorservices.h"
#include "menustates/vrselector.h"
#include "platform/csharpcallback.h"
#include "projects/projectonionhost.h"
#include "roommanager/roommanager.h"
#include "screensaver/screensaver.h"
#include "toolchain/toolchainmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace QvBindings {

void SetProgressBarCallback(RoomManager& room, CSharpCallback* callback) {
    if (!callback) return room.SetProgressBarCallback(nullptr);
    room.SetProgressBarCallback([callback](const std::string& title) { callback->PerformVoidCallbackStringArg(title); });
}

void SetUpdateProgressBarCallback(RoomManager& room, CSharpCallback* callback) {
    if (!callback) return room.SetUpdateProgressBarCallback(nullptr);
    room.SetUpdateProgressBarCallback([callback](float percent) { callback->PerformVoidCallbackFloatArg(percent); });
}

void SetCloseProgressBarCallback(RoomManager& room, CSharpCallback* callback) {
    if (!callback) return room.SetCloseProgressBarCallback(nullptr);
    room.SetCloseProgressBarCallback([callback]() { callback->PerformVoidCallback(); });
}

std::string HostTextLine(const char* text) {
    if (!text) throw NullArgument("null string");
    std::string line;
    for (const char* c = text; *c; ++c) {
        line += *c;
        if (c[0] == '%' && c[1] == '%') ++c;
    }
    return line;
}

void PushTextline(RoomManager& room, const char* text) { room.PushTextlineVerbatim(HostTextLine(text)); }

VRSelector* NewVRSelector(Core* core) {
    if (!core) throw NullArgument("Attempt to dereference null Core");
    return new VRSelector(MakeVRSelectorServices(*core));
}

void SetHandleObject(VirtualDisplay& display, const OnionHandlePtr& handle) {
    if (!handle) throw NullArgument("Attempt to dereference null InteractivePointPtr");
    std::shared_ptr<InteractiveSphere> sphere = ProjectOnionHost::SceneSphere(handle);
    if (!sphere) throw std::invalid_argument("the handle stands in no scene: no hand can grab it");
    display.SetHandleObject(std::move(sphere));
}

ToolchainHandle* ToolchainOf(Core& core) {
    // The host only passes the handle on; no export writes through it.
    const ToolchainHandle& share = core.GetSharedToolchainManager();
    return share ? const_cast<ToolchainHandle*>(&share) : nullptr;
}

void SetToolchain(ScreenSaver& saver, const ToolchainHandle& toolchain) { saver.SetToolchain(toolchain); }

void InitVRSelector(VRSelector& selector, KZ::EventManager* events, MenuStateMachine* menus,
                    const ToolchainHandle& toolchain) {
    selector.Init(events, menus, toolchain);
}

}  // namespace QvBindings
