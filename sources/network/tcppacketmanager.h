#pragma once
// The TCP side of one client-server link: on the server one manager per slot listening on
// its port, on the client one manager connected to the slot's port. Chunks of messages move
// through the queues of PacketManager; the stream is watched for its framing, and a link
// whose length field cannot frame a message is closed. The receive queue carries whole
// messages only, cut into chunks of at most one read. Every wait is a short slice, so
// stopping and destruction return in bounded time.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "network/packetmanager.h"
#include "network/streamassembler.h"
#include "network/tcpsocket.h"

namespace Network {

class TCPPacketManager : public PacketManager {
public:
    static constexpr size_t k_receiveBufferSize = 1400;
    // A client sends a keep-alive after this long without received data.
    static constexpr int64_t k_keepAliveMs = 1000;

    // Server side: a slot listening on `port`.
    explicit TCPPacketManager(uint16_t port);
    // Client side: binds the first free port of the range when it can.
    TCPPacketManager(uint16_t firstPort, uint16_t lastPort);
    ~TCPPacketManager() override;

    void Prepare();
    // Server: listens and starts the accept, receive and send threads.
    bool Listen();
    // Client: false when the server refused, did not answer within the connect time-out, or
    // denied access.
    bool Connect(uint32_t address, uint16_t port);
    // Closes the connections and joins the receive thread; the send and accept threads end
    // by themselves.
    void Stop() override;
    void ClearSendQueue();
    // Server: accept connections only from `address` (0: from nobody); every address is
    // accepted until the first call. A slot's port so serves only the client of that slot.
    void AllowOnly(uint32_t address) { m_socket.AllowOnly(address); }
    // Server: closes every accepted connection; the port keeps listening.
    void DropConnections() { m_socket.Close(); }
    void SetSendingLargeMessage(bool sending) { m_sendingLarge = sending; }
    void SetConnectTimeout(int milliseconds) { m_connectTimeoutMs = milliseconds; }
    bool GetConnectFailed() const { return m_connectFailed; }
    uint16_t GetPort() const { return m_socket.GetPort(); }
    // Connections now open: accepted ones on the server, 0 or 1 on the client.
    size_t GetConnectionCount() const;

private:
    void AcceptLoop();
    void ReceiveLoop();
    void SendLoop();
    // One pass over the connections, waiting a slice for data.
    void ReceiveFrom(const std::vector<TCPConnectionPtr>& connections);
    bool SendToAll(const Packet& packet);
    void Reconnect();
    void StartReceiving();
    void StopReceiving();
    void WaitSlice(int milliseconds);

    const bool m_server;
    std::thread m_acceptThread;
    TCPSocket m_socket;
    std::optional<Packet> m_pendingKeepAlive;
    std::atomic<bool> m_connectFailed{false};
    std::atomic<uint32_t> m_address{0};
    std::atomic<uint16_t> m_port{0};
    std::atomic<bool> m_sendingLarge{false};
    // Ends the receive thread alone, as a reconnection does.
    std::atomic<bool> m_receiveStop{false};
    std::atomic<int64_t> m_lastActivity{0};
    std::mutex m_threadMutex;
    int m_connectTimeoutMs = 3000;
    // Each connection's incoming stream, touched by the receive thread only. The chunks of a
    // message are held here until it is whole and then queued together, so a link that ends
    // mid-message hands none of it on, and links of one slot never interleave their bytes.
    struct Incoming {
        // Held, so that a later connection cannot take the address that keys this entry.
        TCPConnectionPtr connection;
        StreamAssembler framing{StreamAssembler::k_defaultMaxMessage, false};
        std::vector<Packet> held;
    };
    std::map<const TCPConnection*, Incoming> m_incoming;
};

}  // namespace Network
