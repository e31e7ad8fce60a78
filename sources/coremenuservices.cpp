/*
 * Builds the callbacks through which the menu state machine reaches the session. The input and
 * event managers are fetched once, while the client and the world state are looked up inside each
 * lambda and may be null. A read then falls back to a neutral value, and an update is dropped.
 */
#include "coremenuservices.h"

#include "core.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

// The lambdas hold `core` by reference, so Core must outlive the returned services.
MenuMachineServices MakeMenuMachineServices(Core& core) {
    MenuMachineServices services;
    services.input = core.GetInputManager();
    services.events = core.GetEventManager();
    // Looked up per call: the client and the world state are made after the machine.
    services.clientState = [&core] {
        const MultiplayerClient* client = core.GetMultiplayerClient();
        return client ? client->GetState() : static_cast<int32_t>(MultiplayerClient::Offline);
    };
    services.userId = [&core] {
        const MultiplayerClient* client = core.GetMultiplayerClient();
        // Slots count from 0, so -1 can't be mistaken for a user.
        return client ? client->GetUserId() : -1;
    };
    services.sharedMenuState = [&core] {
        const StateSync::WorldState* state = core.GetWorldState();
        return state ? state->GetNarrationMenuState() : uint16_t{0};
    };
    services.sharedMenusOpen = [&core] {
        const StateSync::WorldState* state = core.GetWorldState();
        return state ? state->Read<uint32_t>(StateSync::Global::k_areMenusOpen) : 0u;
    };
    services.updateNarrationMenuState = [&core](uint16_t menuState) {
        if (MultiplayerClient* client = core.GetMultiplayerClient()) client->UpdateNarrationMenuState(menuState);
    };
    services.updateAreMenusOpen = [&core](uint32_t mask, bool open) {
        if (MultiplayerClient* client = core.GetMultiplayerClient()) client->UpdateAreMenusOpen(mask, open);
    };
    services.updateNarrationMenuTransform = [&core](const glm::mat4& transform) {
        if (MultiplayerClient* client = core.GetMultiplayerClient()) client->UpdateNarrationMenuTransform(transform);
    };
    return services;
}
