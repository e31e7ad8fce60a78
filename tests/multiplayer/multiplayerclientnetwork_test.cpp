// The client against a room server played by plain loopback sockets (scriptedserver.h):
// discovery, joining, whole and delta states, fragments and their acknowledgement, the
// TCP link and the time-out on an injected clock.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "kzframework/kzfilesystem/kzserialisation.h"
#include "multiplayer/bdelta.h"
#include "multiplayer/multiplayerclient.h"
#include "scriptedserver.h"
#include "statesync/istateprocessor.h"
#include "statesync/worldstate.h"

using namespace ScriptedServer;
using StateSync::WorldState;

namespace {

constexpr uint32_t k_otherLoopback = 0x7F000002u;

Bytes GlobalOf(const WorldState& w) {
    const auto* p = static_cast<const uint8_t*>(w.GetGlobal().GetPointerConst());
    return Bytes(p, p + StateSync::Global::k_size);
}

Bytes BlobOf(const WorldState& w) {
    KZ::FileHandle file(std::make_shared<KZ::MemoryFileAppenable>(), "");
    StateSync::WriteSectionTable(file, w.GetSections());
    const auto* p = static_cast<const uint8_t*>(file.GetPointerConst());
    return Bytes(p, p + file.GetSize());
}

Bytes Delta(const Bytes& from, const Bytes& to) {
    void* delta = nullptr;
    size_t size = 0;
    EXPECT_EQ(BDeltaDiff(from.data(), from.size(), to.data(), to.size(), &delta, &size), BDeltaOk);
    Bytes out(static_cast<uint8_t*>(delta), static_cast<uint8_t*>(delta) + size);
    std::free(delta);
    return out;
}

// The payload of a type-103 datagram after slot and number: base, the global part, the
// section-table part.
Bytes StateBody(int32_t base, const Bytes& global, const Bytes& sections) {
    Bytes out;
    Put(out, base);
    Put(out, uint32_t(global.size()));
    out.insert(out.end(), global.begin(), global.end());
    Put(out, uint32_t(sections.size()));
    out.insert(out.end(), sections.begin(), sections.end());
    return out;
}

Bytes StateDatagram(uint32_t sequence, int32_t slot, int32_t number, const Bytes& body, uint16_t groupID = 0,
                    uint16_t groupSize = 1) {
    Header h;
    h.type = 103;
    h.sequence = sequence;
    h.slots = 1u << slot;
    h.groupID = groupID;
    h.groupSize = groupSize;
    Bytes payload;
    Put(payload, slot);
    Put(payload, number);
    payload.insert(payload.end(), body.begin(), body.end());
    return MakeDatagram(h, payload);
}

WorldState StateWithRender(int32_t render) {
    WorldState w;
    w.Reset();
    w.Write<int32_t>(StateSync::Global::k_shaderRenderID, render);
    return w;
}

// A client joined to `peer`, whose address the peer has learnt from the first datagram.
struct Session {
    explicit Session(Peer& peer) : client(&world) {
        world.Reset();
        client.SetClock([this] { return now; });
        client.SetNetworkSettings(peer.Settings());
        client.Init();
        ServerInfo server;
        server.address = LoopbackTest::k_loopback;
        server.name = "Lab";
        client.Connect(server, "");
        client.Update(0.016f);
        Bytes first;
        EXPECT_TRUE(peer.Receive(first));
        firstDatagram = first;
    }
    // Frames until `done` or a second of wall time.
    bool RunUntil(const std::function<bool()>& done) {
        return LoopbackTest::WaitUntil([&] {
            client.Update(0.0f);
            return done();
        }, 2.0);
    }
    // Runs frames for a short while so that everything sent has arrived.
    void Settle() {
        for (int i = 0; i < 20; ++i) {
            client.Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    double now = 0.0;
    WorldState world;
    MultiplayerClient client;
    Bytes firstDatagram;
};

// The acknowledgement the client gives in the newest datagram it sends.
Header LatestHeader(Peer& peer) {
    Header h;
    for (const Bytes& d : peer.ReceiveAll(100))
        if (d.size() >= 34) {
            h.sequence = Get<uint32_t>(d, 4);
            h.ack = Get<uint32_t>(d, 8);
            h.ackBits = Get<uint32_t>(d, 12);
            h.type = d[16];
        }
    return h;
}

}  // namespace

TEST(MultiplayerClientNetwork, DiscoveryFillsTheListUntilConnected) {
    Peer peer;
    Peer second(k_otherLoopback);
    WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    client.SetNetworkSettings(peer.Settings());
    client.DiscoverLocalServers();  // before Init: nothing to send with
    client.Init();
    client.DiscoverLocalServers();
    Bytes request;
    ASSERT_TRUE(peer.Receive(request));
    ASSERT_EQ(request.size(), 34u);
    EXPECT_EQ(request[16], 101);
    second.SetClientPort(peer.GetClientPort());

    Header reply;
    reply.type = 102;
    reply.groupSize = 0;
    Bytes payload;
    PutString(payload, "Lab");
    PutString(payload, "");
    PutString(payload, StateSync::StateProcessorRegister::GetProcessorHash());
    peer.Send(MakeDatagram(reply, payload));
    ASSERT_TRUE(LoopbackTest::WaitUntil([&] {
        client.Update(0.0f);
        return client.GetLocalServerList().size() == 1;
    }));
    const ServerInfo found = client.GetLocalServerList()[0];
    EXPECT_EQ(found.address, LoopbackTest::k_loopback);
    EXPECT_EQ(found.name, "Lab");
    EXPECT_EQ(found.accessCode, "");
    EXPECT_EQ(found.procHash, StateSync::StateProcessorRegister::GetProcessorHash());

    // The same address again changes nothing; a cut reply is dropped; a second server joins.
    Bytes renamed;
    PutString(renamed, "Other");
    PutString(renamed, "code");
    PutString(renamed, "hash");
    peer.Send(MakeDatagram(reply, renamed));
    second.Send(MakeDatagram(reply, Bytes(renamed.begin(), renamed.end() - 2)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.Update(0.0f);
    ASSERT_EQ(client.GetLocalServerList().size(), 1u);
    EXPECT_EQ(client.GetLocalServerList()[0].name, "Lab");
    second.Send(MakeDatagram(reply, renamed));
    ASSERT_TRUE(LoopbackTest::WaitUntil([&] {
        client.Update(0.0f);
        return client.GetLocalServerList().size() == 2;
    }));
    EXPECT_EQ(client.GetLocalServerList()[1].address, k_otherLoopback);
    EXPECT_EQ(client.GetLocalServerList()[1].accessCode, "code");

    // A wrong access code leaves the client idle; joined, replies are no longer taken.
    client.Connect(client.GetLocalServerList()[1], "wrong");
    EXPECT_EQ(client.GetState(), MultiplayerClient::Idle);
    client.DiscoverLocalServers();
    client.Connect(found, "anything");
    EXPECT_EQ(client.GetState(), MultiplayerClient::Connected);
    peer.Send(MakeDatagram(reply, payload));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    client.Update(0.0f);
    EXPECT_TRUE(client.GetLocalServerList().empty());
}

TEST(MultiplayerClientNetwork, FirstDatagramCarriesTheProfileWithSequenceZero) {
    Peer peer;
    Session s(peer);
    const Bytes& d = s.firstDatagram;
    ASSERT_GT(d.size(), 42u);
    EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "qv01");
    EXPECT_EQ(Get<uint32_t>(d, 4), 0u);
    EXPECT_EQ(d[16], 104);
    // The user name first, with no slot yet.
    EXPECT_EQ(Get<int32_t>(d, 34), 510);
    EXPECT_EQ(Get<int32_t>(d, 38), -1);
    // Then affiliation, colour and the avatar's URL and version; no mute without a slot.
    std::vector<int32_t> fields;
    KZ::FileHandle records(std::make_shared<KZ::MemoryFileNoCopy>(d.data() + 34, d.size() - 34), "");
    WorldState scratch;
    scratch.Reset();
    while (records.Remaining() > 0) {
        int32_t field = 0;
        std::memcpy(&field, d.data() + 34 + records.Tell(), 4);
        fields.push_back(field);
        ASSERT_TRUE(StateSync::StateProcessorRegister::ProcessState(scratch, records, false));
    }
    EXPECT_EQ(fields, (std::vector<int32_t>{510, 511, 218, 525, 253}));
}

TEST(MultiplayerClientNetwork, WholeStateThenDeltasAreInstalled) {
    Peer peer;
    Session s(peer);
    const WorldState first = StateWithRender(7);
    peer.Send(StateDatagram(1, 1, 5, StateBody(0, GlobalOf(first), BlobOf(first))));
    ASSERT_TRUE(s.RunUntil([&] { return s.world.GetShaderRenderID(false) == 7; }));
    EXPECT_EQ(s.client.GetUserId(), 1);
    EXPECT_EQ(s.client.GetCurrentWorldStateNumber(), 5);
    EXPECT_EQ(s.client.GetClientSlots(), 2u);
    // The slot's TCP link was made at once.
    EXPECT_GE(peer.AcceptTCP(), 0);
    EXPECT_FALSE(s.client.GetShowTCPWarning());

    WorldState second = StateWithRender(9);
    second.GetSections().Write(StateSync::Section::OpenedProject, std::string("cells"));
    peer.Send(StateDatagram(2, 1, 6, StateBody(5, Delta(GlobalOf(first), GlobalOf(second)),
                                                Delta(BlobOf(first), BlobOf(second)))));
    ASSERT_TRUE(s.RunUntil([&] { return s.world.GetShaderRenderID(false) == 9; }));
    EXPECT_EQ(s.world.GetProjectName(false), "cells");

    // A delta from an older state of the history.
    const WorldState third = StateWithRender(11);
    peer.Send(StateDatagram(3, 1, 7, StateBody(5, Delta(GlobalOf(first), GlobalOf(third)),
                                                Delta(BlobOf(first), BlobOf(third)))));
    ASSERT_TRUE(s.RunUntil([&] { return s.world.GetShaderRenderID(false) == 11; }));
    EXPECT_EQ(s.world.GetProjectName(false), "");

    // Installs nothing and is not acknowledged: an unknown base, a delta that does not
    // patch, a state cut short.
    const WorldState fourth = StateWithRender(13);
    const Bytes garbage(40, 0xAB);
    peer.Send(StateDatagram(4, 1, 8, StateBody(77, Delta(GlobalOf(first), GlobalOf(fourth)), Delta(BlobOf(first), BlobOf(fourth)))));
    peer.Send(StateDatagram(5, 1, 9, StateBody(7, garbage, garbage)));
    Bytes cut = StateDatagram(6, 1, 10, StateBody(0, GlobalOf(fourth), BlobOf(fourth)));
    cut.resize(cut.size() - 100);
    peer.Send(cut);
    peer.Send(MakeDatagram(Header{3, 0, 0, 100}, {}));  // acknowledged: the last one that counts
    s.Settle();
    EXPECT_EQ(s.world.GetShaderRenderID(false), 11);
    EXPECT_EQ(s.client.GetCurrentWorldStateNumber(), 7);
    const Header ack = LatestHeader(peer);
    EXPECT_EQ(ack.ack, 3u);
    EXPECT_EQ(ack.ackBits, 0x3u) << "sequences 1 and 2 arrived before 3, nothing after it counts";
}

// A body cut into datagrams of at most 1400 bytes (or into `pieces` equal parts): each carries
// the slot and number, then its part.
std::vector<Bytes> Fragments(uint32_t firstSequence, int32_t number, const Bytes& body, size_t pieces = 0) {
    const size_t part = pieces ? (body.size() + pieces - 1) / pieces : 1400 - 42;
    EXPECT_LE(part, 1400u - 42u);
    const uint16_t count = static_cast<uint16_t>((body.size() + part - 1) / part);
    std::vector<Bytes> fragments;
    for (uint16_t i = 0; i < count; ++i) {
        const Bytes piece(body.begin() + i * part, body.begin() + std::min(body.size(), (i + 1) * part));
        fragments.push_back(StateDatagram(firstSequence + i, 1, number, piece, i, count));
    }
    return fragments;
}

// Strokes of a state the last frame installed were read by it: a whole state that takes
// several datagrams replaces them instead of carrying them on, or they would pile up for as
// long as whole states come (a room flooded with strokes sends nothing else).
TEST(MultiplayerClientNetwork, AStateInSeveralDatagramsDoesNotCarryTheLastFramesStrokes) {
    Peer peer;
    Session s(peer);
    uint32_t sequence = 1;
    for (int32_t n = 1; n <= 3; ++n) {
        WorldState state = StateWithRender(n);
        StateSync::MaskStroke stroke{};
        stroke.values[0] = float(n);
        state.GetSections().Write(StateSync::Section::MaskStrokes, std::vector<StateSync::MaskStroke>{stroke});
        const std::vector<Bytes> fragments = Fragments(sequence, n, StateBody(0, GlobalOf(state), BlobOf(state)));
        ASSERT_GT(fragments.size(), 1u);
        for (const Bytes& d : fragments) peer.Send(d);
        sequence += uint32_t(fragments.size());
        // All of them in one frame.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(s.RunUntil([&] { return s.world.GetShaderRenderID(false) == n; }));
        std::vector<StateSync::MaskStroke> strokes;
        s.world.GetSections().Read(StateSync::Section::MaskStrokes, strokes);
        ASSERT_EQ(strokes.size(), 1u) << "state " << n;
        EXPECT_EQ(strokes[0].values[0], float(n));
    }
}

TEST(MultiplayerClientNetwork, FragmentsArrivingOutOfOrderApplyOnceAndOnlyTheLastIsAcknowledged) {
    Peer peer;
    Session s(peer);
    // A whole state in fragments, in order.
    const WorldState whole = StateWithRender(20);
    const std::vector<Bytes> first = Fragments(1, 3, StateBody(0, GlobalOf(whole), BlobOf(whole)));
    ASSERT_GT(first.size(), 1u);
    ASSERT_LT(first.size(), 10u);
    for (const Bytes& f : first) peer.Send(f);
    ASSERT_TRUE(s.RunUntil([&] { return s.world.GetShaderRenderID(false) == 20; }));

    // A delta in three fragments, arriving 2, 0, 1.
    WorldState state = StateWithRender(21);
    state.GetSections().Write(StateSync::Section::ShaderUniforms, std::string(1200, 'u'));
    const std::vector<Bytes> fragments =
        Fragments(10, 4, StateBody(3, Delta(GlobalOf(whole), GlobalOf(state)), Delta(BlobOf(whole), BlobOf(state))), 3);
    ASSERT_EQ(fragments.size(), 3u);
    peer.Send(fragments[2]);
    peer.Send(fragments[0]);
    s.Settle();
    EXPECT_EQ(s.world.GetShaderRenderID(false), 20);
    EXPECT_EQ(s.client.GetWorldStateFragments().GetFragmentCount(4), 2u);
    peer.Send(fragments[1]);
    ASSERT_TRUE(s.RunUntil([&] { return s.world.GetShaderRenderID(false) == 21; }));
    EXPECT_EQ(s.world.GetShaderUniforms(false), std::string(1200, 'u'));
    EXPECT_EQ(s.client.GetWorldStateFragments().GetGroupCount(), 0u);
    // A datagram takes the acknowledgement of the frame that started it: one more frame.
    s.client.Update(0.0f);
    const Header ack = LatestHeader(peer);
    EXPECT_EQ(ack.ack, 11u);
    EXPECT_EQ(ack.ackBits & 0x1u, 0u) << "fragment 0 (sequence 10) is not acknowledged";
    EXPECT_EQ(ack.ackBits >> (11 - first.size() - 1) & 0x1u, 1u) << "the whole state's last fragment is";
    // Sent again, the delta is one already applied: nothing changes.
    s.world.Write<int32_t>(StateSync::Global::k_shaderRenderID, 5);
    for (const Bytes& f : fragments) peer.Send(f);
    s.Settle();
    EXPECT_EQ(s.world.GetShaderRenderID(false), 5);
    EXPECT_EQ(s.client.GetCurrentWorldStateNumber(), 4);
}

TEST(MultiplayerClientNetwork, RelayedRecordsAndTheirFragmentsApply) {
    Peer peer;
    Session s(peer);
    Header h;
    h.type = 104;
    Bytes records;
    Put(records, int32_t(206));
    Put(records, int32_t(4));
    Put(records, int32_t(212));
    Put(records, int32_t(3));
    peer.Send(MakeDatagram(h, records));
    ASSERT_TRUE(s.RunUntil([&] { return s.world.GetColorPalette(false) == 3; }));
    EXPECT_EQ(s.world.GetShaderVariant(false), 4);

    // A shader-uniform string in two fragments; a newer sequence of the field drops an
    // unfinished group.
    const std::string json(1500, 'j');
    Bytes value;
    Put(value, int32_t(json.size()));
    value.insert(value.end(), json.begin(), json.end());
    auto fragment = [&](uint32_t sequence, uint16_t id, const Bytes& piece) {
        Header f;
        f.type = 104;
        f.sequence = sequence;
        f.groupID = id;
        f.groupSize = 2;
        Bytes payload;
        Put(payload, int32_t(502));
        payload.insert(payload.end(), piece.begin(), piece.end());
        return MakeDatagram(f, payload);
    };
    const Bytes head(value.begin(), value.begin() + 1000), tail(value.begin() + 1000, value.end());
    peer.Send(fragment(7, 0, head));
    peer.Send(fragment(8, 1, tail));
    s.Settle();
    EXPECT_EQ(s.world.GetShaderUniforms(false), "");
    peer.Send(fragment(8, 0, head));
    ASSERT_TRUE(s.RunUntil([&] { return s.world.GetShaderUniforms(false) == json; }));
}

TEST(MultiplayerClientNetwork, SilenceEndsTheSessionAndStrangersDoNotCount) {
    Peer peer;
    Session s(peer);
    s.now = 3.0;
    // From the server's address but another port: not the server.
    peer.SendFromOtherPort(MakeDatagram(Header{1, 0, 0, 100}, {}));
    s.Settle();
    s.now = 5.5;
    s.client.Update(0.0f);
    EXPECT_EQ(s.client.GetState(), MultiplayerClient::Offline);
    EXPECT_FALSE(s.client.HasPacketManagers());
    EXPECT_EQ(s.client.GetUserId(), -1);

    // The server's own datagrams keep it alive.
    peer.ReceiveAll(50);
    Session kept(peer);
    for (double t : {2.0, 4.0, 6.0, 8.0}) {
        kept.now = t;
        peer.Send(MakeDatagram(Header{uint32_t(t), 0, 0, 100}, {}));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        kept.client.Update(0.0f);
    }
    EXPECT_EQ(kept.client.GetState(), MultiplayerClient::Connected);
    EXPECT_TRUE(kept.client.HasPacketManagers());
}

TEST(MultiplayerClientNetwork, UnacknowledgedDatagramsLeaveTheWindowAfterThirtyThree) {
    Peer peer;
    Session s(peer);
    for (int frame = 0; frame < 40; ++frame) {
        s.client.UpdateShaderRenderID(frame);
        s.client.Update(0.0f);
    }
    EXPECT_EQ(s.client.GetAwaitingCount(), 33u);
    // What the server has not acknowledged stays laid over the received state.
    EXPECT_EQ(s.world.GetShaderRenderID(false), 39);
    // An acknowledgement of the newest datagram takes it out of the window.
    const Header latest = LatestHeader(peer);
    peer.Send(MakeDatagram(Header{1, latest.sequence, 0xFFFFFFFFu, 100}, {}));
    ASSERT_TRUE(s.RunUntil([&] { return s.client.GetAwaitingCount() < 20; }));
}

TEST(MultiplayerClientNetwork, TCPLinkCarriesSupplementalImagesAndRecords) {
    Peer peer;
    Session s(peer);
    const WorldState first = StateWithRender(1);
    peer.Send(StateDatagram(1, 1, 2, StateBody(0, GlobalOf(first), BlobOf(first))));
    ASSERT_TRUE(s.RunUntil([&] { return s.client.GetUserId() == 1; }));
    ASSERT_GE(peer.AcceptTCP(), 0);

    // 40000 image bytes: two chunks on the client's side, one message on the wire.
    Bytes pixels(40000);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    KZ::FileHandle image(std::make_shared<KZ::MemoryFileAppenable>(), "");
    image.Write(pixels.data(), pixels.size());
    s.client.UpdateSupplementalImage("slide", image);
    const uint64_t total = pixels.size() + 5 + 24;
    const Bytes message = peer.ReadTCP(total);
    ASSERT_GE(message.size(), total);
    EXPECT_EQ(Get<uint64_t>(message, 0), total);
    EXPECT_EQ(Get<int32_t>(message, 8), 700);
    EXPECT_EQ(Get<int32_t>(message, 12), 5);
    EXPECT_EQ(std::string(message.begin() + 16, message.begin() + 21), "slide");
    EXPECT_EQ(Get<uint64_t>(message, 21), pixels.size());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), message.begin() + 29));

