// Rooms through the exports: datagram bodies and their header bytes, dotted addresses both
// ways, the protocol id a host replaces, a room on loopback whose update setters reach the
// other client and whose voice blocks play there, the client's join and state rules, and the one
// client list of the server.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "audio/audiotestsupport.h"
#include "multiplayer/loopbackroom.h"
#include "audio/audioscene.h"
#include "hostfixture.h"
#include "multiplayer/datagram.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

namespace {

using ClientInfoList = std::vector<MultiplayerServer::ClientInfo>;

class RoomExportsTest : public ExportHost {};

template <typename T>
T At(const std::vector<char>& bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Every header field lands at its packed offset with its width, little-endian, after the id;
// the send time is now; the host's own header keeps its time; the body continues at 34.
TEST_F(RoomExportsTest, ConstructPacketBodyWritesIdAndHeaderAtTheirOffsets) {
    void* header = CSharp_new_UDPPacketHeader();
    EXPECT_EQ(CSharp_UDPPacketHeader_groupSize_get(header), 0u) << "a host's header starts zeroed";
    CSharp_UDPPacketHeader_sequence_set(header, 0x11223344u);
    CSharp_UDPPacketHeader_ack_set(header, 0x55667788u);
    CSharp_UDPPacketHeader_ackBitfield_set(header, 0x99AABBCCu);
    CSharp_UDPPacketHeader_type_set(header, 104);
    CSharp_UDPPacketHeader_retries_set(header, 3);
    CSharp_UDPPacketHeader_time_set(header, 5);
    CSharp_UDPPacketHeader_clientSlots_set(header, 0x00000006u);
    CSharp_UDPPacketHeader_groupID_set(header, 0x0102);
    CSharp_UDPPacketHeader_groupSize_set(header, 0x0304);

    std::vector<char> bytes(40, '\x7F');
    // The engine's clock: time() reads a coarser one that can still show the last second.
    const auto Now = [] {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
    };
    const uint64_t before = Now();
    void* body = CSharp_ConstructPacketBody(&bytes, header);
    const uint64_t after = Now();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(std::string(bytes.data(), 4), "qv01");
    EXPECT_EQ(At<uint32_t>(bytes, 4), 0x11223344u);
    EXPECT_EQ(At<uint32_t>(bytes, 8), 0x55667788u);
    EXPECT_EQ(At<uint32_t>(bytes, 12), 0x99AABBCCu);
    EXPECT_EQ(At<uint8_t>(bytes, 16), 104);
    EXPECT_EQ(At<uint8_t>(bytes, 17), 3);
    const uint64_t sent = At<uint64_t>(bytes, 18);
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, after);
    EXPECT_EQ(At<uint32_t>(bytes, 26), 6u);
    EXPECT_EQ(At<uint16_t>(bytes, 30), 0x0102);
    EXPECT_EQ(At<uint16_t>(bytes, 32), 0x0304);
    EXPECT_EQ(bytes[34], '\x7F') << "nothing written past the header";
    EXPECT_EQ(CSharp_UDPPacketHeader_time_get(header), 5u) << "the host's header is unchanged";

    // The host's payload follows through the handle and the buffer does not grow.
    auto* handle = static_cast<KZ::FileHandle*>(body);
    EXPECT_EQ(handle->Tell(), 34u);
    EXPECT_TRUE(handle->Write("abcd", 4));
    EXPECT_FALSE(handle->Write("xyz", 3)) << "a write past the vector fails";
    EXPECT_EQ(bytes.size(), 40u);
    EXPECT_EQ(std::string(bytes.data() + 34, 4), "abcd");

    // The engine's reader takes the same bytes back.
    UDPPacketHeader parsed;
    ASSERT_TRUE(Datagram::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), parsed));
    EXPECT_EQ(parsed.ack, 0x55667788u);
    EXPECT_EQ(parsed.groupSize, 0x0304);
    CSharp_delete_FileHandle(body);

    // Refusals: a null vector, a null header, a buffer without room for id and header.
    std::vector<char> shortBuffer(33, 0);
    struct Row {
        void* buffer;
        void* header;
        const char* kind;
        const char* message;
    } rows[] = {
        {nullptr, header, "null", "std::vector< char > & type is null"},
        {&bytes, nullptr, "null", "Attempt to dereference null UDPPacketHeader"},
        {&shortBuffer, header, "argument", "the buffer holds fewer than the 34 bytes of protocol id and header"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CSharp_ConstructPacketBody(row.buffer, row.header), nullptr) << row.message;
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u) << row.message;
        EXPECT_EQ(reports[0].kind, row.kind);
        EXPECT_EQ(reports[0].message, row.message);
    }
    EXPECT_EQ(shortBuffer, std::vector<char>(33, 0)) << "a refused buffer is untouched";
    CSharp_delete_UDPPacketHeader(header);

    void* tcp = CSharp_new_TCPPacketHeader();
    CSharp_TCPPacketHeader_dataSize_set(tcp, 1ull << 40);
    EXPECT_EQ(CSharp_TCPPacketHeader_dataSize_get(tcp), 1ull << 40);
    CSharp_delete_TCPPacketHeader(tcp);
    EXPECT_EQ(CSharp_s_maxPacketSize_get(), 1400u);
}

