#include "application/services/media/coreaudioservices.h"

#include "capture/capturemanager.h"
#include "application/core/core.h"
#include "dronecamera/dronecamera.h"
#include "keyframes/keyframemanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "roommanager/roommanager.h"

// Each service looks its object up when called: the scene is made before some of them.
AudioScene::Services MakeAudioSceneServices(Core& core) {
    AudioScene::Services s;
    Core* c = &core;
    s.worldState = core.GetWorldState();
    s.clientState = [c] { return c->GetMultiplayerClient() ? c->GetMultiplayerClient()->GetState() : 0; };
    s.clientSlots = [c] { return c->GetMultiplayerClient() ? c->GetMultiplayerClient()->GetClientSlots() : 0u; };
    s.userId = [c] { return c->GetMultiplayerClient() ? c->GetMultiplayerClient()->GetUserId() : -1; };
    s.shareVoice = [c](const int16_t* samples, int bytes, double time) {
        if (MultiplayerClient* client = c->GetMultiplayerClient()) client->UpdateAudioBuffer(samples, size_t(bytes), time);
    };
    s.narrationState = [c] { return c->GetNarrationPlayer() ? c->GetNarrationPlayer()->GetState() : 0; };
    s.isRedubbing = [c] { return c->GetNarrationPlayer() && c->GetNarrationPlayer()->GetIsRedubbingAudio(); };
    s.redubVoice = [c](const int16_t* samples, int bytes, double time) {
        if (NarrationPlayer* player = c->GetNarrationPlayer()) player->UpdateAudioBuffer(samples, bytes, time);
    };
    s.isDroneEnabled = [c] { return c->GetDroneCamera() && c->GetDroneCamera()->GetIsDroneEnabled(); };
    s.isKeyFrameCapturing = [c] { return c->GetKeyFrameManager() && c->GetKeyFrameManager()->GetIsCapturing(); };
    s.captureVoice = [c](const int16_t* samples, int bytes) {
        if (CaptureManager* capture = c->GetCaptureManager()) capture->PushAudioBuffer(samples, bytes);
    };
    s.listenerCentre = [c] {
        return c->GetVRWorldTransform() ? c->GetVRWorldTransform()->GetTransformedCenter() : glm::vec3(0.0f);
    };
    s.seatTransform = [c](glm::mat4& head, int slot, int own) { GetSeatTransform(head, slot, own, c->GetRoom()); };
    s.recorder = core.GetAudioRecorder();
    return s;
}
