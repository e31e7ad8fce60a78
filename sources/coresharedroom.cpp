/*
 * Reads the room settings that a session shares, and unpacks the sky value stored among them.
 */
#include "coresharedroom.h"

#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "roommanager/roommanager.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

// False leaves `state` untouched, so the caller can keep its own settings. The settings are read
// only while connected or while a narration is playing or paused, and only if a world state
// exists.
bool ReadSharedRoomState(const Core& core, SharedRoomState& state) {
    const MultiplayerClient* client = core.GetMultiplayerClient();
    const NarrationPlayer* narration = core.GetNarrationPlayer();
    const int replay = narration ? narration->GetState() : NarrationPlayer::Idle;
    const bool shared = (client && client->GetState() == MultiplayerClient::Connected) ||
                        replay == NarrationPlayer::Playing || replay == NarrationPlayer::Paused;
    const StateSync::WorldState* world = core.GetWorldState();
    if (!shared || !world) return false;
    namespace G = StateSync::Global;
    state.isRoomOn = world->ReadBool(G::k_isRoomOn);
    state.skyboxID = world->Read<int32_t>(G::k_skyboxID);
    state.useAutoBrightness = world->ReadBool(G::k_useAutoBrightness);
    state.roomBrightness = world->Read<float>(G::k_roomBrightness);
    state.furnitureSettingID = world->Read<uint8_t>(G::k_furnitureSettingID);
    state.chairCount = world->Read<uint8_t>(G::k_chairCount);
    return true;
}

// For values from 0 to 15 the bit worth 8 is the keep flag and the rest is the sky: 11 gives keep
// and 11 ^ 8 = 3, while 3 gives sky 3 without keep.
void SplitSharedSky(int32_t value, int32_t& sky, bool& keep) {
    keep = value / 8 != 0;
    sky = keep ? value ^ 8 : value;
}
