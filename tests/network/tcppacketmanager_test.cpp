#include "network/tcppacketmanager.h"

#include <sys/time.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "loopback.h"
#include "network/streamassembler.h"

using namespace Network;
using namespace LoopbackTest;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes MakeMessage(size_t total, uint8_t seed) {
    Bytes m(total);
    for (int i = 0; i < 8; ++i) m[i] = uint8_t(uint64_t(total) >> (8 * i));
    for (size_t i = 8; i < total; ++i) m[i] = uint8_t(i * 7 + seed);
    return m;
}

// Pushes a message in chunks of at most 32768 bytes, as the senders do.
void PushMessage(PacketManager& manager, const Bytes& m) {
    for (size_t at = 0; at < m.size(); at += 32768) {
        const size_t n = std::min<size_t>(32768, m.size() - at);
        ASSERT_TRUE(manager.PushPacket(Packet(m.data() + at, uint16_t(n == 32768 ? 32768 : n))));
    }
}

// Collects what a manager received into messages.
struct Receiver {
    explicit Receiver(PacketManager& m) : manager(m) {}
    void Drain() {
        for (Packet p = manager.PopPacket(); !p.IsEmpty(); p = manager.PopPacket()) {
            chunks++;
            assembler.Feed(p.GetData(), p.GetLength(),
                           [&](const uint8_t* b, size_t s) { bodies.emplace_back(b, b + s); });
        }
    }
    bool WaitFor(size_t messages, double seconds = 5.0) {
        return WaitUntil([&] {
            Drain();
            return bodies.size() >= messages;
        }, seconds);
    }
    PacketManager& manager;
    StreamAssembler assembler;
    std::vector<Bytes> bodies;
    size_t chunks = 0;
};

struct Link {
    Link() : port(FreePort(SOCK_STREAM)), clientPort(FreePort(SOCK_STREAM)) {
        server = std::make_unique<TCPPacketManager>(port);
        server->Prepare();
        EXPECT_TRUE(server->Listen());
        client = std::make_unique<TCPPacketManager>(clientPort, clientPort + 2);
        client->Prepare();
        EXPECT_TRUE(client->Connect(k_loopback, port));
        EXPECT_TRUE(WaitUntil([&] { return server->GetConnectionCount() == 1; }));
    }
    uint16_t port, clientPort;
    std::unique_ptr<TCPPacketManager> server, client;
};

}  // namespace

TEST(TCPPacketManager, LargeMessagesArriveWholeBothWays) {
    Link link;
    Receiver atServer(*link.server), atClient(*link.client);
    const Bytes hundredK = MakeMessage(100000, 1);
    PushMessage(*link.client, hundredK);
    ASSERT_TRUE(atServer.WaitFor(1));
    ASSERT_EQ(atServer.bodies.size(), 1u);
    EXPECT_EQ(atServer.bodies[0], Bytes(hundredK.begin() + 8, hundredK.end()));
    EXPECT_GE(atServer.chunks, 100000u / TCPPacketManager::k_receiveBufferSize) << "reads of at most 1400 bytes";

    // Five megabytes towards a client that reads 1400 bytes at a time: the server's
    // non-blocking sends come back short and are completed.
    const Bytes big = MakeMessage(5 << 20, 2), small = MakeMessage(20, 3);
    PushMessage(*link.server, big);
    PushMessage(*link.server, small);
    ASSERT_TRUE(atClient.WaitFor(2, 20.0));
    EXPECT_EQ(atClient.bodies[0], Bytes(big.begin() + 8, big.end()));
    EXPECT_EQ(atClient.bodies[1], Bytes(small.begin() + 8, small.end()));
}