TEST_F(RoomExportsTest, DottedAddressesBothWays) {
    struct Row {
        uint32_t address;
        const char* text;
    } formats[] = {{0x0A141E28u, "10.20.30.40"}, {0u, "0.0.0.0"}, {0xFFFFFFFFu, "255.255.255.255"}, {0x7F000001u, "127.0.0.1"}};
    for (const Row& row : formats) EXPECT_EQ(Text(CSharp_ip2str(row.address)), row.text);

    // The text object keeps what followed the third dot; short texts repeat their last number.
    struct ParseRow {
        std::string text;
        uint32_t address;
        std::string rest;
    } parses[] = {
        {"10.20.30.40", 0x0A141E28u, "40"},
        {"300.0.0.1", 0x2C000001u, "1"},
        {"10.1", 0x0A010101u, "1"},
        {"", 0u, ""},
        {"1.2.3.4.5", 0x01020304u, "5"},
        {"a.b.c.d", 0u, "d"},
        {"-1.0.0.0", 0xFF000000u, "0"},
    };
    for (ParseRow row : parses) {
        const std::string original = row.text;
        EXPECT_EQ(CSharp_str2ip(&row.text), row.address) << original;
        EXPECT_EQ(row.text, row.rest) << original;
    }
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(CSharp_str2ip(nullptr), 0u);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "std::string & type is null");
}

// A refused id keeps the one in use, so no reader or body ever meets a short id; an accepted
// one is what bodies carry and what readers accept from then on.
TEST_F(RoomExportsTest, ProtocolIdRefusesShortIdsAndGovernsReaders) {
    EXPECT_EQ(Text(CSharp_qv_protocol_id_get()), "qv01");
    struct Row {
        const char* id;
        const char* kind;
    } refused[] = {{nullptr, "null"}, {"", "argument"}, {"qv0", "argument"}};
    for (const Row& row : refused) {
        CSharp_qv_protocol_id_set(const_cast<char*>(row.id));
        const auto reports = TakeReports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].kind, row.kind);
        EXPECT_EQ(Text(CSharp_qv_protocol_id_get()), "qv01");
    }

    std::vector<uint8_t> old(Datagram::k_prefixSize);
    ConstructPacketBody(old, UDPPacketHeader());
    CSharp_qv_protocol_id_set(const_cast<char*>("zz99"));
    EXPECT_TRUE(TakeReports().empty());
    EXPECT_EQ(Text(CSharp_qv_protocol_id_get()), "zz99");
    std::vector<uint8_t> fresh(Datagram::k_prefixSize);
    ConstructPacketBody(fresh, UDPPacketHeader());
    EXPECT_EQ(std::string(fresh.begin(), fresh.begin() + 4), "zz99");
    UDPPacketHeader header;
    EXPECT_TRUE(Datagram::Parse(fresh.data(), fresh.size(), header));
    EXPECT_FALSE(Datagram::Parse(old.data(), old.size(), header)) << "another id is dropped";
    CSharp_qv_protocol_id_set(const_cast<char*>("qv01"));
}

