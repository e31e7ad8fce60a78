/*
 * Checks how records become UDP datagrams and come back whole. Records handed to a client are read
 * from its send queue, parsed into headers and, when split, fed to a fragment store until one call
 * reports the group complete. The acknowledgement window, the header checks and the store's limits
 * are tested with hand-made input, the datagrams being built by writing fields at fixed byte
 * offsets. No server takes part: what a client queues is inspected in place.
 */
#include "multiplayer/datagram.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kzframework/kzfilesystem/kzserialisation.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/recordfragments.h"
#include "statesync/worldstate.h"
#include "support/memoryfiles.h"

using namespace Datagram;
using Bytes = std::vector<uint8_t>;

namespace {

using QvTest::NewFile;

// A failed parse is reported but does not stop the test, so the caller goes on with whatever the
// header then holds.
UDPPacketHeader HeaderOf(const Network::Packet& p) {
    UDPPacketHeader h;
    EXPECT_TRUE(Parse(p.GetData(), p.GetLength(), h));
    return h;
}

// A bare record: the field id and `size - 4` numbered bytes.
Bytes Record(int32_t field, size_t size) {
    // `size` must be at least 4, because the field id is copied in whatever the size. The byte
    // values wrap at 256 (byte 24 is 264 - 256 = 8) and repeat only every 256 bytes, so most
    // misplaced fragments show up in a comparison.
    Bytes r(size);
    std::memcpy(r.data(), &field, 4);
    for (size_t i = 4; i < size; ++i) r[i] = uint8_t(i * 11);
    return r;
}

// Sends a bare record through the client's fragmenting and gathers the queued datagrams back.
Bytes RoundTrip(MultiplayerClient& client, const Bytes& record, size_t* datagrams = nullptr) {
    const KZ::FileHandle file = NewFile();
    file.Write(record.data(), record.size());
    // The queue keeps earlier datagrams, so only those from this index on belong to the record.
    const size_t before = client.GetSendQueue().size();
    client.WritePendingPacketFragments(file, true);
    // The server gathers a client's fragments by field id alone.
    RecordFragments gather(false);
    // Stays empty when the group never completes, which then fails the caller's comparison.
    Bytes whole;
    const auto& queue = client.GetSendQueue();
    if (datagrams) *datagrams = queue.size() - before;
    for (size_t i = before; i < queue.size(); ++i) {
        const UDPPacketHeader h = HeaderOf(queue[i]);
        // An unsplit record follows the prefix directly and needs no gathering.
        if (h.groupSize == 1) return Bytes(queue[i].GetData() + k_prefixSize, queue[i].GetData() + queue[i].GetLength());
        Bytes out;
        if (gather.Add(queue[i].GetData(), queue[i].GetLength(), h, out)) whole = out;
    }
    return whole;
}

}  // namespace

TEST(Datagram, RecordsFillOneDatagramThenSplitIntoFragments) {
    StateSync::WorldState world;
    MultiplayerClient client(&world);
    client.Init();
    client.CheckUpdatePacketSize(k_size + 1);  // a fresh pending datagram
    size_t count = 0;
    // The largest record that fits: with the prefix it fills the datagram to exactly k_size.
    const Bytes fits = Record(504, k_maxPayload);
    EXPECT_EQ(RoundTrip(client, fits, &count), fits);
    ASSERT_EQ(count, 1u);
    const Network::Packet& whole = client.GetSendQueue().back();
    EXPECT_EQ(whole.GetLength(), k_size);
    EXPECT_EQ(HeaderOf(whole).sequence, 0u) << "the first datagram carries sequence 0";
    EXPECT_EQ(HeaderOf(whole).groupSize, 1);

    // One byte too many forces a split. The first fragment takes k_maxPayload bytes and the second
    // repeats the field id before the single byte left over, so that each fragment names its
    // field.
    const Bytes over = Record(504, k_maxPayload + 1);
    EXPECT_EQ(RoundTrip(client, over, &count), over);
    ASSERT_EQ(count, 2u);
    const auto& queue = client.GetSendQueue();
    // Both fragments share one sequence number, which ties them together; only the group id tells
    // them apart.
    const UDPPacketHeader first = HeaderOf(queue[queue.size() - 2]), second = HeaderOf(queue.back());
    EXPECT_EQ(queue.back().GetLength(), k_prefixSize + 4 + 1) << "the prefix, the field id and one byte";
    EXPECT_EQ(first.sequence, second.sequence);
    EXPECT_EQ(first.groupID, 0);
    EXPECT_EQ(second.groupID, 1);
    EXPECT_EQ(first.groupSize, 2);
    EXPECT_EQ(second.groupSize, 2);
    EXPECT_EQ(first.type, UpdatePacket);

    // Audio blocks: exactly two fragments, gathered by field and slot.
    const Bytes audio = Record(400, 4 + 4 + 8 + 4 + 2708);
    EXPECT_EQ(RoundTrip(client, audio, &count), audio);
    EXPECT_EQ(count, 2u);
    // Large records of any size come back whole.
    for (size_t size : {size_t(5), size_t(2 * k_maxPayload), size_t(100000)}) {
        // The repeated field id costs four bytes in each later fragment, so a record of 2 *
        // k_maxPayload bytes needs three datagrams, not two.
        const Bytes r = Record(506, size);
        EXPECT_EQ(RoundTrip(client, r), r) << size;
    }
}

