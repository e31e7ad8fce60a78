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
    // What a socket asks the system to queue for it: a room's burst (every user's state after
    // a join, a mesh's parts) arrives faster than a frame reads it, and the system's default
    // queue drops most of it.
    static constexpr int k_receiveQueueBytes = 4 << 20;

    // Port 0 leaves the socket unbound.
    explicit UDPSocket(uint16_t port);
    // Where a received datagram came from and its full length (more than its slot when it
    // did not fit).
    struct Received {
        size_t length = 0;
        uint32_t address = 0;
        uint16_t port = 0;
    };
    // Up to `count` datagrams, datagram i into the `slotSize` bytes at buffer + i * slotSize,
    // with one call. `waitFirst` waits (at most `timeoutMs`) before looking, as suits a socket
    // just found empty; otherwise what is queued is taken at once and the wait comes only
    // when there is none. Returns how many arrived, k_timedOut, or -1.
    long ReceiveBatch(uint8_t* buffer, size_t slotSize, size_t count, Received* received, int timeoutMs,
                      bool waitFirst);
    long Send(const void* data, size_t length, uint32_t address, uint16_t port);
    // Sends `count` datagrams (at most k_maxBatch) with as few calls as the system allows; a
    // datagram the system refuses is reported and skipped. How many were sent.
    static constexpr size_t k_maxBatch = 64;
    size_t SendBatch(const Packet* packets, size_t count);
    bool SetBroadcast(bool on);
    // Shuts the socket: receives and sends fail from now on.
    void Close() override;
    bool IsClosed() const { return m_closed; }
    // Bytes the system queues for this socket (it counts its own bookkeeping in them).
    int GetReceiveQueueBytes() const;

private:
    std::atomic<bool> m_closed{false};
};

}  // namespace Network
