// The room server without sockets: datagrams are handed to HandlePacket and HandleTCPPacket
// as its packet managers would, ticks run by calling Loop, and what it sends is caught by a
// packet sink. Datagrams and records are built here byte by byte (scriptedserver.h).
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "multiplayer/appendedentries.h"
#include "multiplayer/bdelta.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/recordlimits.h"
#include "scriptedserver.h"
#include "statesync/globalblock.h"
#include "statesync/istateprocessor.h"
#include "statesync/sectiontable.h"
#include "statesync/worldstate.h"
#include "taskmanager/taskmanager.h"

using namespace ScriptedServer;
using StateSync::WorldState;
namespace Global = StateSync::Global;

namespace {

// Senders share this address by default, so the tests tell clients apart by port alone.
constexpr uint32_t k_address = 0x0A000001u;  // 10.0.0.1

// One datagram as the packet sink caught it. The accessors read fixed offsets of the 34-byte
// prefix: sequence at 4, type at 16, group id at 30, group size at 32. The payload starts at 34,
// so an answer with no payload is exactly 34 bytes long.
struct Sent {
    Bytes bytes;
    uint32_t address = 0;
    uint16_t port = 0;
    uint32_t sequence() const { return Get<uint32_t>(bytes, 4); }
    uint8_t type() const { return bytes[16]; }
    uint16_t groupID() const { return Get<uint16_t>(bytes, 30); }
    uint16_t groupSize() const { return Get<uint16_t>(bytes, 32); }
};

// The length is narrowed to 16 bits, so a datagram must stay under 65,536 bytes. Callers mostly
// pass a temporary, which lives until the end of the full expression and so through the
// HandlePacket call around it.
Network::Packet From(const Bytes& datagram, uint16_t port, uint32_t address = k_address) {
    Network::Packet p(datagram.data(), static_cast<uint16_t>(datagram.size()));
    p.SetAddress(port, address);
    return p;
}

// Lays out a record as type id, slot, then the raw bytes of the value. With slotted false the slot
// argument is ignored and the value follows the type id directly, so callers pass 0 for it. A head
// record is 4 + 4 + 64 = 72 bytes, a render id record 4 + 4 = 8.
Bytes Record(int32_t type, int32_t slot, const void* value, size_t size, bool slotted = true) {
    Bytes out;
    Put(out, type);
    if (slotted) Put(out, slot);
    PutBytes(out, value, size);
    return out;
}

// x lands in column 3 of the matrix, so a test reads it back as GetHeadTransform(slot)[3].x. The
// other two coordinates are constant and are not checked.
Bytes HeadRecord(int32_t slot, float x) {
    const glm::mat4 head = glm::translate(glm::mat4(1.0f), glm::vec3(x, 1.0f, 2.0f));
    return Record(StateSync::IStateProcessor::HeadTransform, slot, &head, sizeof head);
}

// The smallest record, and the tests' probe: placed behind another record, its id shows up in the
// world state if the server read exactly past the one before it.
Bytes RenderRecord(int32_t id) { return Record(StateSync::IStateProcessor::ShaderRenderID, 0, &id, 4, false); }

// The text follows its own 4-byte length, so a record is 8 bytes longer than its text.
Bytes StringRecord(int32_t type, const std::string& text) {
    Bytes out;
    Put(out, type);
    PutString(out, text);
    return out;
}

// A type 104 datagram, which carries records. An acknowledgement in it can credit the client with
// a state, which one in a keep-alive does not. A sender the server does not know yet is given a
// slot by it just as by a keep-alive.
Bytes Update(uint32_t sequence, const Bytes& records, uint32_t ack = 0, uint32_t ackBits = 0) {
    Header h;
    h.type = 104;
    h.sequence = sequence;
    h.ack = ack;
    h.ackBits = ackBits;
    return MakeDatagram(h, records);
}

// A type 100 datagram with no payload. It opens a slot for a new sender, refreshes the time a
// known one was last heard, and is answered with a type 100 of the server's own.
Bytes KeepAlive(uint32_t sequence, uint32_t ack = 0, uint32_t ackBits = 0) {
    Header h;
    h.type = 100;
    h.sequence = sequence;
    h.ack = ack;
    h.ackBits = ackBits;
    return MakeDatagram(h);
}

// Gives each test a server that runs without sockets, a clock that moves when the test moves it,
// and a list of what was sent. A test hands datagrams to HandlePacket, calls Tick where a state
// should go out, then empties the list with Take or TakeFor. Calling Take just before Tick
// discards earlier replies, so that what follows comes from that tick.
class ServerTest : public ::testing::Test {
protected:
    // Also called in the middle of a test to start over with a fresh server. It replaces the
    // server but resets neither the clock nor the sent list, so a caller must have drained the
    // list first.
    void SetUp() override {
        server = std::make_unique<MultiplayerServer>(Network::Settings());
        server->PrepareWithoutNetwork();
        // Time stands still between assignments to now. Time-outs therefore depend on the test's
        // own steps and not on how long it runs.
        server->SetClock([this] { return now.load(); });
        server->SetPacketSink([this](const Network::Packet& p) {
            Sent s;
            s.bytes.assign(p.GetData(), p.GetData() + p.GetLength());
            s.address = p.GetAddress();
            s.port = p.GetPort();
            // A tick may serve clients from the task pool's threads, so several of them can reach
            // the sink at once. The lock covers only the append; the copy of the bytes is made
            // before it.
            std::lock_guard<std::mutex> lock(sentMutex);
            sent.push_back(std::move(s));
        });
    }
    // Swapping under the lock hands over everything caught so far and leaves the list empty, so no
    // datagram is returned twice.
    std::vector<Sent> Take() {
        std::lock_guard<std::mutex> lock(sentMutex);
        std::vector<Sent> out;
        out.swap(sent);
        return out;
    }
    // Empties the whole list, not just the part it returns: datagrams for other ports or of other
    // types are dropped. A test that looks at several clients of one tick has to call Take once
    // and filter the result itself.
    std::vector<Sent> TakeFor(uint16_t port, uint8_t type) {
        std::vector<Sent> out;
        for (Sent& s : Take())
            if (s.port == port && s.type() == type) out.push_back(std::move(s));
        return out;
    }
    // The key holds the address in its low 32 bits and the port above them. The port is widened to
    // 64 bits before the shift, since shifting a narrower integer by 32 would be undefined.
    // Returns -1 for a sender without a record.
    int SlotOf(uint16_t port) const {
        auto found = server->GetClients().find(MultiplayerServer::ClientKey(k_address) | uint64_t(port) << 32);
        return found == server->GetClients().end() ? -1 : found->second.slot;
    }
    // Passes a step of 0.02 s to Loop but does not move now. What counts ticks advances, such as
    // the spin or the status post, while nobody times out.
    void Tick() { server->Loop(0.02); }