TEST(Datagram, LongPendingPathValuesAreFragmentedNotCut) {
    StateSync::WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    client.Init();
    const std::string name(3000, 'n');
    client.UpdateUserName(name);
    client.UpdateHeadTransform(glm::mat4(1.0f));
    RecordFragments gather(false);
    Bytes record;
    int completed = 0;
    for (const Network::Packet& p : client.GetSendQueue()) {
        const UDPPacketHeader h = HeaderOf(p);
        // Add returns true only for the fragment that completes a group, so the sum counts whole
        // records. Datagrams with a group size of 1 are skipped, as they hold complete records.
        if (h.groupSize > 1) completed += gather.Add(p.GetData(), p.GetLength(), h, record);
    }
    ASSERT_EQ(completed, 1);
    // Twelve bytes precede the name, which ends the record, so it can be compared from the back.
    ASSERT_EQ(record.size(), 4 + 4 + 4 + name.size());
    EXPECT_EQ(std::string(record.end() - name.size(), record.end()), name);
}

TEST(Datagram, AcknowledgementBits) {
    AckWindow window;
    for (uint32_t s : {7u, 9u, 10u}) window.Receive(s);
    EXPECT_EQ(window.GetRemoteSequence(), 10u);
    // Bit n stands for sequence ack - 1 - n. With 10 as the newest, bit 0 is 9, bit 1 is the
    // missing 8 and bit 2 is 7, giving 0b101.
    EXPECT_EQ(window.GetAckBitfield(), 0b101u);
    UDPPacketHeader h;
    h.ack = 10;
    h.ackBitfield = window.GetAckBitfield();
    struct Case {
        uint32_t sequence;
        bool acknowledged;
    } cases[] = {{10, true}, {9, true}, {8, false}, {7, true}, {11, false}, {uint32_t(10 - 33), false}};
    // The last case wraps below zero to a sequence 33 behind the newest, one further than the 32
    // bits reach.
    for (const Case& c : cases) EXPECT_EQ(AckWindow::Acknowledges(h, c.sequence), c.acknowledged) << c.sequence;
    // The top bit is the oldest one covered: 40 - 1 - 31 = 8.
    h.ack = 40;
    h.ackBitfield = 1u << 31;
    EXPECT_TRUE(AckWindow::Acknowledges(h, 8));
    // The window keeps 33 entries; the newest can be taken back.
    for (uint32_t s = 11; s < 100; ++s) window.Receive(s);
    // Sequence 99 is the newest and the bits cover 98 down to 67, all received.
    EXPECT_EQ(window.GetAckBitfield(), 0xFFFFFFFFu);
    // Taking back 99 leaves 67 to 98. Seen from 98 the bits cover 97 down to 66, and 66 has
    // already left the window, so the top bit is clear.
    window.Forget();
    window.SetRemoteSequence(98);
    EXPECT_EQ(window.GetAckBitfield(), 0x7FFFFFFFu);

    StateSync::WorldState world;
    MultiplayerClient client(&world);
    for (uint32_t s : {7u, 9u, 10u}) client.GetAckWindow().Receive(s);
    // A new header takes its acknowledgement fields from the window and uses up one sequence
    // number per call.
    const UDPPacketHeader made = client.NewUDPPacketHeader(KeepAlivePacket);
    EXPECT_EQ(made.ack, 10u);
    EXPECT_EQ(made.ackBitfield, 0b101u);
    EXPECT_EQ(client.NewUDPPacketHeader(KeepAlivePacket).sequence, made.sequence + 1);
}

