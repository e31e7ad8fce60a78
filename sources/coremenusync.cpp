/*
 * Sends the top menu's id to the client by one of two routes, chosen by the client's state.
 */
#include "coremenusync.h"

#include "multiplayer/multiplayerclient.h"
#include "statesync/worldstate.h"

void SyncMenuStateToSession(MultiplayerClient* client, const StateSync::WorldState* state, uint8_t menuId, bool open) {
    if (!client) return;
    if (client->GetState() == MultiplayerClient::Recording) {
        client->UpdateNarrationMenuState(menuId);
        client->UpdateAreMenusOpen(0u, open);
    } else if (client->GetState() == MultiplayerClient::Connected && state) {
        const int user = client->GetUserId();
        // The high byte is the user and the low byte the menu: user 2 with menu 5 sends 2 * 256 +
        // 5 = 517, and 517 >> 8 gives 2 again.
        if (user >= 0 && user == (state->GetNarrationMenuState() >> 8))
            client->UpdateNarrationMenuState(static_cast<uint16_t>(user * 256 + menuId));
    }
}