// Joining: the access code of the record decides; the state rules of pause and recording.
TEST_F(RoomExportsTest, ConnectFollowsTheAccessCodeAndStatesFollowTheCalls) {
    void* client = CSharp_new_MultiplayerClient(nullptr);
    void* coded = CSharp_new_ServerInfo();
    CSharp_ServerInfo_accessCode_set(coded, "4321");
    void* open = CSharp_new_ServerInfo();
    struct Row {
        void* record;
        const char* text;
        int state;
    } rows[] = {{coded, "4320", 0}, {coded, "", 0}, {coded, "4321", 2}, {open, "anything", 2}, {open, "", 2}};
    for (const Row& row : rows) {
        CSharp_MultiplayerClient_Disconnect(client);
        CSharp_MultiplayerClient_Connect(client, row.record, row.text);
        EXPECT_EQ(CSharp_MultiplayerClient_GetState(client), row.state) << row.text;
        EXPECT_TRUE(CSharp_MultiplayerClient_GetIsMuted(client)) << "muted whether it joined or not";
        void* dirty = CSharp_MultiplayerClient_GetAreMenusDirty(client);
        EXPECT_TRUE(CSharp_BoolPair_first_get(dirty) && CSharp_BoolPair_second_get(dirty));
        CSharp_delete_BoolPair(dirty);
    }
    CSharp_MultiplayerClient_Pause(client);
    EXPECT_EQ(CSharp_MultiplayerClient_GetState(client), 4);
    EXPECT_FALSE(CSharp_MultiplayerClient_IsActiveState(client));
    CSharp_MultiplayerClient_Unpause(client);
    EXPECT_TRUE(CSharp_MultiplayerClient_IsActiveState(client));
    void* file = CSharp_new_FileHandle__SWIG_0();
    CSharp_MultiplayerClient_Record(client, file);
    EXPECT_EQ(CSharp_MultiplayerClient_GetState(client), 3);
    EXPECT_TRUE(CSharp_MultiplayerClient_IsActiveState(client));
    CSharp_MultiplayerClient_Disconnect(client);
    EXPECT_EQ(CSharp_MultiplayerClient_GetUserId(client), -1);
    EXPECT_EQ(CSharp_MultiplayerClient_GetState(client), 0);
    EXPECT_FALSE(CSharp_MultiplayerClient_GetIsMuted(client));
    EXPECT_TRUE(TakeReports().empty());

    // Null record first, then the text; neither changes the state.
    CSharp_MultiplayerClient_Connect(client, nullptr, "x");
    CSharp_MultiplayerClient_Connect(client, open, nullptr);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].message, "Attempt to dereference null ServerInfo");
    EXPECT_EQ(reports[1].message, "null string");
    EXPECT_EQ(CSharp_MultiplayerClient_GetState(client), 0);
    CSharp_ServerInfo_name_set(nullptr, "ignored");
    EXPECT_TRUE(TakeReports().empty()) << "a field setter on null does nothing";

    CSharp_delete_FileHandle(file);
    CSharp_delete_ServerInfo(coded);
    CSharp_delete_ServerInfo(open);
    CSharp_delete_MultiplayerClient(client);
}

// A server and two clients on loopback, driven only through the exports; the world states
// are the test's own so it can see what reached the other client.
class RoomOverExports : public RoomExportsTest {
protected:
    void SetUp() override {
        RoomExportsTest::SetUp();
        const uint16_t udp = LoopbackTest::FreePort(SOCK_DGRAM);
        const uint16_t serverTcp = LoopbackRoom::FreePortRange(32);
        const uint16_t clientTcp = LoopbackRoom::FreePortRange(4);
        ASSERT_NE(serverTcp, 0);
        ASSERT_NE(clientTcp, 0);
        setenv("QVISTOR_SERVER_UDP_PORT", std::to_string(udp).c_str(), 1);
        setenv("QVISTOR_SERVER_TCP_PORT", std::to_string(serverTcp).c_str(), 1);
        setenv("QVISTOR_CLIENT_TCP_PORTS", (std::to_string(clientTcp) + "-" + std::to_string(clientTcp + 3)).c_str(), 1);
        setenv("QVISTOR_DISCOVERY_ADDRESS", "127.0.0.1", 1);
        m_server = CSharp_new_MultiplayerServer();
        ASSERT_TRUE(CSharp_MultiplayerServer_Run__SWIG_1(m_server, "Lab"));
        m_record = CSharp_new_ServerInfo();
        CSharp_ServerInfo_address_set(m_record, LoopbackTest::k_loopback);
        for (int i = 0; i < 2; ++i) {
            m_clients[i] = CSharp_new_MultiplayerClient(&m_worlds[i]);
            CSharp_MultiplayerClient_Init(m_clients[i]);
            CSharp_MultiplayerClient_Connect(m_clients[i], m_record, "");
        }
        ASSERT_TRUE(RunUntil([&] {
            return __builtin_popcount(CSharp_MultiplayerClient_GetClientSlots(m_clients[0])) == 2 &&
                   __builtin_popcount(CSharp_MultiplayerClient_GetClientSlots(m_clients[1])) == 2;
        }));
    }
    void TearDown() override {
        for (void* client : m_clients) CSharp_delete_MultiplayerClient(client);
        CSharp_delete_ServerInfo(m_record);
        CSharp_delete_MultiplayerServer(m_server);
        for (const char* name : {"QVISTOR_SERVER_UDP_PORT", "QVISTOR_SERVER_TCP_PORT", "QVISTOR_CLIENT_TCP_PORTS",
                                 "QVISTOR_DISCOVERY_ADDRESS"})
            unsetenv(name);
        RoomExportsTest::TearDown();
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 8.0) {
        return LoopbackTest::WaitUntil(
            [&] {
                for (void* client : m_clients)
                    if (client) CSharp_MultiplayerClient_Update(client, 0.01f);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return done();
            },
            seconds);
    }

