#include "network/udpsocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "loopback.h"

namespace {

int SystemQueueLimit() {
    std::ifstream in("/proc/sys/net/core/rmem_max");
    int limit = 0;
    in >> limit;
    return limit;
}

}  // namespace

// A burst of room-sized datagrams sent while nobody reads (a frame's work) is still all there
// when the socket is read: the default queue keeps about a fifth of it.
TEST(UDPSocket, ABurstWaitsInTheQueueUntilItIsRead) {
    const uint16_t port = LoopbackTest::FreePort(SOCK_DGRAM);
    Network::UDPSocket socket(port);
    ASSERT_TRUE(socket.IsValid());
    // The system doubles what it was asked for; it can only give what its limit allows.
    const int limit = SystemQueueLimit();
    if (limit < Network::UDPSocket::k_receiveQueueBytes && socket.GetReceiveQueueBytes() < 2 * limit)
        GTEST_SKIP() << "this system queues at most " << limit << " bytes a socket";
    EXPECT_GE(socket.GetReceiveQueueBytes(), Network::UDPSocket::k_receiveQueueBytes);

    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(LoopbackTest::k_loopback);
    to.sin_port = htons(port);
    constexpr int k_burst = 400;
    std::vector<uint8_t> datagram(1200, 7);
    for (int i = 0; i < k_burst; ++i)
        ASSERT_EQ(::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(datagram.size()));
    ::close(sender);

    std::vector<uint8_t> buffer(2000 * Network::UDPSocket::k_maxBatch);
    Network::UDPSocket::Received received[Network::UDPSocket::k_maxBatch];
    int arrived = 0;
    for (;;) {
        const long n = socket.ReceiveBatch(buffer.data(), 2000, Network::UDPSocket::k_maxBatch, received, 50, false);
        if (n <= 0) break;
        for (long i = 0; i < n; ++i) EXPECT_EQ(received[i].length, datagram.size());
        arrived += int(n);
    }
    EXPECT_EQ(arrived, k_burst);
}
