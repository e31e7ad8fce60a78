// What a room server (or anyone on the network) may send a joined client. The input is a run
// of packets, each a kind byte and a 16-bit little-endian length: kind bit 0 set, a chunk of
// the TCP stream; else a datagram, from the joined server when bit 1 is clear and from
// another port when it is set; bit 2 runs a frame of the client after the packet. Whatever
// arrives, the shared state keeps a whole global block, the fragment store its bounds, and
// the client its windows.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzzsupport.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/worldstate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    constexpr uint32_t k_server = 0x7F000001u;
    StateSync::WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    // No sockets: the packets are handed over as the packet managers would.
    client.SetClock([] { return 1.0; });
    ServerInfo server;
    server.address = k_server;
    client.Connect(server, "");
    const uint16_t port = client.GetNetworkSettings().serverUDPPort;
    while (size >= 3) {
        const uint8_t kind = data[0];
        size_t length = data[1] | (size_t(data[2]) << 8);
        data += 3;
        size -= 3;
        if (length > size) length = size;
        // A copy of exactly the packet's bytes, so that any read past it is caught.
        Network::Packet packet(data, static_cast<uint16_t>(length));
        data += length;
        size -= length;
        if (kind & 1) {
            client.ProcessTCPPacket(packet);
        } else {
            packet.SetAddress(kind & 2 ? uint16_t(port + 1) : port, k_server);
            client.ProcessUDPPacket(packet);
        }
        if (kind & 4) client.Update(0.016f);
        if (world.GetGlobal().GetSize() != StateSync::Global::k_size) abort();
        if (client.GetWorldStateFragments().GetStoredBytes() > WorldStateFragments::k_maxBytes) abort();
        if (client.GetWorldStateFragments().GetGroupCount() > WorldStateFragments::k_maxNumbers) abort();
        if ((kind & 4) && client.GetHistoryLength() > MultiplayerClient::k_windowLength) abort();
    }
    return 0;
}
