#pragma once
// A room on loopback for the tests: the server with its own thread and sockets, and clients
// of the engine, each with its own world state, driven frame by frame from the test thread.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "scriptedserver.h"
#include "statesync/worldstate.h"

namespace LoopbackRoom {

// The first of 32 consecutive TCP ports that were all free just now.
inline uint16_t FreePortRange(int count) {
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

// `client` joins the room whose server listens on loopback at `udpPort` and the TCP range
// from `tcpPort`, keeping its other settings.
inline void JoinLoopbackRoom(MultiplayerClient& client, uint16_t udpPort, uint16_t tcpPort) {
    Network::Settings settings = client.GetNetworkSettings();
    settings.serverUDPPort = udpPort;
    settings.serverTCPFirstPort = tcpPort;
    settings.clientTCPFirstPort = settings.clientTCPLastPort = LoopbackTest::FreePort(SOCK_STREAM);
    settings.discoveryAddress = LoopbackTest::k_loopback;
    client.SetNetworkSettings(settings);
    client.Init();
    ServerInfo server;
    server.address = LoopbackTest::k_loopback;
    client.Connect(server, "");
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
    StateSync::WorldState world;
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

}  // namespace LoopbackRoom