TEST(TCPPacketManager, AQuietClientSendsKeepAlivesAfterASecond) {
    Link link;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return link.server->GetReceivedCount() > 0; }, 3.0));
    const double after = Seconds(start);
    EXPECT_GT(after, 0.9);
    const Packet p = link.server->PopPacket();
    EXPECT_EQ(Bytes(p.GetData(), p.GetData() + p.GetLength()), Bytes(8, 0));

    // None while a large message is being queued. A keep-alive already on its way when the
    // flag was set (the first one seen late on a busy machine, the next one sent meanwhile)
    // is let arrive and dropped before the quiet second and a half is watched.
    link.client->SetSendingLargeMessage(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    while (!link.server->PopPacket().IsEmpty()) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(link.server->GetReceivedCount(), 0u);
    link.client->SetSendingLargeMessage(false);
}

TEST(TCPPacketManager, TheClientReconnectsAfterTheServerSideCloses) {
    Link link;
    link.server.reset();
    // The slot listens again; the client's next keep-alive fails and it connects anew.
    TCPPacketManager again(link.port);
    again.Prepare();
    ASSERT_TRUE(again.Listen());
    ASSERT_TRUE(WaitUntil([&] { return again.GetConnectionCount() == 1; }, 6.0));
    Receiver atServer(again);
    const Bytes m = MakeMessage(3000, 4);
    PushMessage(*link.client, m);
    ASSERT_TRUE(atServer.WaitFor(1));
    EXPECT_EQ(atServer.bodies[0], Bytes(m.begin() + 8, m.end()));
}

TEST(TCPPacketManager, ConnectingToAClosedPortFailsQuickly) {
    TCPPacketManager client(0, 0);
    client.Prepare();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.Connect(k_loopback, FreePort(SOCK_STREAM)));
    EXPECT_LT(Seconds(start), 1.0);
    EXPECT_TRUE(client.GetConnectFailed());
}

