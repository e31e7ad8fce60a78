/*
 * Decides whether the world state may be followed, and copies its room and confetti fields out of
 * the global block. SharedWorld makes that decision for the room and yields null when nothing is
 * shared, which ReadRoomFields turns into false. Confetti has its own, looser test.
 */
#include "application/services/rooms/coresharedroom.h"

#include <glm/mat4x4.hpp>

#include "confettimanager/confettimanager.h"
#include "application/core/sessionobjects.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "roommanager/roommanager.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

// The world state while it is shared, else null.
const StateSync::WorldState* SharedWorld(const MultiplayerClient* client, const NarrationPlayer* narration,
                                         const StateSync::WorldState* world) {
    // A missing player counts as Idle, so then the client alone decides.
    const int replay = narration ? narration->GetState() : NarrationPlayer::Idle;
    const bool shared = (client && client->GetState() == MultiplayerClient::Connected) ||
                        replay == NarrationPlayer::Playing || replay == NarrationPlayer::Paused;
    return shared ? world : nullptr;
}

bool ReadRoomFields(const StateSync::WorldState* world, SharedRoomState& state) {
    if (!world) return false;
    namespace G = StateSync::Global;
    // The read types must match the stored widths: four bytes for the skybox, one byte each for
    // furniture and chair count.
    state.isRoomOn = world->ReadBool(G::k_isRoomOn);
    state.skyboxID = world->Read<int32_t>(G::k_skyboxID);
    state.useAutoBrightness = world->ReadBool(G::k_useAutoBrightness);
    state.roomBrightness = world->Read<float>(G::k_roomBrightness);
    state.furnitureSettingID = world->Read<uint8_t>(G::k_furnitureSettingID);
    state.chairCount = world->Read<uint8_t>(G::k_chairCount);
    return true;
}

}  // namespace

bool ReadSharedRoomState(const MultiplayerClient* client, const NarrationPlayer* narration,
                         const StateSync::WorldState* world, SharedRoomState& state) {
    return ReadRoomFields(SharedWorld(client, narration, world), state);
}

bool ReadSharedRoomState(const SessionObjects& objects, SharedRoomState& state) {
    return ReadSharedRoomState(objects.multiplayerClient, objects.narrationPlayer, objects.worldState, state);
}

bool ReadSharedConfettiState(const MultiplayerClient* client, const NarrationPlayer* narration,
                             const StateSync::WorldState* world, SharedConfettiState& state) {
    // Confetti follows any state that arrived (the flag stays raised) or a playing narration.
    const bool playing = narration && narration->GetState() == NarrationPlayer::Playing;
    if (!world || !(world->GetReceived() || playing)) return false;
    namespace G = StateSync::Global;
    for (uint32_t slot = 0; slot < SharedConfettiState::k_slots; ++slot) {
        // Each record starts with the eight-byte time, followed by the hand flag at offset 8; slot
        // 2 therefore starts at the buffer plus twice the record size. The hand matrices lie in
        // two separate arrays, one matrix per slot.
        const uint32_t record = G::k_confettiBuffer + G::k_confettiRecordSize * slot;
        state.userTimes[slot] = world->Read<double>(record);
        state.handFlags[slot] = world->Read<uint8_t>(record + 8);
        state.firstHands[slot] = world->Read<glm::mat4>(G::k_firstHandTransform + sizeof(glm::mat4) * slot);
        state.secondHands[slot] = world->Read<glm::mat4>(G::k_secondHandTransform + sizeof(glm::mat4) * slot);
    }
    state.partyTime = world->Read<double>(G::k_partyMode);
    state.connected = client && client->GetState() == MultiplayerClient::Connected;
    // Without a client the local user is -1, which matches no slot index.
    state.localUser = client ? client->GetUserId() : -1;
    return true;
}

void SplitSharedSky(int32_t value, int32_t& sky, bool& keep) {
    // Division truncates towards zero, so -7 to 7 count as unflagged. A test of bit 3 would fail
    // for -1, whose bits are all set. Examples: 11 / 8 is 1, giving sky 3 with the flag; -9 / 8 is
    // -1, giving sky -1 with the flag; -1 / 8 is 0, giving sky -1 without it.
    keep = value / 8 != 0;
    sky = keep ? value ^ 8 : value;
}
