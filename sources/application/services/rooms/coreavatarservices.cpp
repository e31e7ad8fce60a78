#include "application/services/rooms/coreavatarservices.h"

#include "application/core/core.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"

namespace {

std::function<int()> NarrationState(Core& core) {
    Core* session = &core;
    return [session] {
        const NarrationPlayer* narration = session->GetNarrationPlayer();
        return narration ? narration->GetState() : 0;
    };
}

}  // namespace

AvatarManager::Services MakeAvatarServices(Core& core) {
    AvatarManager::Services services;
    Core* session = &core;
    services.userId = [session] {
        const MultiplayerClient* client = session->GetMultiplayerClient();
        return client ? client->GetUserId() : 0;
    };
    services.clientSlots = [session] {
        const MultiplayerClient* client = session->GetMultiplayerClient();
        return client ? client->GetClientSlots() : 0u;
    };
    services.narrationState = NarrationState(core);
    services.worldState = core.GetWorldState();
    return services;
}

UserGeometrySync::Services MakeUserGeometryServices(Core& core) {
    UserGeometrySync::Services services;
    services.client = core.GetMultiplayerClient();
    services.worldState = core.GetWorldState();
    services.narrationState = NarrationState(core);
    return services;
}
