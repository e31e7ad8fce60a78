#pragma once
// The engine side of the room, display and VR-selector exports (sources/generated/vrexports.i):
// the host's notification objects wired into the room's progress bar, the host's text into
// the display's log, and a selector wired to a Core.
#include <string>

class Core;
class CSharpCallback;
class RoomManager;
class VRSelector;

namespace QvBindings {

// The room calls the object's string, float or plain operation; null removes it.
void SetProgressBarCallback(RoomManager& room, CSharpCallback* callback);
void SetUpdateProgressBarCallback(RoomManager& room, CSharpCallback* callback);
void SetCloseProgressBarCallback(RoomManager& room, CSharpCallback* callback);
// The text with every "%%" made "%" (nothing else is read in it); null is reported.
std::string HostTextLine(const char* text);
void PushTextline(RoomManager& room, const char* text);
VRSelector* NewVRSelector(Core* core);

}  // namespace QvBindings
