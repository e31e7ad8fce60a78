/*
 * Runs UDPPacketManager over real loopback sockets and checks delivery, unusual datagram sizes,
 * shutdown and the bound on queued packets. Numbered packets are pushed into one manager, travel
 * once both are started, and are popped from the other, where NumberOf reads the number back to
 * prove the order. Receiving goes on in the background, so the tests poll GetReceivedCount before
 * they pop.
 */
#include "network/udppacketmanager.h"

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loopback.h"

using namespace Network;
using namespace LoopbackTest;

namespace {

// On a pushed packet the address is the destination; on a popped one the same fields name the
// sender.
Packet Numbered(uint32_t n, uint16_t port) {
    Packet p(&n, sizeof n);
    p.SetAddress(port, k_loopback);
    return p;
}

uint32_t NumberOf(const Packet& p) {
    uint32_t n = 0;
    std::memcpy(&n, p.GetData(), sizeof n);
    return n;
}

}  // namespace

TEST(UDPPacketManager, DatagramsTravelBothWaysInOrder) {
    const uint16_t port = FreePort(SOCK_DGRAM);
    UDPPacketManager server(port);
    UDPPacketManager client(0);
    server.Start();
    client.Start();
    const Packet none = client.PopPacket();
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetLength() + none.GetAddress() + none.GetPort(), 0u);

    for (uint32_t i = 0; i < 200; ++i) ASSERT_TRUE(client.PushPacket(Numbered(i, port)));
    ASSERT_TRUE(WaitUntil([&] { return server.GetReceivedCount() == 200; }));
    const uint32_t count = server.GetReceivedCount();
    uint16_t clientPort = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Packet p = server.PopPacket();
        ASSERT_FALSE(p.IsEmpty()) << "a counted packet is there to pop";
        EXPECT_EQ(NumberOf(p), i);
        EXPECT_EQ(p.GetAddress(), k_loopback);
        clientPort = p.GetPort();
    }
    // The unbound client began to receive after its first send: the reply reaches it.
    EXPECT_EQ(clientPort, client.GetPort());
    // The client was created with port 0, so the test learns where to reply from the packets the
    // server received.
    server.PushPacket(Numbered(7, clientPort));
    ASSERT_TRUE(WaitUntil([&] { return client.GetReceivedCount() == 1; }));
    const Packet reply = client.PopPacket();
    EXPECT_EQ(NumberOf(reply), 7u);
    EXPECT_EQ(reply.GetPort(), port);
    client.WaitUntilSent();
}

TEST(UDPPacketManager, OversizedAndEmptyDatagrams) {
    const uint16_t port = FreePort(SOCK_DGRAM);
    UDPPacketManager server(port);
    server.Start();
    UDPPacketManager client(0);
    client.Start();
    const std::vector<uint8_t> big(40000, 1);
    Packet oversized(big.data(), uint16_t(big.size()));
    oversized.SetAddress(port, k_loopback);
    Packet empty(nullptr, 0);
    empty.SetAddress(port, k_loopback);
    client.PushPacket(oversized);
    client.PushPacket(empty);
    client.PushPacket(Numbered(5, port));
    // Three packets were pushed but two are counted: the 40000-byte one never arrives, the empty
    // one does.
    ASSERT_TRUE(WaitUntil([&] { return server.GetReceivedCount() == 2; }));
    const Packet first = server.PopPacket();
    EXPECT_FALSE(first.IsEmpty()) << "an empty datagram still has its buffer";
    EXPECT_EQ(first.GetLength(), 0);
    EXPECT_EQ(NumberOf(server.PopPacket()), 5u);
}

TEST(UDPPacketManager, DestroyedOrStoppedWhileReceivingReturnsAndRests) {
    const uint16_t port = FreePort(SOCK_DGRAM);
    auto manager = std::make_unique<UDPPacketManager>(port);
    manager->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    manager->Stop();
    // A stopped manager rests: little CPU over a while.
    const std::clock_t before = std::clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // std::clock adds up the CPU time of the whole process, so a thread spinning through the 300
    // ms would use about 0.3 s and exceed the limit.
    EXPECT_LT(double(std::clock() - before) / CLOCKS_PER_SEC, 0.1);
    const auto start = std::chrono::steady_clock::now();
    manager.reset();
    EXPECT_LT(Seconds(start), 1.0);

    // And one whose receive thread waits for a datagram that never comes.
    auto waiting = std::make_unique<UDPPacketManager>(FreePort(SOCK_DGRAM));
    waiting->Start();
    // Gives the thread time to enter its wait, so that the destructor has to end a wait in
    // progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto again = std::chrono::steady_clock::now();
    waiting.reset();
    EXPECT_LT(Seconds(again), 1.0);
}

TEST(UDPPacketManager, TheSendQueueIsBounded) {
    UDPPacketManager idle(0);  // not started: nothing drains the queue
    // The loop stops at one above the bound, so a queue that took everything would fail the
    // comparison instead of looping forever.
    size_t accepted = 0;
    while (accepted <= PacketManager::k_maxQueuedPackets && idle.PushPacket(Numbered(1, 9))) ++accepted;
    EXPECT_EQ(accepted, PacketManager::k_maxQueuedPackets);
}
