// What clients (or anyone on the network) may send a room server. The input is a run of
// packets, each a kind byte and a 16-bit little-endian length: kind bit 0 set, a chunk of the
// TCP stream of slot (kind >> 1) % 32; else a datagram from one of eight sender ports (kind
// bits 1-3); bit 6 runs a tick after the packet, bit 7 moves the clock on by 3 s. Whatever
// arrives, the server keeps slot 0 free, at most 31 clients, a whole global block and its
// bounded windows and fragment stores.
#include <cstdint>
#include <cstdlib>

#include "fuzzsupport.h"
#include "multiplayer/multiplayerserver.h"
#include "statesync/globalblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    double now = 100.0;
    MultiplayerServer server{Network::Settings()};
    server.PrepareWithoutNetwork();
    server.SetClock([&now] { return now; });
    // No sockets: replies and states are built and dropped here.
    server.SetPacketSink([](const Network::Packet&) {});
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
            server.HandleTCPPacket(packet, (kind >> 1) % 32);
        } else {
            packet.SetAddress(uint16_t(5000 + ((kind >> 1) & 7)), 0x7F000001u);
            server.HandlePacket(packet);
        }
        if (kind & 0x80) now += 3.0;
        if (kind & 0x40) {
            server.Loop(0.02);
            if (server.GetPendingAckCount() > MultiplayerServer::k_pendingAckLength) abort();
            if (server.GetHistoryLength() > MultiplayerServer::k_historyLength) abort();
        }
        if (server.GetSlotBits() & 1u) abort();
        if (server.GetClients().size() > 31) abort();
        for (const auto& [key, client] : server.GetClients())
            if (client.slot == 0 || client.slot > 31) abort();
        const Datagram::RecordFragments& fragments = server.GetFragments();
        if (fragments.GetGroupCount() > Datagram::RecordFragments::k_maxGroups * fragments.GetSourceCount()) abort();
        if (fragments.GetSourceCount() > server.GetClients().size()) abort();
        if (server.GetWorldState().GetGlobal().GetSize() != StateSync::Global::k_size) abort();
    }
    return 0;
}