TEST(TCPPacketManager, ManagersWithConnectedPeersAreDestroyedWithinASecond) {
    Link link;
    TCPPacketManager second(0, 0);
    second.Prepare();
    ASSERT_TRUE(second.Connect(k_loopback, link.port));
    ASSERT_TRUE(WaitUntil([&] { return link.server->GetConnectionCount() == 2; }));
    // A message in flight towards a client that never reads its end.
    PushMessage(*link.server, MakeMessage(4 << 20, 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto start = std::chrono::steady_clock::now();
    link.server.reset();
    EXPECT_LT(Seconds(start), 1.0);
    start = std::chrono::steady_clock::now();
    link.client.reset();
    EXPECT_LT(Seconds(start), 1.0);
}

TEST(TCPPacketManager, LengthsThatCannotFrameAMessageCloseTheLink) {
    for (uint64_t size : {uint64_t(1), uint64_t(7), StreamAssembler::k_defaultMaxMessage + 1}) {
        const uint16_t port = FreePort(SOCK_STREAM);
        TCPPacketManager server(port);
        server.Prepare();
        ASSERT_TRUE(server.Listen());
        const int peer = ConnectRaw(port);
        ASSERT_GE(peer, 0);
        ASSERT_TRUE(WaitUntil([&] { return server.GetConnectionCount() == 1; }));
        uint8_t header[8];
        for (int i = 0; i < 8; ++i) header[i] = uint8_t(size >> (8 * i));
        ASSERT_EQ(::send(peer, header, 8, MSG_NOSIGNAL), 8);
        EXPECT_TRUE(WaitUntil([&] { return server.GetConnectionCount() == 0; }, 2.0)) << size;
        char byte;
        EXPECT_EQ(::recv(peer, &byte, 1, 0), 0) << "the peer sees the link closed";
        ::close(peer);
    }
}

TEST(TCPPacketManager, AServerPortServesOnlyTheAddressItWasGiven) {
    const uint16_t port = FreePort(SOCK_STREAM);
    TCPPacketManager server(port);
    server.Prepare();
    server.AllowOnly(k_loopback + 1);  // 127.0.0.2: not the test's address
    ASSERT_TRUE(server.Listen());
    const Bytes m = MakeMessage(40, 1);
    struct Case {
        uint32_t allowed;
        bool served;
    } cases[] = {{k_loopback + 1, false}, {0, false}, {k_loopback, true}};
    for (const Case& c : cases) {
        server.AllowOnly(c.allowed);
        const int s = ConnectRaw(port);
        ASSERT_GE(s, 0);
        ASSERT_EQ(::send(s, m.data(), m.size(), 0), long(m.size()));
        Receiver receiver(server);
        if (c.served) {
            EXPECT_TRUE(receiver.WaitFor(1)) << "allowed " << c.allowed;
            EXPECT_EQ(server.GetConnectionCount(), 1u);
            // Dropping the connections leaves the port listening.
            server.DropConnections();
            EXPECT_TRUE(WaitUntil([&] { return server.GetConnectionCount() == 0; }));
        } else {
            // Refused connections are shut at once: the peer reads the end of the stream.
            timeval wait{2, 0};
            ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            uint8_t byte = 0;
            EXPECT_EQ(::recv(s, &byte, 1, 0), 0) << "allowed " << c.allowed;
            EXPECT_FALSE(receiver.WaitFor(1, 0.3));
        }
        ::close(s);
    }
}

namespace {

// A blocking listening socket on a loopback port, playing the server of a client manager.
int ListenRaw(uint16_t port) {
    const int s = BoundSocket(SOCK_STREAM, k_loopback, port);
    if (s < 0) return -1;
    if (::listen(s, 4) != 0) {
        ::close(s);
        return -1;
    }
    timeval wait{5, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return s;
}

// The first `count` bytes of a message, then the link ends.
void SendCutShort(int peer, const Bytes& m, size_t count) {
    ASSERT_EQ(::send(peer, m.data(), count, MSG_NOSIGNAL), long(count));
    ::close(peer);
}

// Sends `m` whole over the new link `peer`: the manager hands over that message and nothing else.
void ExpectOnly(const Bytes& m, int peer, PacketManager& manager, const char* side) {
    ASSERT_GE(peer, 0) << side;
    ASSERT_EQ(::send(peer, m.data(), m.size(), MSG_NOSIGNAL), long(m.size())) << side;
    Receiver receiver(manager);
    ASSERT_TRUE(receiver.WaitFor(1)) << side;
    EXPECT_FALSE(receiver.WaitFor(2, 0.2)) << side;
    ASSERT_EQ(receiver.bodies.size(), 1u) << side;
    EXPECT_EQ(receiver.bodies[0], Bytes(m.begin() + 8, m.end())) << side;
    ::close(peer);
}

}  // namespace

// A link that ends mid-message leaves nothing behind: the next link of the same port hands
// over its own messages only, on the server and on the client.
TEST(TCPPacketManager, AMessageCutShortByItsLinkNeverReachesTheNextLink) {
    const Bytes cut = MakeMessage(3000, 6), whole = MakeMessage(500, 7);
    // Cut inside the header and inside the body.
    for (size_t count : {size_t(5), size_t(1800)}) {
        SCOPED_TRACE(count);
        {
            const uint16_t port = FreePort(SOCK_STREAM);
            TCPPacketManager server(port);
            server.Prepare();
            ASSERT_TRUE(server.Listen());
            const int first = ConnectRaw(port);
            ASSERT_GE(first, 0);
            ASSERT_TRUE(WaitUntil([&] { return server.GetConnectionCount() == 1; }));
            SendCutShort(first, cut, count);
            ASSERT_TRUE(WaitUntil([&] { return server.GetConnectionCount() == 0; }));
            ExpectOnly(whole, ConnectRaw(port), server, "server");
        }
        {
            const uint16_t port = FreePort(SOCK_STREAM);
            const int listener = ListenRaw(port);
            ASSERT_GE(listener, 0);
            TCPPacketManager client(0, 0);
            client.Prepare();
            ASSERT_TRUE(client.Connect(k_loopback, port));
            const int first = ::accept(listener, nullptr, nullptr);
            ASSERT_GE(first, 0);
            SendCutShort(first, cut, count);
            // The client finds its link gone and connects again with its next keep-alive.
            ExpectOnly(whole, ::accept(listener, nullptr, nullptr), client, "client");
            ::close(listener);
        }
    }
}
