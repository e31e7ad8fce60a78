#include "application/services/rooms/coreroomservices.h"

#include "application/core/core.h"
#include "application/core/openprojects.h"
#include "application/services/rooms/coresharedroom.h"
#include "application/frame/hud.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzcamera.h"

// Each service reads its object from the live handle when called: the room is made before the
// camera, the key frames and the head-up display.
RoomManager::Services MakeRoomServices(Core& core) {
    RoomManager::Services room;
    const SessionObjects& live = core.Live();
    room.materialFactory = live.materialFactory;
    room.isProjectOpen = [&live] { return live.projects->GetProject() != nullptr; };
    room.camera = [&live] { return static_cast<const KZ::Camera*>(live.camera); };
    room.isKeyFrameCapturing = [&live] { return live.keyFrames && live.keyFrames->GetIsCapturing(); };
    room.showProgressBar = [&live] { if (HUD* hud = live.hud) hud->ShowProgressBar(); };
    room.hideProgressBar = [&live] { if (HUD* hud = live.hud) hud->HideProgressBar(); };
    room.setProgress = [&live](float fraction) { if (HUD* hud = live.hud) hud->SetProgress(fraction); };
    // While a room or a narration shares them, table, chairs, brightness and the room's shown
    // parts follow the shared values.
    room.sharedState = [&live](SharedRoomState& state) { return ReadSharedRoomState(live, state); };
    return room;
}
