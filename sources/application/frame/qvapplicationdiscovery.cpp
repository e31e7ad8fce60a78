#include <chrono>
#include <thread>

#include "application/core/core.h"
#include "multiplayer/multiplayerclient.h"
#include "application/frame/qvapplication.h"

// Local discovery as the host asks for it: one broadcast, a short wait for the replies, one
// client update to take them in.
std::vector<ServerInfo> qvApplication::DiscoverLocalServers() {
    MultiplayerClient* client = m_objects.multiplayerClient;
    if (!client) return {};
    client->Init();
    client->DiscoverLocalServers();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client->Update(0.0f);
    return client->GetLocalServerList();
}
