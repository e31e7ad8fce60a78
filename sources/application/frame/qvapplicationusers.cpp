/*
 * Draws the faces or avatar models of the session's users, and the local user's own avatar for the
 * drone camera. Both draw functions take what they need from the session objects and keep nothing
 * between calls. MayDraw repeats their main conditions without drawing, so it has to change along
 * with them.
 */
#include "application/frame/qvapplicationusers.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "avatarmanager/avatarmanager.h"
#include "configsettings/configmanager.h"
#include "application/core/core.h"
#include "application/core/sessionobjects.h"
#include "dronecamera/dronecamera.h"
#include "kzframework/kzcamera.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace Users {

void DrawOtherUsers(const SessionObjects& objects, const KZ::Camera& camera) {
    const glm::vec3 viewer = camera.GetPosition();
    using namespace StateSync;
    const MultiplayerClient* client = objects.multiplayerClient;
    const WorldState* state = objects.worldState;
    GeometryRenderer* geometry = objects.geometryRenderer;
    if (!client || !state || !geometry) return;
    const NarrationPlayer* narration = objects.narrationPlayer;
    const bool playing = narration && narration->GetState() == NarrationPlayer::Playing;
    const bool connected = client->IsActiveState();
    if (!connected && !playing) return;
    // Without a connection the mask is empty, so only slot 0 can pass the test below, by way of a
    // playing narration.
    const uint32_t slots = connected ? client->GetClientSlots() : 0u;
    const bool mirror = state->ReadBool(Global::k_isMirrorModeEnabled);
    AvatarManager* avatars = objects.avatars;
    for (int slot = 0; slot < int(Global::k_slotCount); ++slot) {
        // With user id 2 and slots 0b101, slot 0 is drawn and slot 2 is skipped as the user's own.
        // A playing narration draws slot 0 whatever its bit or owner.
        const bool other = slot != client->GetUserId() && (slots & (1u << slot));
        if (!other && !(slot == 0 && playing)) continue;
        const glm::mat4 head = state->GetHeadTransform(slot);
        const glm::vec3 at(head[3]);
        // NaN has to be caught here: it compares false in the distance test below and would get
        // through.
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) continue;
        if (!mirror && glm::distance(at, viewer) < 0.5f) continue;
        const int emotion = state->ReadBool(Global::k_inactiveUsers + slot)
                                ? 5
                                : int(state->Read<uint8_t>(Global::k_userEmotions + slot));
        // One 4-byte integer per slot; a mean of 8192 gives 0.5.
        const float mouth = float(state->Read<int32_t>(Global::k_userAudioBufferMeans + 4 * slot)) / 16384.0f;
        // The avatar model once it is loaded; until then the glyph stands in.
        if (avatars && avatars->HasUserAvatar(slot)) {
            avatars->Draw(&camera, slot, head, mouth, emotion);
            continue;
        }
        // 0xFF336699 gives (51, 102, 153); the top byte is dropped.
        const uint32_t argb = static_cast<uint32_t>(state->GetUserColor(slot));
        const glm::ivec3 colour((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
        geometry->DrawAvatarFace(colour, head, mouth, true, emotion);
    }
}

// True does not promise a picture: a head too near the viewer, for one, is still skipped.
bool MayDraw(const SessionObjects& objects) {
    const MultiplayerClient* client = objects.multiplayerClient;
    const NarrationPlayer* narration = objects.narrationPlayer;
    const DroneCamera* drone = objects.droneCamera;
    return (client && client->IsActiveState()) || (narration && narration->GetState() == NarrationPlayer::Playing) ||
           (drone && drone->GetShouldDrawAvatarMesh());
}

void DrawLocalAvatar(const SessionObjects& objects, const KZ::Camera& camera) {
    const DroneCamera* drone = objects.droneCamera;
    AvatarManager* avatars = objects.avatars;
    if (!drone || !avatars || !drone->GetShouldDrawAvatarMesh()) return;
    // -1 lies outside the slots looped over above, and the emotion comes from this user's
    // configuration, not the shared state.
    avatars->Draw(&camera, -1, drone->GetAvatarHead(), drone->GetAvatarMouthOpen(),
                  ConfigManager::GetIntVariable("avatarEmotion"));
}

}  // namespace Users
