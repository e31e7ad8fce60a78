#pragma once
// The room fields of the world state while the room is shared: the client connected, or a
// narration playing or paused. The room, the sky drawn and the reports read them alike.
#include <cstdint>

class MultiplayerClient;
class NarrationPlayer;
namespace StateSync {
class WorldState;
}
struct SessionObjects;
struct SharedConfettiState;
struct SharedRoomState;

// True, with the fields, while the room is shared; false (fields untouched) otherwise.
bool ReadSharedRoomState(const MultiplayerClient* client, const NarrationPlayer* narration,
                         const StateSync::WorldState* world, SharedRoomState& state);
bool ReadSharedRoomState(const SessionObjects& objects, SharedRoomState& state);

// The confetti fields (each user's firing time and hand, the party time, the users' hands)
// once any state arrived or while a narration plays.
bool ReadSharedConfettiState(const MultiplayerClient* client, const NarrationPlayer* narration,
                             const StateSync::WorldState* world, SharedConfettiState& state);

// The sky number and the floor-and-screen flag of a shared skybox value (the flag travels as
// bit 3: -1 with the flag is -9).
void SplitSharedSky(int32_t value, int32_t& sky, bool& keep);