    void* m_server = nullptr;
    void* m_record = nullptr;
    StateSync::WorldState m_worlds[2];
    void* m_clients[2] = {};
};

TEST_F(RoomOverExports, UpdateSettersReachTheOtherClient) {
    CSharp_MultiplayerClient_UpdateSkyboxID(m_clients[0], 7);
    CSharp_MultiplayerClient_UpdatePartyMode(m_clients[0], 12.5);
    CSharp_MultiplayerClient_UpdateIsRoomOn(m_clients[0], true);
    EXPECT_TRUE(RunUntil([&] {
        return m_worlds[1].Read<int32_t>(StateSync::Global::k_skyboxID) == 7 &&
               m_worlds[1].Read<double>(StateSync::Global::k_partyMode) == 12.5 &&
               m_worlds[1].ReadBool(StateSync::Global::k_isRoomOn);
    })) << "skybox " << m_worlds[1].Read<int32_t>(StateSync::Global::k_skyboxID);
    // And back the other way.
    CSharp_MultiplayerClient_UpdateSkyboxID(m_clients[1], 3);
    EXPECT_TRUE(RunUntil([&] { return m_worlds[0].Read<int32_t>(StateSync::Global::k_skyboxID) == 3; }));
    EXPECT_TRUE(TakeReports().empty());
}

// A voice block of 1354 samples captured by one engine's audio scene goes out through the
// client's export, crosses the room scrambled under the session's key and plays at the other
// engine's scene on OpenAL's null device: the same samples and their mean level arrive.
TEST_F(RoomOverExports, VoiceBlockPlaysAtTheOtherClient) {
    setenv("ALSOFT_DRIVERS", "null", 1);
    auto mics = std::make_shared<AudioTest::FakeMicrophones>(std::vector<std::string>{"Mic"}, "Mic");
    std::vector<std::vector<int16_t>> played[2];
    auto services = [&](int i) {
        AudioScene::Services s;
        s.worldState = &m_worlds[i];
        s.clientState = [this, i] { return CSharp_MultiplayerClient_GetState(m_clients[i]); };
        s.clientSlots = [this, i] { return CSharp_MultiplayerClient_GetClientSlots(m_clients[i]); };
        s.userId = [this, i] { return CSharp_MultiplayerClient_GetUserId(m_clients[i]); };
        s.shareVoice = [this, i](const int16_t* samples, int bytes, double time) {
            CSharp_MultiplayerClient_UpdateAudioBuffer(m_clients[i], const_cast<int16_t*>(samples), size_t(bytes), time);
        };
        s.captureVoice = [&played, i](const int16_t* samples, int bytes) {
            played[i].emplace_back(samples, samples + bytes / 2);
        };
        s.captureCalls = mics;
        return s;
    };
    AudioScene speaker(services(0));
    AudioScene listener(services(1));
    ASSERT_NE(listener.GetDeviceSelector()->GetCurrentOutputContext(), nullptr) << "the null device opens";

    const int speakerSlot = CSharp_MultiplayerClient_GetUserId(m_clients[0]);
    ASSERT_GE(speakerSlot, 0);
    // A user joins muted: the room hears silence, with the level of what was said. Unmuted, the
    // samples themselves.
    for (bool muted : {true, false}) {
        SCOPED_TRACE(muted ? "muted" : "unmuted");
        EXPECT_EQ(CSharp_MultiplayerClient_GetIsMuted(m_clients[0]), muted);
        const std::vector<int16_t> voice = AudioTest::Sine(muted ? 0 : 1354, 1354, 300.0, 5000.0);
        int64_t sum = 0;
        for (int16_t sample : voice) sum += std::abs(int(sample));
        mics->Feed("Mic", voice);
        mics->Feed("Mic", {0});  // a block is taken once one sample more waits
        played[1].clear();
        ASSERT_TRUE(RunUntil([&] {
            speaker.Update(0.01f);
            listener.Update(0.01f);
            return !played[1].empty();
        })) << "no voice played at the listener";
        ASSERT_EQ(played[1].size(), 1u);
        EXPECT_EQ(played[1][0], muted ? std::vector<int16_t>(1354, 0) : voice);
        EXPECT_EQ(listener.GetUserAmplitude(speakerSlot), uint32_t(sum / 1354));
        EXPECT_EQ(speaker.GetCaptureAmplitude(), int32_t(sum / 1354));
        mics->Find("Mic")->waiting.clear();  // the extra sample
        CSharp_MultiplayerClient_SetIsMuted(m_clients[0], false);
    }
    EXPECT_TRUE(played[0].empty()) << "the speaker does not hear itself";
    EXPECT_TRUE(TakeReports().empty());
}

