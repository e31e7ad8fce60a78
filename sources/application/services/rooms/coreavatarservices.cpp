/*
 * Builds the callbacks and pointers that the avatars and the user-geometry synchroniser work with.
 * Both builders share NarrationState, so the two see the same narration state. The client
 * callbacks answer 0 while there is no client, so a 0 does not prove that one exists.
 */
#include "application/services/rooms/coreavatarservices.h"

#include "application/core/core.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"

namespace {

// Captures the player's entry and not the SessionObjects reference, which refers to a local of the
// calling builder and is gone when the returned function runs.
std::function<int()> NarrationState(const SessionObjects& objects) {
    return [narrationPlayer = objects.narrationPlayer] {
        const NarrationPlayer* narration = narrationPlayer;
        return narration ? narration->GetState() : 0;
    };
}

}  // namespace

AvatarManager::Services MakeAvatarServices(Core& core) {
    const SessionObjects objects = core.Objects();
    AvatarManager::Services services;
    services.userId = [multiplayerClient = objects.multiplayerClient] {
        const MultiplayerClient* client = multiplayerClient;
        return client ? client->GetUserId() : 0;
    };
    services.clientSlots = [multiplayerClient = objects.multiplayerClient] {
        const MultiplayerClient* client = multiplayerClient;
        return client ? client->GetClientSlots() : 0u;
    };
    services.narrationState = NarrationState(objects);
    services.worldState = objects.worldState;
    return services;
}

UserGeometrySync::Services MakeUserGeometryServices(Core& core) {
    const SessionObjects objects = core.Objects();
    UserGeometrySync::Services services;
    services.client = objects.multiplayerClient;
    services.worldState = objects.worldState;
    services.narrationState = NarrationState(objects);
    return services;
}