    std::atomic<double> now{1000.0};
    std::unique_ptr<MultiplayerServer> server;
    std::mutex sentMutex;
    std::vector<Sent> sent;
};

// The joined world-state message of one client from one tick's datagrams.
struct StateMessage {
    // The values stay at -1 when there was too little to parse, so a missing message fails a
    // comparison with a real number. A base of 0 means part1 is the whole global block, any other
    // base that it is a patch against that state. part2 holds the section table.
    int32_t slot = -1, number = -1, base = -1;
    Bytes part1, part2;
    size_t datagrams = 0;
};

// Expects the datagrams of one message to one client, in group order: it joins them as they come
// and does not sort by group id.
StateMessage Join(const std::vector<Sent>& group) {
    StateMessage m;
    Bytes stream;
    for (size_t i = 0; i < group.size(); ++i) {
        // The first datagram's eight bytes behind the prefix are the slot and state number and
        // belong to the stream. Later datagrams have eight bytes there that would land in the
        // middle of the joined data, so they are skipped: 34 + 8 = 42.
        const size_t from = i == 0 ? 34 : 42;
        stream.insert(stream.end(), group[i].bytes.begin() + long(from), group[i].bytes.end());
    }
    m.datagrams = group.size();
    // Four 32-bit values must be there before anything is read. An empty group ends here with the
    // defaults.
    if (stream.size() < 16) return m;
    m.slot = Get<int32_t>(stream, 0);
    m.number = Get<int32_t>(stream, 4);
    m.base = Get<int32_t>(stream, 8);
    const uint32_t n1 = Get<uint32_t>(stream, 12);
    // Both parts have a length in front. With n1 = 100, part1 covers bytes 16 to 115 of the
    // stream, n2 is read at 116 and part2 starts at 120.
    m.part1.assign(stream.begin() + 16, stream.begin() + 16 + n1);
    const uint32_t n2 = Get<uint32_t>(stream, 16 + n1);
    m.part2.assign(stream.begin() + 20 + n1, stream.begin() + 20 + n1 + n2);
    return m;
}

// A type 101 query gets one type 102 reply, sent to the asking port. The sender must not appear
// among the clients afterwards, or merely looking for rooms would use up slots.
TEST_F(ServerTest, DiscoveryAnswersWithoutTakingASlot) {
    server->SetAccessCode("1234");
    Header h;
    h.type = 101;
    server->HandlePacket(From(MakeDatagram(h), 5000));
    const std::vector<Sent> replies = Take();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].type(), 102);
    EXPECT_EQ(replies[0].port, 5000);
    EXPECT_EQ(replies[0].address, k_address);
    const Bytes& r = replies[0].bytes;
    size_t at = 34;
    std::vector<std::string> fields;
    // Each string is a 4-byte length and its text, so "1234" moves the position by 8. After the
    // third, the position must equal the datagram's size, which shows that nothing follows.
    for (int i = 0; i < 3; ++i) {
        const int32_t n = Get<int32_t>(r, at);
        fields.emplace_back(reinterpret_cast<const char*>(r.data() + at + 4), size_t(n));
        at += 4 + size_t(n);
    }
    EXPECT_EQ(fields[1], "1234");
    EXPECT_EQ(fields[2], StateSync::StateProcessorRegister::GetProcessorHash());
    EXPECT_EQ(at, r.size());
    EXPECT_TRUE(server->GetClients().empty());
    EXPECT_EQ(server->GetSlotBits(), 0u);
}

TEST_F(ServerTest, SlotsOneToThirtyOneThenRefusal) {
    for (uint16_t i = 0; i < 31; ++i) server->HandlePacket(From(KeepAlive(1), uint16_t(6000 + i)));
    // Bits 1 to 31 are set. Bit 0 stays clear even in a full room, since no client is given slot
    // 0.
    EXPECT_EQ(server->GetSlotBits(), 0xFFFFFFFEu);
    EXPECT_EQ(SlotOf(6000), 1);
    EXPECT_EQ(SlotOf(6030), 31);
    Take();
    // The 32nd sender: no record, no reply, again and again.
    for (int again = 0; again < 2; ++again) server->HandlePacket(From(KeepAlive(2), 7000));
    EXPECT_EQ(SlotOf(7000), -1);
    EXPECT_TRUE(TakeFor(7000, 100).empty());
    EXPECT_EQ(server->GetClientInfo().size(), 31u);
    // A slot freed by a time-out goes to the waiting sender: the lowest free one.
    now = now + 5;
    for (uint16_t i = 1; i < 31; ++i) server->HandlePacket(From(KeepAlive(3), uint16_t(6000 + i)));
    // The clock is now at 1011. Port 6000 was last heard at 1000, 11 seconds ago, while the loop
    // below refreshes the other thirty at 1011, so the tick drops just that one.
    now = now + 6;
    for (uint16_t i = 1; i < 31; ++i) server->HandlePacket(From(KeepAlive(4), uint16_t(6000 + i)));
    Tick();
    EXPECT_EQ(SlotOf(6000), -1);
    server->HandlePacket(From(KeepAlive(5), 7000));
    EXPECT_EQ(SlotOf(7000), 1);
}

TEST_F(ServerTest, BookkeepingOfSequencesAndLoss) {
    // Loss is the share of clear bits in the client's own acknowledgement field. 0x00FFFFFF has 8
    // of its 32 bits clear, which is 25 percent; a full field gives 0.
    server->HandlePacket(From(KeepAlive(10, 0, 0x00FFFFFFu), 5000));
    const auto& client = server->GetClients().begin()->second;
    EXPECT_EQ(client.loss, 25);
    // Sequence 7 arrives after 10. Its acknowledgement bits still update the loss, but the highest
    // sequence seen must not go back, so it stays at 10.
    server->HandlePacket(From(KeepAlive(7, 0, 0xFFFFFFFFu), 5000));
    EXPECT_EQ(client.loss, 0);
    EXPECT_EQ(client.received.GetRemoteSequence(), 10u);
    // 7 arrived too: bit 10-7-1 = 2 is set in the acknowledgement sent back.
    EXPECT_EQ(client.received.GetAckBitfield(), 1u << 2);
    // Each keep-alive was answered, and the server's own sequence numbers start at 0. The second
    // reply acknowledges 10, the highest received, although datagram 7 caused it.
    const std::vector<Sent> replies = TakeFor(5000, 100);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].sequence(), 0u);
    EXPECT_EQ(replies[1].sequence(), 1u);
    EXPECT_EQ(Get<uint32_t>(replies[1].bytes, 8), 10u);         // ack
    EXPECT_EQ(Get<uint32_t>(replies[1].bytes, 26), 1u << 1);    // clientSlots
    EXPECT_EQ(replies[1].bytes.size(), 34u);
}

