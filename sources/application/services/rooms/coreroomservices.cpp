#include "application/services/rooms/coreroomservices.h"

#include "application/core/core.h"
#include "application/core/openprojects.h"
#include "application/services/rooms/coresharedroom.h"
#include "application/frame/hud.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzcamera.h"

// The room is made before the camera, the key frames, the head-up display, the client, the
// narration player and the world state: those are handed later, in Core's completion step.
RoomManager::Services MakeRoomServices(Core& core) {
    RoomManager::Services room;
    const SessionObjects objects = core.Objects();
    room.materialFactory = objects.materialFactory;
    room.isProjectOpen = [projects = objects.projects] { return projects->GetProject() != nullptr; };
    room.camera = [camera = core.HandLater(&SessionObjects::camera)] { return static_cast<const KZ::Camera*>(camera); };
    room.isKeyFrameCapturing = [keyFrames = core.HandLater(&SessionObjects::keyFrames)] { return keyFrames && keyFrames->GetIsCapturing(); };
    room.showProgressBar = [hudObject = core.HandLater(&SessionObjects::hud)] { if (HUD* hud = hudObject) hud->ShowProgressBar(); };
    room.hideProgressBar = [hudObject = core.HandLater(&SessionObjects::hud)] { if (HUD* hud = hudObject) hud->HideProgressBar(); };
    room.setProgress = [hudObject = core.HandLater(&SessionObjects::hud)](float fraction) { if (HUD* hud = hudObject) hud->SetProgress(fraction); };
    // While a room or a narration shares them, table, chairs, brightness and the room's shown
    // parts follow the shared values.
    room.sharedState = [client = core.HandLater(&SessionObjects::multiplayerClient),
                        narration = core.HandLater(&SessionObjects::narrationPlayer),
                        world = core.HandLater(&SessionObjects::worldState)](SharedRoomState& state) {
        return ReadSharedRoomState(client, narration, world, state);
    };
    return room;
}
