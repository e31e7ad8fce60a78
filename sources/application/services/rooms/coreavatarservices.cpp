#include "application/services/rooms/coreavatarservices.h"

#include "application/core/core.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"

namespace {

std::function<int()> NarrationState(const SessionObjects& live) {
    return [narrationPlayer = live.narrationPlayer] {
        const NarrationPlayer* narration = narrationPlayer;
        return narration ? narration->GetState() : 0;
    };
}

}  // namespace

AvatarManager::Services MakeAvatarServices(Core& core) {
    const SessionObjects live = core.Objects();
    AvatarManager::Services services;
    services.userId = [multiplayerClient = live.multiplayerClient] {
        const MultiplayerClient* client = multiplayerClient;
        return client ? client->GetUserId() : 0;
    };
    services.clientSlots = [multiplayerClient = live.multiplayerClient] {
        const MultiplayerClient* client = multiplayerClient;
        return client ? client->GetClientSlots() : 0u;
    };
    services.narrationState = NarrationState(live);
    services.worldState = live.worldState;
    return services;
}

UserGeometrySync::Services MakeUserGeometryServices(Core& core) {
    const SessionObjects live = core.Objects();
    UserGeometrySync::Services services;
    services.client = live.multiplayerClient;
    services.worldState = live.worldState;
    services.narrationState = NarrationState(live);
    return services;
}