// The first part sends three records of different shapes in one datagram, and the reader must find
// the start of each from the length of the one before. No keep-alive comes first: the update
// itself opens slot 1, the slot its head record names.
TEST_F(ServerTest, UpdateRecordsApplyWholeAndFromFragments) {
    Bytes three = HeadRecord(1, 3.0f);
    const Bytes render = RenderRecord(77);
    const Bytes opened = StringRecord(StateSync::IStateProcessor::OpenedProject, "lung");
    three.insert(three.end(), render.begin(), render.end());
    three.insert(three.end(), opened.begin(), opened.end());
    server->HandlePacket(From(Update(1, three), 5000));
    WorldState& state = server->GetWorldState();
    EXPECT_FLOAT_EQ(state.GetHeadTransform(1)[3].x, 3.0f);
    EXPECT_EQ(state.Read<int32_t>(Global::k_shaderRenderID), 77);
    EXPECT_EQ(state.GetProjectName(false), "lung");

    // One record in three fragments, in every arrival order: applied once the third is in.
    const std::string name(3000, 'n');
    const Bytes record = StringRecord(StateSync::IStateProcessor::OpenedProject, name);
    // The type id is cut off here because each fragment carries it again in front of its piece.
    const Bytes body(record.begin() + 4, record.end());
    // Rounding up makes three pieces cover the body. It is 4 + 3000 = 3004 bytes, so a piece is
    // 1002, and the last fragment holds the remaining 1000.
    const size_t piece = (body.size() + 2) / 3;
    const std::vector<std::vector<int>> orders = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
    uint32_t sequence = 10;
    for (const auto& order : orders) {
        // Each round sends the same name, so the value has to be put back first; otherwise a round
        // that applied nothing would look like a success.
        state.GetSections().Write(StateSync::OpenedProject, std::string("before"));
        ++sequence;
        for (size_t k = 0; k < order.size(); ++k) {
            const int g = order[k];
            Header h;
            h.type = 104;
            // The three fragments of a round share one sequence and differ in group id. The next
            // round takes a new sequence, which keeps it apart from the groups before it.
            h.sequence = sequence;
            h.groupID = uint16_t(g);
            h.groupSize = 3;
            Bytes payload;
            Put(payload, int32_t(StateSync::IStateProcessor::OpenedProject));
            const size_t from = size_t(g) * piece, to = std::min(body.size(), from + piece);
            payload.insert(payload.end(), body.begin() + long(from), body.begin() + long(to));
            server->HandlePacket(From(MakeDatagram(h, payload), 5000));
            // After the first and second fragment the old value must still stand, whichever pieces
            // they were. A record is never applied in part.
            EXPECT_EQ(state.GetProjectName(false), k + 1 < order.size() ? "before" : name);
        }
    }
}

// The sender holds slot 1. It may write its own slot and slot 0, but neither slot 2, which belongs
// to the other client, nor slot 31, which nobody holds.
TEST_F(ServerTest, PerUserRecordsOnlyForTheSendersSlotOrSlotZero) {
    server->HandlePacket(From(KeepAlive(1), 5000));  // slot 1
    server->HandlePacket(From(KeepAlive(1), 5001));  // slot 2
    WorldState& state = server->GetWorldState();
    struct Case {
        int32_t named;
        bool applied;
    } cases[] = {{1, true}, {2, false}, {0, true}, {31, false}};
    float x = 1.0f;
    for (const Case& c : cases) {
        // x serves as head position, sequence number and render id at once, running from 2 to 5.
        // Every case thus writes values that no earlier one left behind, and its sequence follows
        // that of the keep-alive.
        x += 1.0f;
        const float before = state.GetHeadTransform(c.named)[3].x;
        // The refused record is read past: the record behind it still applies.
        Bytes records = HeadRecord(c.named, x);
        const Bytes render = RenderRecord(int32_t(x));
        records.insert(records.end(), render.begin(), render.end());
        server->HandlePacket(From(Update(uint32_t(x), records), 5000));
        EXPECT_FLOAT_EQ(state.GetHeadTransform(c.named)[3].x, c.applied ? x : before) << "slot " << c.named;
        EXPECT_EQ(state.Read<int32_t>(Global::k_shaderRenderID), int32_t(x));
    }
}

// The slot check follows the record's layout, not whether its value is per-user: drawing
// points name a slot (another user's strokes are not the sender's to clear), menus open and
// party mode carry a mask and a number where other records carry the slot.
TEST_F(ServerTest, OnlyRecordsThatNameASlotAreHeldToTheSendersSlot) {
    using Types = StateSync::IStateProcessor;
    server->HandlePacket(From(KeepAlive(1), 5000));  // slot 1
    server->HandlePacket(From(KeepAlive(1), 5001));  // slot 2
    WorldState& state = server->GetWorldState();
    // Builds the node field by field: ten floats, a 16-bit and two 32-bit integers, 50 bytes with
    // no padding. All ten floats hold x, so position.x reads back as x.
    auto drawing = [](int32_t slot, float x) {
        Bytes node;
        for (int i = 0; i < 10; ++i) Put(node, x);
        Put(node, uint16_t(7));
        Put(node, int32_t(1));
        Put(node, int32_t(0));
        return Record(Types::DrawingPoints, slot, node.data(), node.size());
    };
    // Returns -1 when the section has no node for the slot. The refused drawing then compares
    // unequal whether the node is missing or merely unchanged.
    auto drawnX = [&](size_t slot) {
        std::vector<StateSync::DrawingNode> nodes;
        state.GetSections().Read(StateSync::DrawingPoints, nodes);
        return slot < nodes.size() ? nodes[slot].position.x : -1.0f;
    };
    // Taken for a slot this would be 6, neither the sender's slot nor 0, so a check applied to the
    // wrong bytes would refuse the record and fail the case.
    const uint32_t mask = 0x6;
    const double party = 0.1;  // its first four bytes are no slot number
    struct Case {
        const char* what;
        Bytes record;
        std::function<bool()> applied;
        bool expected;
    } cases[] = {
        {"drawing of another slot", drawing(2, 4.0f), [&] { return drawnX(2) == 4.0f; }, false},
        {"drawing of the sender's slot", drawing(1, 5.0f), [&] { return drawnX(1) == 5.0f; }, true},
        {"menus open", Record(Types::AreMenusOpen, 0, &mask, 4, false),
         [&] { return state.Read<uint32_t>(Global::k_areMenusOpen) == mask; }, true},
        {"party mode", Record(Types::PartyMode, 0, &party, 8, false),
         [&] { return state.Read<double>(Global::k_partyMode) == party; }, true},
    };
    uint32_t sequence = 1;
    for (const Case& c : cases) {
        // The record behind it applies either way: a refused one is read past.
        Bytes records = c.record;
        const Bytes render = RenderRecord(int32_t(++sequence));
        records.insert(records.end(), render.begin(), render.end());
        server->HandlePacket(From(Update(sequence, records), 5000));
        EXPECT_EQ(c.applied(), c.expected) << c.what;
        EXPECT_EQ(state.Read<int32_t>(Global::k_shaderRenderID), int32_t(sequence)) << c.what;
    }
}

