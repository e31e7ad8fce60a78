#pragma once
// An IPv4 stream socket: the listening socket of a server slot with the connections it
// accepted, or the connecting socket of a client. Connections are shared: a worker that
// holds one keeps its handle open, so closing never hands a handle number to another file
// while a send or receive still uses it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "network/socket.h"

namespace Network {

class TCPConnection {
public:
    explicit TCPConnection(int handle) : m_handle(handle) {}
    ~TCPConnection();
    TCPConnection(const TCPConnection&) = delete;
    TCPConnection& operator=(const TCPConnection&) = delete;
    int GetHandle() const { return m_handle; }
    // Shuts both directions down; the handle closes with the last holder.
    void Shutdown(bool sendingOnly = false);
    bool IsClosed() const { return m_closed; }

private:
    int m_handle;
    std::atomic<bool> m_closed{false};
};
using TCPConnectionPtr = std::shared_ptr<TCPConnection>;

class TCPSocket : public Socket {
public:
    static constexpr long k_wouldBlock = -2;
    // Connect results besides 0.
    static constexpr int k_accessDenied = -1;
    static constexpr int k_failed = -2;
    // Connections one listening socket keeps at a time; later ones are closed at once.
    static constexpr size_t k_maxConnections = 8;

    // `lastPort` 0: a single port (the server's).
    TCPSocket(uint16_t firstPort, uint16_t lastPort);
    // A fresh handle on `port` (0: unbound).
    bool Open(uint16_t port);
    bool Listen();
    // Waits at most `timeoutMs` for one pending connection: 0 none or accepted, 1 failure.
    int AcceptPending(int timeoutMs = 0);
    // Connects within `timeoutMs` (or until `cancel`), moving through the local port range
    // while the local address is taken: 0, k_accessDenied or k_failed.
    int Connect(uint32_t address, uint16_t port, int timeoutMs, const std::atomic<bool>& cancel);
    // One receive of at most `size` bytes: the count (0: the peer closed), k_wouldBlock, or
    // -1 after an error, which closes the connection.
    long Receive(const TCPConnectionPtr& connection, void* buffer, size_t size);
    // Sends every byte, waiting while the connection is full; false on an error or `cancel`.
    bool SendAll(const TCPConnectionPtr& connection, const uint8_t* data, size_t length, const std::atomic<bool>& cancel);
    void CloseClient(const TCPConnectionPtr& connection, bool shutdownFirst);
    // Accepted connections must come from `address` (0: none); until called, any may.
    void AllowOnly(uint32_t address) { m_allowed = address; }
    std::vector<TCPConnectionPtr> GetClients() const;
    // The client's connection, null before Connect.
    TCPConnectionPtr GetOwn() const;
    // Shuts down the client's connection and every accepted one; the listening socket stays.
    void Close() override;
    // The listening socket's port, or the connected client's local port.
    uint16_t GetPort() const override;

private:
    uint16_t m_currentPort;
    uint16_t m_firstPort;
    uint16_t m_lastPort;
    mutable std::mutex m_mutex;
    std::vector<TCPConnectionPtr> m_clients;
    TCPConnectionPtr m_own;
    std::atomic<int64_t> m_allowed{-1};
};

}  // namespace Network
