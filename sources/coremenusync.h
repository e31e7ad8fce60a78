#pragma once
// What the menu state machine tells a session about the menu on top.
#include <cstdint>

class MultiplayerClient;
namespace StateSync {
class WorldState;
}

// Recording: the menu id and whether it is open go into the record. Connected: the menu id
// goes out only while this user presents the menu (the shared narration menu state names
// its slot). Otherwise nothing is sent.
void SyncMenuStateToSession(MultiplayerClient* client, const StateSync::WorldState* state, uint8_t menuId, bool open);