// Senders on spoofed ports cannot hoard memory with groups they never finish: each holds
// at most its share, all of them at most the store's cap, and those that leave take their
// groups along.
TEST_F(ServerTest, FragmentGroupsAreBoundedInBytesPerSenderAndInAll) {
    using Fragments = Datagram::RecordFragments;
    // Fills a datagram to its limit, so the byte bounds are reached with as few sends as possible.
    // The lambda below overwrites the first four bytes with the type id before each datagram is
    // built.
    Bytes payload(Datagram::k_size - Datagram::k_prefixSize, 'x');
    auto fragment = [&](int32_t field, uint16_t id) {
        Header h;
        h.type = 104;
        h.sequence = 7;
        h.groupID = id;
        h.groupSize = Datagram::k_maxGroupSize;
        std::memcpy(payload.data(), &field, 4);
        return MakeDatagram(h, payload);
    };
    // Six ports times three types make eighteen open groups. The ids start at 1, so piece 0 never
    // arrives and no group can complete and free its bytes.
    const uint16_t ports[] = {5000, 5001, 5002, 5003, 5004, 5005};
    for (uint16_t port : ports)
        for (int32_t field : {500, 502, 506})
            for (uint16_t id = 1; id < Datagram::k_maxGroupSize; ++id) server->HandlePacket(From(fragment(field, id), port));
    const Fragments& fragments = server->GetFragments();
    EXPECT_LE(fragments.GetStoredBytes(), Fragments::k_maxBytes);
    // The lower bound shows that fragments really were kept. A store that refused everything would
    // meet the upper bounds as well.
    EXPECT_GT(fragments.GetStoredBytes(), Fragments::k_maxBytes / 2);
    for (uint16_t port : ports)
        EXPECT_LE(fragments.GetSourceBytes(MultiplayerServer::ClientKey(k_address) | uint64_t(port) << 32),
                  Fragments::k_maxSourceBytes)
            << port;
    // One second past the time-out the tick drops all six senders, and the bytes their groups held
    // must go with them.
    now = now + MultiplayerServer::k_lostSeconds + 1.0;
    Tick();
    EXPECT_TRUE(server->GetClients().empty());
    EXPECT_EQ(fragments.GetStoredBytes(), 0u);
}

// Clients flooding the room with strokes: past a client's share of a tick, or the room's,
// entries are read past whole and the records behind them still apply; every client's first
// few entries of a tick pass, so another user's strokes still arrive; the next tick gives
// every share anew.
TEST_F(ServerTest, StrokesAreBoundedPerClientAndRoomAndTick) {
    using Types = StateSync::IStateProcessor;
    using Entries = AppendedEntries;
    // The id travels in the stroke's first value. Ids stay near 50,000 at most, which a float
    // holds exactly, so they come back unchanged as integers.
    auto mask = [](int id) {
        StateSync::MaskStroke stroke{};
        stroke.values[0] = float(id);
        stroke.operation = 1;
        return Record(Types::MaskStrokes, 0, &stroke, sizeof stroke, false);
    };
    // The strokes each tick's state carries, by id (flooder n sends n * 10000 + i).
    auto received = [&](uint16_t port) {
        // Reads the appended strokes out of the one state message the port got in the last tick.
        // It needs a whole state: the listening user never acknowledges one, so the base stays 0.
        // Any other base, or a table that does not parse, gives the list {-1}, which matches no
        // expectation.
        const StateMessage m = Join(TakeFor(port, 103));
        std::vector<int> ids;
        StateSync::SectionTable sections;
        // The file reads straight from m.part2 without a copy, so m has to outlive it.
        KZ::FileHandle blob(std::make_shared<KZ::MemoryFileNoCopy>(m.part2.data(), uint64_t(m.part2.size())), "");
        std::vector<StateSync::MaskStroke> strokes;
        std::vector<StateSync::WhiteboardStroke> lines;
        if (m.base != 0 || !StateSync::ReadSectionTable(blob, sections)) return std::vector<int>{-1};
        sections.Read(StateSync::MaskStrokes, strokes);
        sections.Read(StateSync::WhiteboardStrokes, lines);
        for (const auto& stroke : strokes) ids.push_back(int(stroke.values[0]));
        // Whiteboard lines are entered with a negative sign behind the mask strokes, so that one
        // list shows both kinds: a line starting at 8 becomes -8.
        for (const auto& line : lines) ids.push_back(-line.startX);
        return ids;
    };
    constexpr uint16_t k_user = 6000;
    constexpr int k_perDatagram = 15;
    // kept is how many strokes of each flooder survive, counted from its first: shares go by
    // arrival, so the early entries stay and the later ones are dropped.
    struct Case {
        int flooders;
        int strokes;  // each
        std::vector<int> kept;  // each flooder's, in order
    } cases[] = {
        {1, 600, {int(Entries::k_maxSenderEntries)}},
        // Four fill the room's share; the fifth keeps its sure entries.
        {5, 300, {256, 256, 256, 256, int(Entries::k_sureSenderEntries)}},
    };
    // The second case takes it that four full client shares use up the room's. If the constants
    // drift apart, this stops the build rather than leaving a puzzling list mismatch.
    static_assert(Entries::k_maxRoomEntries == 4 * Entries::k_maxSenderEntries, "the cases' counts");
    uint32_t sequence = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flooders << " flooder(s)");
        // Each case needs unused shares and no clients. The sent list is empty at this point
        // because received drained it at the end of the previous case.
        SetUp();
        server->HandlePacket(From(KeepAlive(1), k_user));
        for (int f = 1; f <= c.flooders; ++f) {
            // 300 strokes go out in 20 datagrams of 15, and 600 in 40. Flooder 2 sends the ids
            // 20000 to 20299, so the list shows whose strokes were kept.
            for (int i = 0; i < c.strokes; i += k_perDatagram) {
                Bytes records;
                for (int k = i; k < std::min(c.strokes, i + k_perDatagram); ++k) {
                    const Bytes one = mask(f * 10000 + k);
                    records.insert(records.end(), one.begin(), one.end());
                }
                const Bytes render = RenderRecord(int32_t(++sequence));
                records.insert(records.end(), render.begin(), render.end());
                ASSERT_LE(records.size() + Datagram::k_prefixSize, Datagram::k_size);
                server->HandlePacket(From(Update(sequence, records), uint16_t(5000 + f)));
            }
        }
        // The last datagram came from a flooder already past its share. Its render id arriving
        // shows that the dropped strokes were still read at their full length.
        EXPECT_EQ(server->GetWorldState().Read<int32_t>(Global::k_shaderRenderID), int32_t(sequence));
        // The user's own strokes, after the flood.
        Bytes own = mask(7);
        StateSync::WhiteboardStroke line{};
        line.startX = 8;
        const Bytes whiteboard = Record(Types::WhiteboardStrokes, 0, &line, sizeof line, false);
        own.insert(own.end(), whiteboard.begin(), whiteboard.end());
        server->HandlePacket(From(Update(2, own), k_user));
        std::vector<int> expected;
        // The strokes are expected in the order they arrived. With one flooder that is 10000
        // upward for a full client share, then 7, then -8.
        for (int f = 1; f <= c.flooders; ++f)
            for (int k = 0; k < c.kept[size_t(f - 1)]; ++k) expected.push_back(f * 10000 + k);
        expected.push_back(7);
        expected.push_back(-8);
        Tick();
        EXPECT_EQ(received(k_user), expected);
        // A new tick, new shares.
        server->HandlePacket(From(Update(++sequence, mask(10000)), 5001));
        Tick();
        // A single entry means two things: the flooder may append again, and strokes already sent
        // are not repeated in the next state.
        EXPECT_EQ(received(k_user), std::vector<int>{10000});
    }
}

