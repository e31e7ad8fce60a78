// A room on loopback: the server with its own thread and sockets and three clients of the
// engine, each with its own world state, driven frame by frame from the test thread.
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "scriptedserver.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"

using ScriptedServer::Bytes;
using StateSync::WorldState;
namespace Global = StateSync::Global;

namespace {

// The first of 32 consecutive TCP ports that were all free just now.
uint16_t FreePortRange(int count) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const uint16_t first = LoopbackTest::FreePort(SOCK_STREAM);
        if (first == 0 || first > 65535 - count) continue;
        std::vector<int> held;
        bool free = true;
        for (int i = 0; i < count && free; ++i) {
            const int s = ScriptedServer::BoundSocket(SOCK_STREAM, LoopbackTest::k_loopback, uint16_t(first + i));
            free = s >= 0;
            if (free) held.push_back(s);
        }
        for (int s : held) ::close(s);
        if (free) return first;
    }
    return 0;
}

struct User {
    User(const Network::Settings& room, std::atomic<double>& clock) : client(&world) {
        world.Reset();
        Network::Settings settings = room;
        settings.clientTCPFirstPort = LoopbackTest::FreePort(SOCK_STREAM);
        settings.clientTCPLastPort = settings.clientTCPFirstPort;
        settings.discoveryAddress = LoopbackTest::k_loopback;
        client.SetClock([&clock] { return clock.load(); });
        client.SetNetworkSettings(settings);
        client.Init();
        ServerInfo server;
        server.address = LoopbackTest::k_loopback;
        client.Connect(server, "");
    }
    WorldState world;
    MultiplayerClient client;
};

class Room : public ::testing::Test {
protected:
    void SetUp() override {
        settings.serverUDPPort = LoopbackTest::FreePort(SOCK_DGRAM);
        settings.serverTCPFirstPort = FreePortRange(32);
        settings.connectTimeoutMs = 1000;
        ASSERT_NE(settings.serverTCPFirstPort, 0);
        server = std::make_unique<MultiplayerServer>(settings);
        server->SetClock([this] { return serverClock.load(); });
        ASSERT_TRUE(server->Run("Lab"));
    }
    void TearDown() override {
        users.clear();
        if (server) server->Stop();
    }
    User& Add() {
        users.push_back(std::make_unique<User>(settings, clientClock));
        return *users.back();
    }
    // Frames of every user but `silent` until `done` or `seconds` of wall time.
    bool RunUntil(const std::function<bool()>& done, double seconds = 5.0, const User* silent = nullptr) {
        return LoopbackTest::WaitUntil(
            [&] {
                for (auto& u : users)
                    if (u.get() != silent) u->client.Update(0.01f);
                return done();
            },
            seconds);
    }
    void RunFor(double seconds, const User* silent = nullptr) {
        RunUntil([] { return false; }, seconds, silent);
    }

    Network::Settings settings;
    std::atomic<double> serverClock{100.0};
    std::atomic<double> clientClock{0.0};
    std::unique_ptr<MultiplayerServer> server;
    std::vector<std::unique_ptr<User>> users;
};

TEST_F(Room, ThreeUsersShareHeadsDeltasAndTheSupplementalImage) {
    User& a = Add();
    User& b = Add();
    User& c = Add();
    ASSERT_TRUE(RunUntil([&] {
        for (auto& u : users)
            if (u->client.GetUserId() <= 0 || u->client.GetClientSlots() != 0b1110u) return false;
        return true;
    }));
    const int slotA = a.client.GetUserId();
    EXPECT_NE(slotA, b.client.GetUserId());
    EXPECT_NE(b.client.GetUserId(), c.client.GetUserId());

    // A's head reaches B and C within three ticks of being sent.
    const glm::mat4 head = glm::translate(glm::mat4(1.0f), glm::vec3(0.25f, -1.5f, 1.75f));
    a.client.UpdateHeadTransform(head);
    a.client.Update(0.01f);
    const int32_t sentAt = server->GetStateNumber();
    ASSERT_TRUE(RunUntil([&] {
        return b.world.GetHeadTransform(slotA) == head && c.world.GetHeadTransform(slotA) == head;
    }));
    EXPECT_LE(server->GetStateNumber() - sentAt, 3);

    // Acknowledging clients are credited, so their states travel as deltas.
    RunFor(0.2);
    const std::vector<MultiplayerServer::ClientInfo> info = server->GetClientInfo();
    ASSERT_EQ(info.size(), 3u);
    for (const MultiplayerServer::ClientInfo& i : info) {
        EXPECT_LT(i.loss, 100);
        EXPECT_GT(i.lastAckedState, 0) << "slot " << i.slot;
    }

    // A supplemental image of 100,000 bytes reaches everyone over TCP.
    Bytes pixels(100000);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 13 + 1);
    KZ::FileHandle image(std::make_shared<KZ::MemoryFileAppenable>(), "");
    image.Write(pixels.data(), pixels.size());
    a.client.UpdateSupplementalImage("slide-0001", image);
    auto hasImage = [&](const User& u) {
        const KZ::FileHandle& got = u.world.GetSupplemental();
        return u.world.GetSupplementalName() == "slide-0001" && got.Valid() && got.GetSize() == pixels.size() &&
               got.GetPointerConst() &&
               std::memcmp(got.GetPointerConst(), pixels.data(), pixels.size()) == 0;
    };
    ASSERT_TRUE(RunUntil([&] { return hasImage(b) && hasImage(c); }, 10.0));

    // A newcomer gets it too; those who have it are not sent it again.
    b.world.SetSupplemental("kept", KZ::FileHandle());
    User& d = Add();
    ASSERT_TRUE(RunUntil([&] { return hasImage(d); }, 10.0));
    RunFor(0.3);
    EXPECT_EQ(b.world.GetSupplementalName(), "kept");
}

TEST_F(Room, SilenceOnTheServersClockThenTheLastLeaverResets) {
    User& a = Add();
    User& b = Add();
    ASSERT_TRUE(RunUntil([&] { return a.client.GetUserId() > 0 && b.client.GetUserId() > 0; }));
    const int slotA = a.client.GetUserId();
    a.client.UpdateOpenedProject("lung");
    ASSERT_TRUE(RunUntil([&] { return b.world.GetProjectName(false) == "lung"; }));
    // A falls silent; the server's clock runs on in steps the others keep up with.
    auto advance = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.5) {
            serverClock = serverClock + 0.5;
            RunFor(0.06, &a);
        }
    };
    advance(2.0);
    ASSERT_TRUE(RunUntil([&] { return b.world.Read<uint8_t>(Global::k_inactiveUsers + slotA) == 1; }, 2.0, &a));
    EXPECT_EQ(b.world.Read<uint8_t>(Global::k_inactiveUsers + b.client.GetUserId()), 0);
    advance(9.5);
    ASSERT_TRUE(RunUntil([&] { return !(b.client.GetClientSlots() & (1u << slotA)); }, 2.0, &a));
    EXPECT_EQ(b.world.GetProjectName(false), "lung");
    // B goes too: the room forgets the project.
    users.clear();
    // What B sent last is handled first: heard after the jump, it would count as fresh.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    serverClock = serverClock + 20.0;
    ASSERT_TRUE(LoopbackTest::WaitUntil([&] { return server->GetSlotBits() == 0; }, 2.0));
    server->Stop();
    EXPECT_EQ(server->GetWorldState().GetProjectName(false), "");
}

}  // namespace
