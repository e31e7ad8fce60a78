#pragma once
// Owns one datagram socket: a receive thread queues what arrives, a send thread sends what
// the owner queued. Receives wait in short slices, so stopping and destruction return in
// bounded time even though closing a socket does not wake a receive on Linux.
#include <cstdint>
#include <mutex>

#include "network/packetmanager.h"
#include "network/udpsocket.h"

namespace Network {

class UDPPacketManager : public PacketManager {
public:
    static constexpr size_t k_receiveBufferSize = 32768;
    // Datagrams one receive call may take.
    static constexpr size_t k_receiveSlots = 16;

    // Port 0: no bind; the receive thread then starts after the first successful send.
    explicit UDPPacketManager(uint16_t port);
    ~UDPPacketManager() override;
    void Start();
    // Closes the socket; the threads end when the manager is destroyed.
    void Stop() override;
    uint16_t GetPort() const { return m_socket.GetPort(); }
    bool IsBound() const { return m_socket.IsBound(); }

private:
    void ReceiveLoop();
    void SendLoop();
    void StartReceiving();

    std::mutex m_threadMutex;
    UDPSocket m_socket;
};

}  // namespace Network
