#include "application/services/rooms/coreroomservices.h"

#include "application/core/core.h"
#include "application/services/rooms/coresharedroom.h"
#include "application/frame/hud.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzcamera.h"

// Each service looks its object up when called: the room is made before the camera, the key
// frames and the head-up display.
RoomManager::Services MakeRoomServices(Core& core) {
    RoomManager::Services room;
    Core* c = &core;
    room.materialFactory = core.GetMaterialFactory();
    room.isProjectOpen = [c] { return c->GetProject() != nullptr; };
    room.camera = [c] { return static_cast<const KZ::Camera*>(c->GetCamera()); };
    room.isKeyFrameCapturing = [c] { return c->GetKeyFrameManager() && c->GetKeyFrameManager()->GetIsCapturing(); };
    room.showProgressBar = [c] { if (HUD* hud = c->GetHUD()) hud->ShowProgressBar(); };
    room.hideProgressBar = [c] { if (HUD* hud = c->GetHUD()) hud->HideProgressBar(); };
    room.setProgress = [c](float fraction) { if (HUD* hud = c->GetHUD()) hud->SetProgress(fraction); };
    // While a room or a narration shares them, table, chairs, brightness and the room's shown
    // parts follow the shared values.
    room.sharedState = [c](SharedRoomState& state) { return ReadSharedRoomState(*c, state); };
    return room;
}