TEST_F(ServerTest, NarrationOwnerAloneChangesGlobalValues) {
    server->HandlePacket(From(KeepAlive(1), 5000));  // slot 1
    server->HandlePacket(From(KeepAlive(1), 5001));  // slot 2
    WorldState& state = server->GetWorldState();
    // The owner's slot sits in the high byte, so 2 << 8 makes slot 2 the owner. The low byte is
    // left at 0.
    state.Write<uint16_t>(Global::k_narrationMenuState, uint16_t(2u << 8));
    Bytes records = RenderRecord(5);
    const Bytes head = HeadRecord(1, 9.0f);
    records.insert(records.end(), head.begin(), head.end());
    const int32_t before = state.Read<int32_t>(Global::k_shaderRenderID);
    // Slot 1 does not own the menu. Its render id is dropped, yet its own head record behind it
    // applies: the refusal falls on the single record and not on the datagram.
    server->HandlePacket(From(Update(2, records), 5000));
    EXPECT_EQ(state.Read<int32_t>(Global::k_shaderRenderID), before);
    EXPECT_FLOAT_EQ(state.GetHeadTransform(1)[3].x, 9.0f);
    server->HandlePacket(From(Update(2, RenderRecord(6)), 5001));
    EXPECT_EQ(state.Read<int32_t>(Global::k_shaderRenderID), 6);
    // An owner who left gives the menu back at the next tick.
    state.Write<uint16_t>(Global::k_narrationMenuState, uint16_t(9u << 8));
    Tick();
    EXPECT_EQ(state.Read<uint16_t>(Global::k_narrationMenuState), 0);
}

TEST_F(ServerTest, TCPMessagesAcrossAndWithinChunks) {
    WorldState& state = server->GetWorldState();
    // The length in front counts its own 8 bytes. A render id record of 8 bytes therefore makes a
    // message of 16 whose length field says 16.
    auto message = [](const Bytes& record) {
        Bytes m;
        Put(m, uint64_t(8 + record.size()));
        m.insert(m.end(), record.begin(), record.end());
        return m;
    };
    // Hands over bytes from up to, but not including, to as one chunk on the link of slot 1. No
    // client has joined over UDP in this test; messages apply all the same.
    auto feed = [&](const Bytes& bytes, size_t from, size_t to) {
        Network::Packet p(bytes.data() + from, static_cast<uint16_t>(to - from));
        server->HandleTCPPacket(p, 1);
    };
    const Bytes big = message(StringRecord(StateSync::IStateProcessor::OpenedProject, std::string(2000, 'b')));
    feed(big, 0, 5);  // the length itself split
    feed(big, 5, 1000);
    EXPECT_NE(state.GetProjectName(false), std::string(2000, 'b'));
    // The message is 2016 bytes long and arrives as 5, 995 and 1016. It must not take effect
    // before the last chunk completes it.
    feed(big, 1000, big.size());
    EXPECT_EQ(state.GetProjectName(false), std::string(2000, 'b'));
    Bytes two = message(RenderRecord(41));
    const Bytes second = message(StringRecord(StateSync::IStateProcessor::OpenedProject, "two"));
    // Two complete messages in one chunk, 16 + 19 = 35 bytes. Both have to be applied from the
    // single call, since no later chunk would bring the second one out.
    two.insert(two.end(), second.begin(), second.end());
    feed(two, 0, two.size());
    EXPECT_EQ(state.Read<int32_t>(Global::k_shaderRenderID), 41);
    EXPECT_EQ(state.GetProjectName(false), "two");
    // Lengths that frame nothing: the slot starts over and stays usable.
    for (uint64_t bad : {uint64_t(1), uint64_t(7), ~uint64_t(0)}) {
        // 1 and 7 are shorter than the length field itself, and the third value is the largest 64
        // bits can hold. The message that follows carries 1, 7 or 255 as its id, each different
        // from the value before it.
        Bytes b;
        Put(b, bad);
        feed(b, 0, b.size());
        const Bytes ok = message(RenderRecord(int32_t(bad & 0xFF)));
        feed(ok, 0, ok.size());
        EXPECT_EQ(state.Read<int32_t>(Global::k_shaderRenderID), int32_t(bad & 0xFF));
    }
    // An empty chunk and a slot above 31 must simply be survived; there is no value to compare.
    server->HandleTCPPacket(Network::Packet(), 1);
    server->HandleTCPPacket(From(big, 1), 32);
}

