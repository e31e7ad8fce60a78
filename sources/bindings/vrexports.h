#pragma once
// The engine side of the room, display and VR-selector exports (sources/generated/vrexports.i):
// the host's notification objects wired into the room's progress bar, the host's text into
// the display's log, a selector wired to a Core, and the tool chains as a shared handle.
#include <memory>
#include <string>

#include "foundation/pointtracemanager/onionhost.h"

namespace KZ {
class EventManager;
}
class Core;
class CSharpCallback;
class MenuStateMachine;
class RoomManager;
class ScreenSaver;
class ToolchainManager;
class VRSelector;
class VirtualDisplay;

namespace QvBindings {

// The room calls the object's string, float or plain operation; null removes it.
void SetProgressBarCallback(RoomManager& room, CSharpCallback* callback);
void SetUpdateProgressBarCallback(RoomManager& room, CSharpCallback* callback);
void SetCloseProgressBarCallback(RoomManager& room, CSharpCallback* callback);
// The text with every "%%" made "%" (nothing else is read in it); null is reported.
std::string HostTextLine(const char* text);
void PushTextline(RoomManager& room, const char* text);
VRSelector* NewVRSelector(Core* core);
// The display follows the handle's scene sphere; a handle that stands in no scene (a plain
// record no hand can reach) is reported and the display keeps its own.
void SetHandleObject(VirtualDisplay& display, const OnionHandlePtr& handle);

// Both hands' tool chains (what selects their default tools) as the host holds them.
using ToolchainHandle = std::shared_ptr<ToolchainManager>;
// Core's own share, which the host never deletes; null for a Core without tool chains.
ToolchainHandle* ToolchainOf(Core& core);
void SetToolchain(ScreenSaver& saver, const ToolchainHandle& toolchain);
void InitVRSelector(VRSelector& selector, KZ::EventManager* events, MenuStateMachine* menus,
                    const ToolchainHandle& toolchain);

}  // namespace QvBindings