TEST(Datagram, HeadersAreCheckedBeforeUse) {
    // Builds a zeroed datagram and sets only the fields that Parse judges here: protocol at 0,
    // type at 16, fragment id at 30 and group size at 32.
    auto make = [](uint8_t type, uint16_t id, uint16_t size, const char* protocol = "qv01") {
        Bytes d(k_prefixSize + 4, 0);
        std::memcpy(d.data(), protocol, 4);
        d[16] = type;
        std::memcpy(d.data() + 30, &id, 2);
        std::memcpy(d.data() + 32, &size, 2);
        return d;
    };
    // A fragment id must lie below its group size: 5 of 6 passes, 2 of 2 does not. A group size of
    // 0 passes only for the discovery type.
    struct Case {
        const char* name;
        Bytes datagram;
        bool accepted;
    } cases[] = {
        {"whole", make(104, 0, 1), true},
        {"last fragment", make(103, 5, 6), true},
        {"discovery reply", make(102, 0, 0), true},
        {"short", Bytes(k_prefixSize - 1, 0), false},
        {"another protocol", make(104, 0, 1, "qv02"), false},
        {"fragment beyond its group", make(104, 2, 2), false},
        {"group of 0 outside discovery", make(104, 0, 0), false},
        {"group too large", make(103, 0, k_maxGroupSize + 1), false},
    };
    for (const Case& c : cases) {
        UDPPacketHeader h;
        EXPECT_EQ(Parse(c.datagram.data(), c.datagram.size(), h), c.accepted) << c.name;
    }

    // Written and read field by field, 34 bytes with the id, stamped with the current time.
    Bytes buffer(k_size);
    UDPPacketHeader h;
    h.sequence = 3;
    h.ack = 2;
    h.ackBitfield = 9;
    h.type = WorldStatePacket;
    h.clientSlots = 6;
    h.groupID = 1;
    h.groupSize = 4;
    // The handle writes through to `buffer`, which is why the buffer can be parsed below. It is
    // left just behind the prefix, where the body starts.
    const KZ::FileHandle handle = ConstructPacketBody(buffer, h);
    EXPECT_EQ(handle.Tell(), k_prefixSize);
    UDPPacketHeader back;
    ASSERT_TRUE(Parse(buffer.data(), buffer.size(), back));
    const uint64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(double(back.time), double(now), 2.0);
    EXPECT_EQ(back.sequence + back.ack + back.ackBitfield + back.clientSlots, 3u + 2 + 9 + 6);
    EXPECT_EQ(back.groupID + back.groupSize, 5);
    handle.Seek(0);
    EXPECT_TRUE(CheckProtocolId(handle));
    handle.Seek(k_size);
    EXPECT_FALSE(handle.Write("x", 1)) << "the view never grows";
}

TEST(Datagram, FragmentStoreIsBoundedAndKeepsOneSequencePerField) {
    // `fill` also lands in header bytes not set below; the three bytes after the field id show
    // which fragment the gathered data came from.
    auto fragment = [](int32_t field, uint32_t sequence, uint16_t id, uint16_t size, uint8_t fill) {
        Bytes d(k_prefixSize + 4 + 3, fill);
        std::memcpy(d.data(), "qv01", 4);
        std::memcpy(d.data() + 4, &sequence, 4);
        d[16] = UpdatePacket;
        std::memcpy(d.data() + 30, &id, 2);
        std::memcpy(d.data() + 32, &size, 2);
        std::memcpy(d.data() + k_prefixSize, &field, 4);
        return d;
    };
    RecordFragments store;
    Bytes out;
    auto add = [&](const Bytes& d) {
        UDPPacketHeader h;
        EXPECT_TRUE(Parse(d.data(), d.size(), h));
        return store.Add(d.data(), d.size(), h, out);
    };
    EXPECT_FALSE(add(fragment(506, 1, 1, 2, 0xB)));
    EXPECT_FALSE(add(fragment(506, 2, 0, 2, 0xA))) << "a new sequence drops the older fragments";
    EXPECT_TRUE(add(fragment(506, 2, 1, 2, 0xC)));
    // 506 is 0x1FA, stored low byte first. The field id appears once, then three bytes per
    // fragment in id order; 0xB from the older sequence is gone.
    EXPECT_EQ(out, (Bytes{0xFA, 0x01, 0, 0, 0xA, 0xA, 0xA, 0xC, 0xC, 0xC}));
    // None of these groups can complete, so without a limit a thousand of them would pile up.
    for (int32_t field = 0; field < 1000; ++field) add(fragment(field, 1, 0, 3, 0));
    EXPECT_LE(store.GetGroupCount(), RecordFragments::k_maxGroups);
}

