#pragma once
// One IPv4 datagram socket, bound to a port or left to the system until its first send.
#include <cstddef>
#include <cstdint>

#include "network/packet.h"
#include "network/socket.h"

namespace Network {

class UDPSocket : public Socket {
public:
    static constexpr int k_timedOut = -2;

    // Port 0 leaves the socket unbound.
    explicit UDPSocket(uint16_t port);
    // One datagram of at most `size` bytes, waiting at most `timeoutMs`. Returns the
    // datagram's full length (more than `size` when it did not fit), k_timedOut, or -1.
    long Receive(void* buffer, size_t size, uint32_t& address, uint16_t& port, int timeoutMs);
    long Send(const void* data, size_t length, uint32_t address, uint16_t port);
    // Sends `count` datagrams (at most k_maxBatch) with as few calls as the system allows; a
    // datagram the system refuses is reported and skipped. How many were sent.
    static constexpr size_t k_maxBatch = 64;
    size_t SendBatch(const Packet* packets, size_t count);
    bool SetBroadcast(bool on);
    // Shuts the socket: receives and sends fail from now on.
    void Close() override;
    bool IsClosed() const { return m_closed; }

private:
    std::atomic<bool> m_closed{false};
};

}  // namespace Network