    // Received: a message split over three packets applies once at its end; two messages
    // in one packet apply in order.
    Bytes stream;
    auto record = [&](int32_t type, int32_t value) {
        Put(stream, uint64_t(16));
        Put(stream, type);
        Put(stream, value);
    };
    record(208, 31);
    s.client.ProcessTCPPacket(Network::Packet(stream.data(), 3));
    s.client.ProcessTCPPacket(Network::Packet(stream.data() + 3, 10));
    EXPECT_EQ(s.world.GetShaderRenderID(false), 1);
    s.client.ProcessTCPPacket(Network::Packet(stream.data() + 13, 3));
    EXPECT_EQ(s.world.GetShaderRenderID(false), 31);
    stream.clear();
    record(208, 32);
    record(206, 33);
    s.client.ProcessTCPPacket(Network::Packet(stream.data(), uint16_t(stream.size())));
    EXPECT_EQ(s.world.GetShaderRenderID(false), 32);
    EXPECT_EQ(s.world.GetShaderVariant(false), 33);
    // A length of 1 to 7 cannot frame a message: the link closes, the state stays.
    for (uint64_t length : {1u, 7u}) {
        stream.clear();
        Put(stream, length);
        Put(stream, int32_t(208));
        Put(stream, int32_t(99));
        s.client.ProcessTCPPacket(Network::Packet(stream.data(), uint16_t(stream.size())));
        EXPECT_EQ(s.world.GetShaderRenderID(false), 32);
    }
}
