#pragma once
// The engine side of the room, display and VR-selector exports (sources/generated/vrexports.i):
// the host's notification objects wired into the room's progress bar, the host's text into
// the display's log, a selector wired to a Core, and the tool chains as a shared handle.
#include <memory>
#include <string>

#include "regions/pointtracemanager/onionhost.h"

#include <vector>

#include <glm/mat4x4.hpp>

namespace KZ {
class Camera;
class EventManager;
}
class Core;
class ITransformation;
class Raster;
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

// ---- a room the host builds or drives ----------------------------------------------------
// The largest side of a picture the room's screen takes (the screen image is resized to it).
constexpr int k_maxDisplaySide = 4096;
// An initialised room holds OpenGL objects: deleting it off the frame thread is refused
// (reported; the room is kept rather than freed without its context).
void DeleteRoom(RoomManager* room);
// Loads the room's models and screen wired to the Core's session; a null Core or a room
// already initialised (Core's own, say) is reported and nothing is loaded.
void InitRoom(RoomManager& room, Core* core);
// A picture of one plane, 1 to k_maxDisplaySide pixels a side, with samples; anything else is
// reported as an argument out of range ("raster") and the screen keeps what it shows.
void DisplayRaster(RoomManager& room, const Raster& picture, bool keep);
void DisplayOffscreenCapture(RoomManager& room, const Raster& picture, float progress);
// Refused before Init: the slide and the screen image are made there.
void DisplaySlideRaster(RoomManager& room);
void ClearFrameBuffer(RoomManager& room);
void UpdateDisplayContent(RoomManager& room);
// 0 to RoomManager::k_maxChairs chairs; table modes 0 to 3; else out of range.
void SetChairCount(RoomManager& room, int count);
void SetTableSeating(RoomManager& room, int mode);
// The chairs drawn for the camera (a null camera is reported).
void RenderNodes(RoomManager& room, KZ::Camera* camera);
void MoveTransformToFrontOfChair(const RoomManager& room, ITransformation* transformation);
// The room's own list of the laid-out chairs (not a copy: a C host could not free one); it
// changes with the room's next Update.
std::vector<glm::mat4>* ChairTransformsOf(const RoomManager& room);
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