// A record alone in a TCP message is held to its type's bound (RecordLimits): one at the
// bound is applied, one a byte past it is refused whole and the state keeps its value; the
// chunks of a link arrive as the packet manager hands them over (at most 65,535 bytes).
TEST_F(ServerTest, RecordsAloneAreHeldToTheirTypesBound) {
    WorldState& state = server->GetWorldState();
    server->HandlePacket(From(KeepAlive(1), 5000));
    // Cuts the message into chunks of 32,768 bytes, since a packet's length has 16 bits. At the
    // 256 KiB bound the message is 262,152 bytes with its length field and takes nine chunks.
    auto send = [&](const Bytes& record) {
        Bytes m;
        Put(m, uint64_t(8 + record.size()));
        m.insert(m.end(), record.begin(), record.end());
        for (size_t at = 0; at < m.size(); at += 32768) {
            const size_t n = std::min<size_t>(32768, m.size() - at);
            server->HandleTCPPacket(Network::Packet(m.data() + at, static_cast<uint16_t>(n)), 1);
        }
    };
    struct Case {
        const char* what;
        int32_t type;
        std::function<std::string(const WorldState&)> read;
    };
    const Case cases[] = {
        {"opened project (a datagram's worth)", StateSync::IStateProcessor::OpenedProject,
         [](const WorldState& w) { return w.GetProjectName(false); }},
        {"shader uniforms", StateSync::IStateProcessor::ShaderUniforms,
         [](const WorldState& w) { return w.GetShaderUniforms(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bound covers the record with its type id and text length, but not the 8-byte length
        // of the message around it. Subtracting 8 fills it exactly, and subtracting 7 goes over by
        // one byte.
        const uint64_t bound = RecordLimits::MaxRecordBytes(uint32_t(c.type));
        // Type id and length: 8 bytes before the text.
        const std::string within(size_t(bound - 8), 'w'), past(size_t(bound - 7), 'p');
        send(StringRecord(c.type, within));
        EXPECT_EQ(c.read(state), within);
        // The counter runs on through the cases, so it is read just before the oversized record
        // and compared with one more afterwards.
        const uint64_t refused = server->GetTickFigures().refusedRecords;
        send(StringRecord(c.type, past));
        EXPECT_EQ(c.read(state), within);
        EXPECT_EQ(server->GetTickFigures().refusedRecords, refused + 1);
        // The link goes on: the next message applies.
        send(StringRecord(c.type, "short"));
        EXPECT_EQ(c.read(state), "short");
    }
    // Spelled out as numbers so that a change to the bounds is noticed here: the cases above take
    // theirs from the same function and would follow any change.
    EXPECT_EQ(RecordLimits::MaxRecordBytes(StateSync::IStateProcessor::ShaderUniforms), uint64_t(256) << 10);
    EXPECT_EQ(RecordLimits::MaxRecordBytes(StateSync::IStateProcessor::HeadTransform), uint64_t(32) << 10);
}

// With 31 clients each tick leaves 31 states waiting for their acknowledgement; answers come
// a tick later and must still find theirs, so that every client gets deltas.
TEST_F(ServerTest, ACrowdedRoomCreditsEveryClientsAcknowledgement) {
    for (uint16_t i = 0; i < 31; ++i) server->HandlePacket(From(KeepAlive(1), uint16_t(6000 + i)));
    Take();
    Tick();  // state 0
    Take();
    Tick();  // state 1, whole and fragmented for everyone
    // Keeps the highest sequence sent to each port, which is that of the last fragment of state 1.
    // State 1 is used because state 0 cannot serve as a base.
    std::map<uint16_t, uint32_t> last;
    for (const Sent& s : Take())
        if (s.type() == 103) last[s.port] = std::max(last[s.port], s.sequence());
    ASSERT_EQ(last.size(), 31u);
    Tick();  // state 2 goes out before the answers to state 1 arrive
    Take();
    // The answer has to be an update, since a keep-alive's acknowledgement credits no state. Each
    // client sends its own head record, as one for another slot would be refused.
    for (const auto& [port, sequence] : last)
        server->HandlePacket(From(Update(2, HeadRecord(SlotOf(port), 1.0f), sequence), port));
    for (const auto& [key, client] : server->GetClients()) EXPECT_EQ(client.lastAckedState, 1) << "slot " << int(client.slot);
    Tick();
    const std::vector<Sent> states = Take();
    // The tick's output was taken once and is filtered here for each port. TakeFor would have
    // thrown away the other thirty clients' datagrams on its first call.
    for (const auto& [port, sequence] : last) {
        std::vector<Sent> group;
        for (const Sent& s : states)
            if (s.port == port && s.type() == 103) group.push_back(s);
        EXPECT_EQ(Join(group).base, 1) << "port " << port;
    }
}

// Follows one client from whole states to a delta and back to a whole state. The order matters:
// each step relies on which state the client was last credited with, and Take before each Tick
// keeps replies out of the group examined.
TEST_F(ServerTest, WholeStatesThenDeltasAfterAcknowledgement) {
    server->HandlePacket(From(KeepAlive(1), 5000));
    Take();
    Tick();  // state 0
    std::vector<Sent> group = TakeFor(5000, 103);
    ASSERT_GE(group.size(), 6u);
    // The fragments of a state have group ids from 0 and consecutive sequences, so each can be
    // acknowledged by itself, unlike the fragments a client sends, which share one sequence.
    for (size_t i = 0; i < group.size(); ++i) {
        EXPECT_EQ(group[i].groupID(), i);
        EXPECT_EQ(group[i].groupSize(), group.size());
        EXPECT_EQ(group[i].sequence(), group[0].sequence() + i);
    }
    StateMessage m = Join(group);
    EXPECT_EQ(m.slot, 1);
    EXPECT_EQ(m.number, 0);
    EXPECT_EQ(m.base, 0);
    EXPECT_EQ(m.part1.size(), Global::k_size);
    EXPECT_EQ(Get<int32_t>(m.part1, Global::k_userCount), 1);

    const auto& client = server->GetClients().begin()->second;
    // State 0 is numbered like "none": acknowledged, it is no base.
    server->HandlePacket(From(Update(2, HeadRecord(1, 4.0f), group.back().sequence()), 5000));
    EXPECT_EQ(client.lastAckedState, 0);
    Take();
    Tick();  // 1
    group = TakeFor(5000, 103);
    EXPECT_EQ(Join(group).base, 0);
    // A keep-alive's acknowledgement removes the entry without crediting the state.
    server->HandlePacket(From(KeepAlive(3, group.back().sequence()), 5000));
    EXPECT_EQ(client.lastAckedState, 0);
    Take();
    Tick();  // 2
    group = TakeFor(5000, 103);
    server->HandlePacket(From(Update(4, HeadRecord(1, 5.0f), group.back().sequence()), 5000));
    EXPECT_EQ(client.lastAckedState, 2);
    // Kept as the block the client would hold after state 2. The next message patches exactly this
    // one.
    const Bytes global2 = Join(group).part1;
    Take();
    Tick();  // 3: a delta from 2, small enough for one datagram
    group = TakeFor(5000, 103);
    ASSERT_EQ(group.size(), 1u);
    EXPECT_EQ(group[0].groupID(), 0);
    EXPECT_EQ(group[0].groupSize(), 1);
    m = Join(group);
    EXPECT_EQ(m.number, 3);
    EXPECT_EQ(m.base, 2);
    void* patched = nullptr;
    size_t patchedSize = 0;
    // Applying the patch to state 2's block must give a full block again. The result is allocated
    // by the call and belongs to the caller, hence the free below.
    ASSERT_EQ(BDeltaPatch(global2.data(), global2.size(), m.part1.data(), m.part1.size(), &patched, &patchedSize),
              BDeltaOk);
    ASSERT_EQ(patchedSize, Global::k_size);
    glm::mat4 head;
    // Slot 1's matrix lies one matrix, 64 bytes, behind the start of the array; slot 0's is first.
    std::memcpy(&head, static_cast<uint8_t*>(patched) + Global::k_headTransform + 64, 64);
    EXPECT_FLOAT_EQ(head[3].x, 5.0f);
    // The block begins with the state number, so the patched copy must say 3 and not the 2 it was
    // made from.
    EXPECT_EQ(*reinterpret_cast<int32_t*>(patched), 3);
    std::free(patched);

    // A blob that grew by more than 5000 bytes goes whole even with a recent base.
    server->HandlePacket(From(Update(6, StringRecord(StateSync::IStateProcessor::OpenedProject, std::string(6000, 'x')),
                                     group.back().sequence()),
                              5000));
    EXPECT_EQ(client.lastAckedState, 3);
    Take();
    Tick();  // 4
    m = Join(TakeFor(5000, 103));
    EXPECT_EQ(m.base, 0);
    EXPECT_EQ(m.part1.size(), Global::k_size);
}

// Three ticks send states 0, 1 and 2 to A, and the last sequence caught is that of state 2's final
// fragment. B's datagram names it with all history bits set, so it claims everything before it
// too.
TEST_F(ServerTest, AcknowledgementsCreditOnlyTheirOwnClient) {
    server->HandlePacket(From(KeepAlive(1), 5000));
    Take();
    for (int i = 0; i < 3; ++i) Tick();
    std::vector<Sent> a = TakeFor(5000, 103);
    ASSERT_FALSE(a.empty());
    // B, new, names A's last sequence: it is not credited with A's state, and A's entry stays.
    const uint32_t last = a.back().sequence();
    server->HandlePacket(From(Update(2, HeadRecord(2, 1.0f), last, 0xFFFFFFFFu), 5001));
    const auto& clients = server->GetClients();
    const MultiplayerServer::ClientKey keyA = MultiplayerServer::ClientKey(k_address) | uint64_t(5000) << 32;
    const MultiplayerServer::ClientKey keyB = MultiplayerServer::ClientKey(k_address) | uint64_t(5001) << 32;
    EXPECT_EQ(clients.at(keyB).lastAckedState, 0);
    EXPECT_EQ(clients.at(keyA).lastAckedState, 0);
    // A's own acknowledgement still finds the entry. Had B's datagram removed it, A would stay at
    // 0 here.
    server->HandlePacket(From(Update(2, HeadRecord(1, 1.0f), last), 5000));
    EXPECT_EQ(clients.at(keyA).lastAckedState, 2);
}

TEST_F(ServerTest, VoicesRelayedForEveryClientAndSlotZero) {
    server->HandlePacket(From(KeepAlive(1), 5000));
    server->HandlePacket(From(KeepAlive(1), 5001));
    // Behind the type id the record holds the slot, a double, the sample count and the samples.
    // That is 4 + 4 + 8 + 4 + 2708 = 2728 bytes, and the sender is the client in slot 2.
    std::vector<uint8_t> samples(2708, 0x5A);
    Bytes voice;
    Put(voice, int32_t(400));
    Put(voice, int32_t(2));
    Put(voice, 12.5);
    Put(voice, int32_t(2708));
    voice.insert(voice.end(), samples.begin(), samples.end());
    // The record is longer than one datagram: the client cuts it in two fragments.
    const Bytes body(voice.begin() + 4, voice.end());
    for (uint16_t g = 0; g < 2; ++g) {
        Header h;
        h.type = 104;
        h.sequence = 9;
        h.groupID = g;
        h.groupSize = 2;
        Bytes payload;
        Put(payload, int32_t(400));
        // Without the type id the body is 2724 bytes, cut into 1300 and 1424. Unlike the name cut
        // in three above, the pieces are unequal, so joining cannot rely on equal sizes.
        const size_t from = g == 0 ? 0 : 1300;
        const size_t to = g == 0 ? 1300 : body.size();
        payload.insert(payload.end(), body.begin() + long(from), body.begin() + long(to));
        server->HandlePacket(From(MakeDatagram(h, payload), 5001));
    }
    Take();
    Tick();
    const std::vector<Sent> relay = TakeFor(5000, 104);
    // Three records (slots 0, 1, 2) of three datagrams each.
    ASSERT_EQ(relay.size(), 9u);
    // Every relayed datagram repeats the type id at 34 and the slot at 38, so the pieces are
    // sorted by slot and only the bytes from 42 on are joined, in the order sent.
    std::map<int32_t, Bytes> records;
    for (const Sent& s : relay) {
        const int32_t slot = Get<int32_t>(s.bytes, 38);
        EXPECT_EQ(Get<int32_t>(s.bytes, 34), 400);
        EXPECT_EQ(s.groupSize(), 3);
        Bytes& r = records[slot];
        r.insert(r.end(), s.bytes.begin() + 42, s.bytes.end());
    }
    ASSERT_EQ(records.size(), 3u);
    const Bytes& two = records[2];
    // The double, the count and the samples remain once type id and slot are taken off: 2720
    // bytes.
    ASSERT_EQ(two.size(), 8u + 4u + 2708u);
    EXPECT_EQ(Get<double>(two, 0), 12.5);
    EXPECT_EQ(Get<int32_t>(two, 8), 2708);
    EXPECT_EQ(two[12], 0x5A);
    // Slot 1 is the receiver itself and has not spoken. Its record still comes at full length,
    // filled with zeros.
    EXPECT_EQ(records[1][12], 0);
}

TEST_F(ServerTest, SilenceMarksInactiveThenDropsAndTheLastLeaverResets) {
    server->HandlePacket(From(KeepAlive(1), 5000));
    server->HandlePacket(From(KeepAlive(1), 5001));
    WorldState& state = server->GetWorldState();
    server->HandlePacket(From(Update(2, StringRecord(StateSync::IStateProcessor::OpenedProject, "lung")), 5000));
    // Set to something other than -1 so that the -1 expected at the end proves a reset.
    const int32_t variant = 3;
    server->HandlePacket(From(Update(3, Record(StateSync::IStateProcessor::ShaderVariant, 0, &variant, 4, false)), 5000));
    now = now + 2.0;
    // The clock stands at 1002. Slot 2 is heard now and slot 1 was last heard at 1000, so two
    // seconds of silence are enough to mark a client inactive but not to drop it.
    server->HandlePacket(From(KeepAlive(4), 5001));
    Tick();
    EXPECT_EQ(state.Read<uint8_t>(Global::k_inactiveUsers + 1), 1);
    EXPECT_EQ(state.Read<uint8_t>(Global::k_inactiveUsers + 2), 0);
    now = now + 9.5;  // 11.5 s since slot 1 was heard, 9.5 since slot 2
    Tick();
    EXPECT_EQ(server->GetSlotBits(), 1u << 2);
    EXPECT_EQ(state.GetProjectName(false), "lung") << "one of several leaving keeps the room";
    // Slot 2 has now been silent for 11.5 seconds and is the last to go. Only with the room empty
    // are the project name, variant and colour matrix cleared.
    now = now + 2.0;
    Tick();
    EXPECT_EQ(server->GetSlotBits(), 0u);
    EXPECT_EQ(state.GetProjectName(false), "");
    EXPECT_EQ(state.Read<int32_t>(Global::k_shaderVariant), -1);
    EXPECT_EQ(state.GetColorMatrix(false), glm::ivec4(-1));
    // A monotonic clock is never set back; a clock that jumps far ahead drops everyone.
    server->HandlePacket(From(KeepAlive(5), 5002));
    now = now + 1e9;
    Tick();
    EXPECT_TRUE(server->GetClients().empty());
}

TEST_F(ServerTest, SpinTurnsTheProjectAboutItsOwnPosition) {
    WorldState& state = server->GetWorldState();
    // The position is away from the origin on purpose: a turn about the origin would move it,
    // while one about its own position leaves column 3 as it was.
    const glm::mat4 start = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    state.Write(Global::k_projectTransformation, start);
    state.Write<uint8_t>(Global::k_spinData, 1);
    Tick();
    const glm::mat4 m = state.Read<glm::mat4>(Global::k_projectTransformation);
    EXPECT_NEAR(m[3].x, 1.0f, 1e-6);
    EXPECT_NEAR(m[3].y, 2.0f, 1e-6);
    // The first column shows where the x axis now points, so its atan2 is the turn about z: -0.01
    // radians for one tick.
    EXPECT_NEAR(std::atan2(m[0].y, m[0].x), -0.01f, 1e-6);
}

TEST_F(ServerTest, TicksFinishWhenThePoolIsGoneOrStopped) {
    for (uint16_t i = 0; i < 8; ++i) server->HandlePacket(From(KeepAlive(1), uint16_t(5000 + i)));
    // The pool is shared by the whole process, so the worker count is saved and put back before
    // the test goes on.
    TaskManager& pool = TaskManager::GetInstance();
    const int32_t workers = pool.GetWorkerCount();
    // No workers: the server thread serves every client itself.
    pool.SetWorkerCount(0);
    Take();
    Tick();
    EXPECT_EQ(TakeFor(5003, 103).empty(), false);
    pool.SetWorkerCount(workers);
    // Busy workers: the tick does not wait for them to come free.
    std::atomic<bool> release{false};
    // One endless task for each worker occupies the pool. The tick must still reach all eight
    // clients, so the server thread has to do the work the pool cannot take.
    for (int32_t i = 0; i < workers; ++i)
        pool.AddTask(std::make_unique<Task>([&release] {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }));
    Take();
    const auto start = std::chrono::steady_clock::now();
    Tick();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_FALSE(TakeFor(5007, 103).empty());
    // Must come before the wait, which would otherwise never end. The tasks refer to a local
    // variable, so they have to finish before the test returns; the checks above are EXPECTs and
    // do not leave the function early.
    release = true;
    pool.WaitUntilIdle();
}

TEST_F(ServerTest, ClientInfoIsACopyInKeyOrder) {
    EXPECT_TRUE(server->GetClientInfo().empty());
    server->HandlePacket(From(KeepAlive(1, 0, 0xFFFFFFFFu), 5001));
    server->HandlePacket(From(KeepAlive(1), 5000));
    // Port 5001 joined first but is listed second: the port is the upper part of the key, so it
    // decides the order. Loss is 0 for the client whose acknowledgement bits are all set and 100
    // for the one with none.
    const std::vector<MultiplayerServer::ClientInfo> info = server->GetClientInfo();
    ASSERT_EQ(info.size(), 2u);
    EXPECT_EQ(info[0].port, 5000);
    EXPECT_EQ(info[1].port, 5001);
    EXPECT_EQ(uint32_t(info[0].ip), k_address);
    EXPECT_EQ(info[1].loss, 0);
    EXPECT_EQ(info[0].loss, 100);
    EXPECT_TRUE(info[0].name.empty());
}

TEST_F(ServerTest, StatusPostEveryTenSecondsOfTicks) {
    std::vector<std::string> posts;
    server->SetStatusPoster([&posts](const std::string& body) { posts.push_back(body); });
    // 600 ticks are 12 seconds' worth, longer than one interval, so silence here means posting is
    // off and not merely not yet due.
    for (int i = 0; i < 600; ++i) Tick();
    EXPECT_TRUE(posts.empty()) << "no posts unless asked";
    server->SetUpdateSecretary(true);
    server->HandlePacket(From(KeepAlive(1), 5000));
    // 500 ticks of 0.02 s reach ten seconds, and the post comes with the one after. The earlier
    // 600 do not count towards it. Here the clock moves too, so the client sends a keep-alive
    // before each tick to remain in the room and be counted.
    for (int i = 0; i < 500; ++i) {
        now = now + 0.02;
        server->HandlePacket(From(KeepAlive(uint32_t(i + 2)), 5000));
        Tick();
    }
    EXPECT_TRUE(posts.empty());
    Tick();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], "{\"Processor hash\":\"" + StateSync::StateProcessorRegister::GetProcessorHash() +
                            "\",\"User count\":1}\n");
}

// Uses real sockets, unlike the tests above, on ports that were free a moment before.
TEST(MultiplayerServerLifecycle, RunStopAndTheDefaultName) {
    Network::Settings settings;
    settings.serverUDPPort = LoopbackTest::FreePort(SOCK_DGRAM);
    settings.serverTCPFirstPort = LoopbackTest::FreePort(SOCK_STREAM);
    MultiplayerServer server(settings);
    EXPECT_FALSE(server.IsRunning());
    ASSERT_TRUE(server.Run());
    EXPECT_TRUE(server.IsRunning());
    EXPECT_EQ(server.GetServerName(), MultiplayerServer::LocalUserName());
    EXPECT_FALSE(server.GetServerName().empty());
    // Running a server that already runs reports success but changes nothing, the name included.
    // It takes a Stop before a new name is accepted.
    EXPECT_TRUE(server.Run("other"));
    EXPECT_EQ(server.GetServerName(), MultiplayerServer::LocalUserName()) << "a running server keeps its name";
    server.Stop();
    EXPECT_FALSE(server.IsRunning());
    // Starting again on the same ports works only if Stop has let go of them.
    ASSERT_TRUE(server.Run("again"));
    EXPECT_EQ(server.GetServerName(), "again");
    server.Stop();
    // A taken port is reported, not ignored.
    const int holder = BoundSocket(SOCK_DGRAM, 0, 0);
    // Only the UDP port is taken. The TCP port in the settings was released by the Stop above, so
    // the failure of Run comes from the datagram socket.
    settings.serverUDPPort = PortOf(holder);
    MultiplayerServer blocked(settings);
    EXPECT_FALSE(blocked.Run("x"));
    EXPECT_FALSE(blocked.IsRunning());
    ::close(holder);
}

}  // namespace