// A sender past its share loses its oldest groups, never the one it is filling, so a record
// still completes; the store as a whole gives way from the largest holder, and a small
// sender's group survives a flood from others.
TEST(Datagram, FragmentStoreIsBoundedInBytesPerSenderAndInAll) {
    const Bytes filler(k_size - k_prefixSize - 4, 0x5A);
    auto add = [&](RecordFragments& store, uint64_t source, int32_t field, uint16_t id, uint16_t size, Bytes* out) {
        // The sequence stays 0 in each datagram, so fragments of one field join the same group
        // instead of replacing it.
        Bytes d(k_prefixSize + 4);
        std::memcpy(d.data(), "qv01", 4);
        d[16] = UpdatePacket;
        std::memcpy(d.data() + 30, &id, 2);
        std::memcpy(d.data() + 32, &size, 2);
        std::memcpy(d.data() + k_prefixSize, &field, 4);
        d.insert(d.end(), filler.begin(), filler.end());
        UDPPacketHeader h;
        EXPECT_TRUE(Parse(d.data(), d.size(), h));
        Bytes ignored;
        return store.Add(d.data(), d.size(), h, out ? *out : ignored, source);
    };
    // Groups one fragment short of whole.
    auto fillGroup = [&](RecordFragments& store, uint64_t source, int32_t field) {
        // Fragment 0 is held back, so that adding it later shows whether the rest of the group is
        // still stored.
        for (uint16_t id = 1; id < k_maxGroupSize; ++id) add(store, source, field, id, k_maxGroupSize, nullptr);
    };
    RecordFragments store(false);
    for (int32_t field : {500, 502, 506}) fillGroup(store, 1, field);
    EXPECT_LE(store.GetSourceBytes(1), RecordFragments::k_maxSourceBytes);
    EXPECT_GT(store.GetSourceBytes(1), RecordFragments::k_maxSourceBytes / 2) << "the newer groups stay";
    Bytes record;
    EXPECT_TRUE(add(store, 1, 506, 0, k_maxGroupSize, &record)) << "the group being filled is kept";
    EXPECT_EQ(record.size(), 4 + size_t(k_maxGroupSize) * filler.size());
    // The other fragments of field 500 were dropped, so this one merely starts a new group.
    EXPECT_FALSE(add(store, 1, 500, 0, k_maxGroupSize, &record)) << "the oldest group gave way";

    // A small sender first, then a flood from many.
    EXPECT_FALSE(add(store, 99, 510, 0, 2, &record));
    for (uint64_t source = 2; source < 10; ++source)
        for (int32_t field : {500, 502}) fillGroup(store, source, field);
    EXPECT_LE(store.GetStoredBytes(), RecordFragments::k_maxBytes);
    for (uint64_t source = 1; source < 10; ++source) EXPECT_LE(store.GetSourceBytes(source), RecordFragments::k_maxSourceBytes);
    EXPECT_TRUE(add(store, 99, 510, 1, 2, &record)) << "the small sender's group survived";
    // Dropping a sender must lower the total by exactly the bytes counted for it, or the two
    // counts drift apart.
    const size_t before = store.GetStoredBytes(), held = store.GetSourceBytes(9);
    store.DropSource(9);
    EXPECT_EQ(store.GetStoredBytes(), before - held);
}
