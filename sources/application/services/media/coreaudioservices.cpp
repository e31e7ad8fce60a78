/*
 * Fills the audio scene's table of functions with lambdas over the session objects. Objects that
 * exist already are copied out of Core's object list, while the narration player and the room are
 * reached through HandLater and HandCell. A missing object gives a neutral answer, and samples for
 * a missing receiver are dropped.
 */
#include "application/services/media/coreaudioservices.h"

#include "capture/capturemanager.h"
#include "application/core/core.h"
#include "dronecamera/dronecamera.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "roommanager/roommanager.h"

// The scene is made before the narration player, which is handed later, in Core's completion
// step; the other objects exist already.
AudioScene::Services MakeAudioSceneServices(Core& core) {
    AudioScene::Services s;
    const SessionObjects objects = core.Objects();
    s.worldState = objects.worldState;
    // 0 is the offline state, so a missing client looks like one that is offline.
    s.clientState = [multiplayerClient = objects.multiplayerClient] { return multiplayerClient ? multiplayerClient->GetState() : 0; };
    s.clientSlots = [multiplayerClient = objects.multiplayerClient] { return multiplayerClient ? multiplayerClient->GetClientSlots() : 0u; };
    s.userId = [multiplayerClient = objects.multiplayerClient] { return multiplayerClient ? multiplayerClient->GetUserId() : -1; };
    // The byte count must not be negative, since the cast to size_t would turn -1 into the largest
    // size.
    s.shareVoice = [multiplayerClient = objects.multiplayerClient](const int16_t* samples, int bytes, double time) {
        if (MultiplayerClient* client = multiplayerClient) client->UpdateAudioBuffer(samples, size_t(bytes), time);
    };
    // The local objects copy is taken before the player is handed over, so a capture from it would
    // not see the player later.
    s.narrationState = [narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer)] { return narrationPlayer ? narrationPlayer->GetState() : 0; };
    s.isRedubbing = [narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer)] { return narrationPlayer && narrationPlayer->GetIsRedubbingAudio(); };
    s.redubVoice = [narrationPlayer = core.HandLater(&SessionObjects::narrationPlayer)](const int16_t* samples, int bytes, double time) {
        if (NarrationPlayer* player = narrationPlayer) player->UpdateAudioBuffer(samples, bytes, time);
    };
    s.isDroneEnabled = [droneCamera = objects.droneCamera] { return droneCamera && droneCamera->GetIsDroneEnabled(); };
    s.isKeyFrameCapturing = [keyFrames = objects.keyFrames] { return keyFrames && keyFrames->GetIsCapturing(); };
    s.captureVoice = [captureObject = objects.capture](const int16_t* samples, int bytes) {
        if (CaptureManager* capture = captureObject) capture->PushAudioBuffer(samples, bytes);
    };
    s.listenerCentre = [worldTransform = objects.worldTransform] {
        // Without a world transform the listener stands at the origin.
        return worldTransform ? worldTransform->GetTransformedCenter() : glm::vec3(0.0f);
    };
    // The matrix goes through by reference, so what GetSeatTransform writes to it reaches the
    // caller.
    s.seatTransform = [room = core.HandCell(&SessionObjects::room)](glm::mat4& head, int slot, int own) { GetSeatTransform(head, slot, own, room); };
    s.recorder = objects.audioRecorder;
    return s;
}
