#include "application/services/media/coreaudioservices.h"

#include "capture/capturemanager.h"
#include "application/core/core.h"
#include "dronecamera/dronecamera.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "roommanager/roommanager.h"

// Each service reads its object from the live handle when called: the scene is made before
// some of them.
AudioScene::Services MakeAudioSceneServices(Core& core) {
    AudioScene::Services s;
    const SessionObjects& live = core.Live();
    s.worldState = live.worldState;
    s.clientState = [&live] { return live.multiplayerClient ? live.multiplayerClient->GetState() : 0; };
    s.clientSlots = [&live] { return live.multiplayerClient ? live.multiplayerClient->GetClientSlots() : 0u; };
    s.userId = [&live] { return live.multiplayerClient ? live.multiplayerClient->GetUserId() : -1; };
    s.shareVoice = [&live](const int16_t* samples, int bytes, double time) {
        if (MultiplayerClient* client = live.multiplayerClient) client->UpdateAudioBuffer(samples, size_t(bytes), time);
    };
    s.narrationState = [&live] { return live.narrationPlayer ? live.narrationPlayer->GetState() : 0; };
    s.isRedubbing = [&live] { return live.narrationPlayer && live.narrationPlayer->GetIsRedubbingAudio(); };
    s.redubVoice = [&live](const int16_t* samples, int bytes, double time) {
        if (NarrationPlayer* player = live.narrationPlayer) player->UpdateAudioBuffer(samples, bytes, time);
    };
    s.isDroneEnabled = [&live] { return live.droneCamera && live.droneCamera->GetIsDroneEnabled(); };
    s.isKeyFrameCapturing = [&live] { return live.keyFrames && live.keyFrames->GetIsCapturing(); };
    s.captureVoice = [&live](const int16_t* samples, int bytes) {
        if (CaptureManager* capture = live.capture) capture->PushAudioBuffer(samples, bytes);
    };
    s.listenerCentre = [&live] {
        return live.worldTransform ? live.worldTransform->GetTransformedCenter() : glm::vec3(0.0f);
    };
    s.seatTransform = [&live](glm::mat4& head, int slot, int own) { GetSeatTransform(head, slot, own, live.room); };
    s.recorder = live.audioRecorder;
    return s;
}