// One list for the process: every call empties and refills the same list, and two threads
// refilling it at once leave a whole list (a torn one would crash or show under the sanitiser).
TEST_F(RoomOverExports, ClientInfoIsOneListRefilledUnderALock) {
    auto* list = static_cast<ClientInfoList*>(CSharp_MultiplayerServer_GetClientInfo(m_server));
    ASSERT_EQ(list->size(), 2u);
    std::vector<int> slots;
    for (const auto& info : *list) {
        EXPECT_EQ(static_cast<uint32_t>(CSharp_MultiplayerServer_ClientInfo_ip_get(const_cast<MultiplayerServer::ClientInfo*>(&info))),
                  LoopbackTest::k_loopback);
        EXPECT_GT(info.port, 0);
        slots.push_back(info.slot);
    }
    EXPECT_NE(slots[0], slots[1]);

    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) EXPECT_EQ(CSharp_MultiplayerServer_GetClientInfo(m_server), list);
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(list->size(), 2u);

    // A room without clients: the same address, now empty.
    void* empty = CSharp_new_MultiplayerServer();
    EXPECT_EQ(CSharp_MultiplayerServer_GetClientInfo(empty), list);
    EXPECT_TRUE(list->empty());
    CSharp_delete_MultiplayerServer(empty);
}

// Records of the room service and their list cross as themselves.
TEST_F(RoomExportsTest, PrivateRoomRecordsAndTheirList) {
    void* room = CSharp_new_PrivateRoomInfo();
    CSharp_PrivateRoomInfo_year_set(room, 2026);
    CSharp_PrivateRoomInfo_duration_set(room, 90);
    CSharp_PrivateRoomInfo_accessCode_set(room, "ABC123");
    void* list = CSharp_new_RoomInfoList__SWIG_0();
    CSharp_RoomInfoList_Add(list, room);
    CSharp_PrivateRoomInfo_year_set(room, 1999);
    void* copy = CSharp_RoomInfoList_getitemcopy(list, 0);
    EXPECT_EQ(CSharp_PrivateRoomInfo_year_get(copy), 2026) << "copies are independent";
    EXPECT_EQ(CSharp_PrivateRoomInfo_duration_get(copy), 90);
    EXPECT_EQ(Text(CSharp_PrivateRoomInfo_accessCode_get(copy)), "ABC123");
    CSharp_RoomInfoList_Add(list, nullptr);
    const auto reports = TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "PrivateRoomInfo const & type is null");
    CSharp_delete_PrivateRoomInfo(copy);
    CSharp_delete_RoomInfoList(list);
    CSharp_delete_PrivateRoomInfo(room);
}

}  // namespace
