// Strokes from many senders at a room server: whiteboard and mask strokes (records that
// append to a list of the room's state), whole or cut short, mixed with plain records, over
// UDP and over the slots' TCP links, in bursts as large as a full receive queue. The input
// is a run of 6-byte steps: sender (bits 0-5: one of 64 ports, more than the room has
// slots; bit 6: the sender's slot's TCP link instead; bit 7: the clock moves on 11 s and a
// tick runs first, so silent senders leave), kind (bits 0-1: whiteboard, mask, mixed, cut
// short; bits 2-7: records a datagram), datagram count (uint16), fill byte. After every step
// a discovery request is answered, as it would be behind the burst in the receive queue.
// Whatever arrives, no sender and no tick take more than their shares, the gathered strokes
// make whole lists, a tick leaves the lists empty, and the answer comes within a bound of
// processor time.
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzsupport.h"
#include "multiplayer/multiplayerserver.h"
#include "statesync/istateprocessor.h"
#include "statesync/sectiontable.h"
#include "statesync/sharedrecords.h"

namespace {

using Entries = AppendedEntries;
using Types = StateSync::IStateProcessor;

constexpr uint32_t k_address = 0x7F000001u;
// Datagrams one step sends at most: a full receive queue.
constexpr size_t k_maxBurst = 8192;
// A discovery answer later than this behind one burst (sanitised build included) is a hang.
constexpr double k_answerBound = 2.0;

// The thread's processor time: the server's work ahead of the answer, not the time a busy
// machine gave the fuzzer to others.
double Seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

template <typename T>
void Put(std::vector<uint8_t>& out, const T& value) {
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

size_t ListCount(const StateSync::SectionTable& sections, int section) {
    if (section == StateSync::MaskStrokes) {
        std::vector<StateSync::MaskStroke> list;
        if (!sections.Read(section, list)) abort();
        return list.size();
    }
    std::vector<StateSync::WhiteboardStroke> list;
    if (!sections.Read(section, list)) abort();
    return list.size();
}

void Check(const MultiplayerServer& server) {
    const Entries& entries = server.GetAppendedEntries();
    for (int sender = 0; sender < Entries::k_senderCount; ++sender) {
        const Entries::Use use = entries.GetSenderUse(sender);
        if (use.entries > Entries::k_maxSenderEntries || use.bytes > Entries::k_maxSenderBytes) abort();
    }
    if (entries.GetRoomUse().entries > Entries::k_maxTickEntries || entries.GetPendingEntries() > Entries::k_maxTickEntries)
        abort();
    // What the tick would add makes whole lists on top of what the state holds.
    StateSync::SectionTable sections(const_cast<MultiplayerServer&>(server).GetWorldState().GetSections());
    const size_t before = ListCount(sections, StateSync::MaskStrokes) + ListCount(sections, StateSync::WhiteboardStrokes);
    Entries pending = entries;
    if (!pending.Flush(sections)) abort();
    const size_t after = ListCount(sections, StateSync::MaskStrokes) + ListCount(sections, StateSync::WhiteboardStrokes);
    if (after != before + entries.GetPendingEntries()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine();
    static double s_worstAnswer = 0.0;
    double now = 100.0;
    MultiplayerServer server{Network::Settings()};
    server.PrepareWithoutNetwork();
    server.SetClock([&now] { return now; });
    bool answered = false;
    server.SetPacketSink([&answered](const Network::Packet& packet) {
        if (packet.GetLength() > 16 && packet.GetData()[16] == DiscoveryReplyPacket) answered = true;
    });
    std::vector<uint8_t> discovery(Datagram::k_size);
    {
        UDPPacketHeader header;
        header.type = DiscoveryRequestPacket;
        discovery.resize(ConstructPacketBody(discovery, header).Tell());
    }
    uint32_t sequence = 0;
    size_t budget = 4 * k_maxBurst;
    std::vector<uint8_t> datagram, records;
    for (; size >= 6 && budget > 0; data += 6, size -= 6) {
        const uint8_t sender = data[0], kind = data[1], fill = data[5];
        const size_t count = std::min<size_t>({size_t(data[2] | (data[3] << 8)) + 1, k_maxBurst, budget});
        budget -= count;
        if (sender & 0x80) {
            now += 11.0;
            server.Loop(0.02);
            const StateSync::SectionTable& sections = server.GetWorldState().GetSections();
            if (ListCount(sections, StateSync::MaskStrokes) + ListCount(sections, StateSync::WhiteboardStrokes) != 0)
                abort();
        }
        const double start = Seconds();
        // One datagram's records: strokes of the kind, a plain record behind them.
        records.clear();
        const int perDatagram = 1 + (kind >> 2) % 15;
        for (int r = 0; r < perDatagram; ++r) {
            const bool mask = (kind & 3) == 1 || ((kind & 3) == 2 && r % 2 == 0) || (kind & 3) == 3;
            Put(records, int32_t(mask ? Types::MaskStrokes : Types::WhiteboardStrokes));
            records.insert(records.end(), mask ? 84 : 36, uint8_t(fill + r));
        }
        Put(records, int32_t(Types::ShaderRenderID));
        Put(records, int32_t(fill));
        // Cut short: the last record loses bytes, so the datagram ends inside it.
        if ((kind & 3) == 3) records.resize(records.size() - 8 - 1 - fill % 40);
        for (size_t n = 0; n < count; ++n) {
            if (sender & 0x40) {
                // A slot's TCP link: one framed message (8-byte length, then one record).
                const size_t one = (kind & 3) == 0 ? 4 + 36 : 4 + 84;
                datagram.clear();
                Put(datagram, uint64_t(8 + one));
                datagram.insert(datagram.end(), records.begin(), records.begin() + long(std::min(one, records.size())));
                Network::Packet packet(datagram.data(), static_cast<uint16_t>(datagram.size()));
                server.HandleTCPPacket(packet, sender % MultiplayerServer::k_slotCount);
                continue;
            }
            UDPPacketHeader header;
            header.type = UpdatePacket;
            header.sequence = sequence++;
            datagram.assign(Datagram::k_size, 0);
            const KZ::FileHandle body = ConstructPacketBody(datagram, header);
            datagram.resize(body.Tell());
            datagram.insert(datagram.end(), records.begin(), records.end());
            if (datagram.size() > Datagram::k_size) datagram.resize(Datagram::k_size);
            Network::Packet packet(datagram.data(), static_cast<uint16_t>(datagram.size()));
            packet.SetAddress(uint16_t(5000 + (sender & 0x3F)), k_address);
            server.HandlePacket(packet);
        }
        answered = false;
        Network::Packet request(discovery.data(), static_cast<uint16_t>(discovery.size()));
        request.SetAddress(4999, k_address);
        server.HandlePacket(request);
        const double took = Seconds() - start;
        if (!answered || took > k_answerBound) abort();
        if (took > s_worstAnswer) {
            s_worstAnswer = took;
            std::fprintf(stderr, "Worst discovery answer behind a burst: %.1f ms (%zu datagrams)\n", took * 1000.0, count);
        }
        Check(server);
    }
    return 0;
}
