// Fragmented update records from many senders at a room server, in bursts large enough to
// reach the store's limits. The input is a run of 10-byte steps: sender (bits 0-5: one of
// 64 ports, more than the room has slots; bit 7: the clock moves on 11 s and a tick runs, so
// silent senders leave), field choice, sequence, group size (uint16), first group id
// (uint16), fragment count (uint16) and a fill byte that sets each fragment's length.
// Fragment bytes are made here, not read from the input, up to a budget of fragments per
// input. Whatever arrives, the store holds fragments only of senders with a slot, at most
// its share per sender and its cap in all.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzsupport.h"
#include "multiplayer/multiplayerserver.h"

namespace {

constexpr uint32_t k_address = 0x7F000001u;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void Check(const MultiplayerServer& server) {
    using Fragments = Datagram::RecordFragments;
    const Fragments& fragments = server.GetFragments();
    if (fragments.GetStoredBytes() > Fragments::k_maxBytes) abort();
    if (fragments.GetSourceCount() > server.GetClients().size()) abort();
    size_t held = 0;
    for (const auto& [key, client] : server.GetClients()) {
        const size_t bytes = fragments.GetSourceBytes(key);
        if (bytes > Fragments::k_maxSourceBytes) abort();
        held += bytes;
    }
    // Every byte stored belongs to a sender that holds a slot.
    if (held != fragments.GetStoredBytes()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    double now = 100.0;
    MultiplayerServer server{Network::Settings()};
    server.PrepareWithoutNetwork();
    server.SetClock([&now] { return now; });
    server.SetPacketSink([](const Network::Packet&) {});
    static const int32_t k_fields[] = {500, 502, 506, 400, 526, 700, 204, -1};
    std::vector<uint8_t> datagram(Datagram::k_size);
    uint32_t sequence = 0;
    // Enough fragments to fill every share and the whole store twice over; more only slows
    // the run down.
    size_t budget = 4 * Datagram::RecordFragments::k_maxBytes / (Datagram::k_size / 2);
    for (; size >= 10 && budget > 0; data += 10, size -= 10) {
        const uint8_t sender = data[0];
        const int32_t field = k_fields[data[1] % 8];
        const uint32_t groupSequence = data[2];
        const uint16_t groupSize = Get16(data + 3), firstID = Get16(data + 5), count = Get16(data + 7);
        const size_t length = std::min<size_t>(Datagram::k_prefixSize + 4 + 1 + data[9] * 6u, Datagram::k_size);
        if (sender & 0x80) {
            now += 11.0;
            server.Loop(0.02);
            Check(server);
        }
        for (uint32_t n = 0; n < count && budget > 0; ++n, --budget) {
            UDPPacketHeader header;
            header.type = UpdatePacket;
            header.sequence = groupSequence;
            header.ack = sequence++;
            header.groupID = uint16_t(firstID + n);
            header.groupSize = groupSize;
            const KZ::FileHandle body = ConstructPacketBody(datagram, header);
            (void)body;
            std::memcpy(datagram.data() + Datagram::k_prefixSize, &field, 4);
            std::memset(datagram.data() + Datagram::k_prefixSize + 4, 0x41 + int(n % 26),
                        length - Datagram::k_prefixSize - 4);
            Network::Packet packet(datagram.data(), static_cast<uint16_t>(length));
            packet.SetAddress(uint16_t(5000 + (sender & 0x3F)), k_address);
            server.HandlePacket(packet);
        }
        Check(server);
    }
    return 0;
}
