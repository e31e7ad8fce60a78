/*
 * Tests pooled packet storage and packets made of a header plus a shared tail. The pool tests let
 * a writer fill blocks, end its scope, then drop packets and read the pool's free count to see
 * when blocks return. The tail test first joins the two pieces in memory, then sends a burst
 * between two UDP managers over loopback. Payloads are predictable bytes, so the contents are
 * compared as well as the lengths.
 */
#include "network/packetslabs.h"

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "loopback.h"
#include "network/udppacketmanager.h"

using namespace Network;
using namespace LoopbackTest;

namespace {

// The bytes step by 7 from the seed and wrap at 256: seed 3 gives 3, 10, 17. As 7 and 256 share no
// factor, a run repeats only after 256 bytes, so data copied from a slightly wrong offset shows
// up.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

bool Holds(const Packet& packet, const std::vector<uint8_t>& bytes) {
    // Lengths are compared first, so memcmp stays within both buffers; the empty case skips it
    // because an empty vector's data() may be null.
    return packet.GetLength() == bytes.size() &&
           (bytes.empty() || std::memcmp(packet.GetData(), bytes.data(), bytes.size()) == 0);
}

}  // namespace

TEST(PacketSlabs, PacketsCopyTheirBytesAndBlocksComeBackForReuse) {
    auto pool = std::make_shared<PacketSlabs>();
    std::vector<std::vector<uint8_t>> sources;
    std::vector<Packet> packets;
    {
        // The inner scope ends the writer before the counts are read, leaving the packets as the
        // holders under test.
        PacketSlabs::Writer writer(pool);
        // Sizes that end a block exactly, straddle its end and fill one whole.
        for (size_t size : {size_t(0), size_t(1), size_t(1400), size_t(1400), size_t(30000), size_t(40000),
                            size_t(65535), size_t(17)}) {
            // The seed is the index of the source, so neighbouring packets carry different bytes.
            sources.push_back(Pattern(size, uint8_t(sources.size())));
            packets.push_back(writer.Make(sources.back().data(), uint16_t(size)));
        }
    }
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_TRUE(Holds(packets[i], sources[i])) << "packet " << i;
        EXPECT_FALSE(packets[i].IsEmpty()) << "an empty packet still has its buffer";
        EXPECT_EQ(reinterpret_cast<uintptr_t>(packets[i].GetData()) % 16, 0u);
    }
    EXPECT_EQ(pool->GetFreeCount(), 0u) << "blocks stay out while a packet of theirs lives";
    // Dropping all but the last packet keeps its block out.
    const Packet last = packets.back();
    packets.clear();
    const size_t returned = pool->GetFreeCount();
    EXPECT_GE(returned, 3u);
    EXPECT_TRUE(Holds(last, sources.back()));
    {
        PacketSlabs::Writer writer(pool);
        const Packet again = writer.Make(sources[2].data(), 1400);
        EXPECT_EQ(pool->GetFreeCount(), returned - 1) << "a new writer takes a free block first";
        EXPECT_TRUE(Holds(again, sources[2]));
    }
}

TEST(PacketSlabs, PacketsOutliveTheirPoolAndTheFreeListIsBounded) {
    auto pool = std::make_shared<PacketSlabs>();
    const std::vector<uint8_t> whole = Pattern(65535, 3);
    std::vector<Packet> packets;
    {
        PacketSlabs::Writer writer(pool);
        // Each packet has the largest length a uint16_t can hold, and the counts below expect each
        // to occupy a block of its own.
        for (size_t i = 0; i < PacketSlabs::k_keptSlabs + 5; ++i) packets.push_back(writer.Make(whole.data(), 65535));
    }
    // Drops exactly one packet. If k_keptSlabs were 8, 13 packets become 12 and one block returns;
    // clearing the other 12 must then leave 8 free, not 13.
    packets.resize(PacketSlabs::k_keptSlabs + 4);
    EXPECT_EQ(pool->GetFreeCount(), 1u);
    packets.clear();
    EXPECT_EQ(pool->GetFreeCount(), PacketSlabs::k_keptSlabs);

    Packet orphan;
    {
        PacketSlabs::Writer writer(pool);
        orphan = writer.Make(whole.data(), 1000);
    }
    // The weak pointer shows that the pool really ended at the reset: a living packet must not own
    // it.
    const std::weak_ptr<PacketSlabs> gone = pool;
    pool.reset();
    ASSERT_TRUE(gone.expired());
    // The packet keeps its block after the pool has gone; the block is freed with it.
    EXPECT_TRUE(Holds(orphan, std::vector<uint8_t>(whole.begin(), whole.begin() + 1000)));
}

TEST(PacketTail, AHeaderAndASharedBodyTravelAsOneDatagram) {
    const std::vector<uint8_t> body = Pattern(1384, 9);
    std::shared_ptr<const uint8_t[]> shared(new uint8_t[body.size()]);
    // Casting const away is allowed here because the array itself was allocated as non-const.
    std::memcpy(const_cast<uint8_t*>(shared.get()), body.data(), body.size());
    const uint16_t port = FreePort(SOCK_DGRAM);
    // Each call copies its number into a 4-byte header and attaches the same body, giving 4 + 1384
    // = 1388 bytes in total.
    auto Headed = [&](uint32_t n) {
        Packet packet(&n, sizeof n);
        packet.SetTail(shared, uint16_t(body.size()));
        packet.SetAddress(port, k_loopback);
        return packet;
    };
    const Packet joined = Headed(5).Joined();
    EXPECT_EQ(joined.GetTailLength(), 0);
    ASSERT_EQ(joined.GetLength(), 4 + body.size());
    EXPECT_EQ(std::memcmp(joined.GetData() + 4, body.data(), body.size()), 0);
    EXPECT_EQ(joined.GetPort(), port);

    UDPPacketManager server(port);
    UDPPacketManager client(0);
    server.Start();
    client.Start();
    // Two-piece datagrams, plain ones and one too long for the receiver, in one burst.
    for (uint32_t n = 0; n < 60; ++n) {
        // The oversized packet goes in just before number 30, so the later numbers also show that
        // receiving continues after it.
        if (n == 30) {
            const std::vector<uint8_t> big(40000, 1);
            Packet oversized(big.data(), uint16_t(big.size()));
            oversized.SetAddress(port, k_loopback);
            client.PushPacket(oversized);
        }
        if (n % 3 == 0) {
            Packet plain(&n, sizeof n);
            plain.SetAddress(port, k_loopback);
            client.PushPacket(plain);
        } else {
            client.PushPacket(Headed(n));
        }
    }
    // Of 61 packets pushed, 60 must be counted; stopping here on a timeout avoids popping from an
    // incomplete burst.
    ASSERT_TRUE(WaitUntil([&] { return server.GetReceivedCount() == 60; }));
    for (uint32_t n = 0; n < 60; ++n) {
        const Packet p = server.PopPacket();
        ASSERT_FALSE(p.IsEmpty());
        uint32_t number = 0;
        std::memcpy(&number, p.GetData(), 4);
        EXPECT_EQ(number, n) << "arrival order";
        if (n % 3 == 0) {
            EXPECT_EQ(p.GetLength(), 4);
        } else {
            // A wrong length ends the test before memcmp could read past the packet.
            ASSERT_EQ(p.GetLength(), 4 + body.size()) << n;
            EXPECT_EQ(std::memcmp(p.GetData() + 4, body.data(), body.size()), 0) << n;
        }
    }
    EXPECT_TRUE(server.PopPacket().IsEmpty()) << "the oversized datagram was dropped alone";
}
