#pragma once
// The placeholder meeting room: a 10 m square room of simple boxes whose parts carry the
// node names the room code addresses (walls, window wall, floor and screen parts, three
// display screens, the walking-area corners), and the small texture the screens start with.
#include <string>

namespace RoomAssets {

// The ".bdae" bytes of "models/room/room_0_windows.bdae".
std::string RoomModelFile();
// The ".bdae" bytes of "models/OfficeChair/OfficeChair.bdae": a node "OfficeChair" with
// its seat, back and column as child nodes, so that its parts are drawn per chair.
std::string ChairModelFile();
// The PVR bytes of "Textures/RoomScreen.pvr", named by the screens' material.
std::string ScreenTextureFile();
// The ".bdae" bytes of "models/Podium/Button.bdae": a node "Button" whose parts "Sphere",
// "Cylinder" and "Cylinder.001" the podium colours per button.
std::string PodiumButtonModelFile();
// The PVR bytes of the podium's arrow icons "Textures/previous_icon.pvr" (pointing left)
// and "Textures/next_icon.pvr" (pointing right): white arrows on transparent.
std::string ArrowIconFile(bool next);

}  // namespace RoomAssets
