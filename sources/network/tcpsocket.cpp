/*
 * Runs IPv4 stream connections over nonblocking handles and short polls, so a waiting thread can
 * notice a cancel or a close. A server goes through Open, Listen and repeated AcceptPending calls,
 * which fill m_clients; a client calls Connect, which turns the socket's own handle into m_own.
 * m_mutex guards both members, and the getters return copies of the shared pointers, so receives
 * and sends run without the lock. Closing a connection only shuts it down and drops the socket's
 * reference; the handle itself is closed when the last holder lets go.
 */
#include "network/tcpsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

namespace Network {
namespace {

// Longest single wait inside Connect. The cancel flag is read between slices, so a cancel is
// noticed after about 50 ms, and the time-out can be overrun by up to one slice.
constexpr int k_waitSliceMs = 50;

bool SetNonBlocking(int handle) {
    // F_SETFL replaces the whole flag set, so the present flags are read first and kept.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) {
        std::printf("ioctlsocket failed with error: %ld\n", long(errno));
        return false;
    }
    return true;
}

}  // namespace

TCPConnection::~TCPConnection() {
    if (m_handle >= 0) ::close(m_handle);
}

// A sending-only shutdown leaves m_closed false, so a later full shutdown still takes effect. The
// exchange lets just the first full shutdown reach the system, even when several threads close the
// same connection.
void TCPConnection::Shutdown(bool sendingOnly) {
    if (sendingOnly) {
        ::shutdown(m_handle, SHUT_WR);
        return;
    }
    if (!m_closed.exchange(true)) ::shutdown(m_handle, SHUT_RDWR);
}

TCPSocket::TCPSocket(uint16_t firstPort, uint16_t lastPort)
    : m_currentPort(firstPort), m_firstPort(firstPort), m_lastPort(lastPort) {
    Open(firstPort);
}

bool TCPSocket::Open(uint16_t port) {
    m_currentPort = port;
    // The old handle is closed before its number is overwritten. If ::socket then fails, m_handle
    // holds its negative result and the other methods see that there is no socket.
    if (m_handle >= 0) ::close(m_handle);
    m_bound = false;
    m_handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (m_handle < 0) {
        std::printf("Error at socket(): %ld\n", long(errno));
        return false;
    }
    // A server slot must be able to listen again while old connections linger in TIME_WAIT.
    if (m_lastPort == 0) {
        const int on = 1;
        ::setsockopt(m_handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    return port == 0 || Bind(port);
}

bool TCPSocket::Listen() {
    if (m_handle < 0) return false;
    if (::listen(m_handle, SOMAXCONN) != 0) {
        std::printf("listen failed with error: %d\n", errno);
        ::close(m_handle);
        // With the handle reset, a later Listen returns false and AcceptPending returns 1 instead
        // of using a closed number.
        m_handle = -1;
        return false;
    }
    // The listener must not block: a pending connection can vanish between the poll and the
    // accept, which would otherwise hang there.
    return SetNonBlocking(m_handle);
}

int TCPSocket::AcceptPending(int timeoutMs) {
    if (m_handle < 0) return 1;
    const int ready = WaitFor(m_handle, POLLIN, timeoutMs);
    if (ready < 0) {
        std::printf("select() returned with error %d\n", errno);
        return 1;
    }
    if (ready == 0) return 0;
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    const int accepted =
        ::accept4(m_handle, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0) {
        // These errors concern one pending connection or an interrupted call, not the listener, so
        // the caller may simply poll again.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EINTR) return 0;
        std::printf("accept failed with error: %d\n", errno);
        return 1;
    }
    auto connection = std::make_shared<TCPConnection>(accepted);
    const int64_t allowed = m_allowed.load();
    if (allowed >= 0 && (peer.sin_family != AF_INET || int64_t(ntohl(peer.sin_addr.s_addr)) != allowed)) {
        // Not the client this port serves.
        connection->Shutdown();
        return 0;
    }
    // The lock covers both the size check and the push, so the limit holds if several threads
    // accept. A refused connection has no other holder, so its handle closes on return.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_clients.size() >= k_maxConnections) {
        std::printf("A connection beyond %zu is refused\n", k_maxConnections);
        connection->Shutdown();
        return 0;
    }
    m_clients.push_back(std::move(connection));
    return 0;
}

int TCPSocket::Connect(uint32_t address, uint16_t port, int timeoutMs, const std::atomic<bool>& cancel) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(address);
    peer.sin_port = htons(port);
    // Every port of the range once, and the first again: taken ports cannot keep it looping.
    const int ports = m_lastPort >= m_firstPort ? m_lastPort - m_firstPort + 2 : 1;
    // For the range 5000 to 5002 there are 4 attempts; starting at 5000 they use 5000, 5001, 5002
    // and 5000 again.
    for (int attempt = 0; attempt < ports; ++attempt) {
        if (m_handle < 0 && !Open(m_currentPort)) return k_failed;
        int error = 0;
        if (SetNonBlocking(m_handle) && ::connect(m_handle, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
            error = errno;
            if (error == EINPROGRESS || error == EINTR) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
                // Stays 0 when the time runs out or cancel is set; both are then reported as
                // ETIMEDOUT and end in k_failed.
                int ready = 0;
                while (ready == 0 && !cancel && std::chrono::steady_clock::now() < deadline) ready = WaitFor(m_handle, POLLOUT, k_waitSliceMs);
                socklen_t length = sizeof error;
                // Becoming writable only says that the connect has finished. SO_ERROR holds its
                // outcome and overwrites EINPROGRESS, with 0 for success.
                if (ready <= 0)
                    error = ETIMEDOUT;
                else if (::getsockopt(m_handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                    error = errno;
            }
        }
        if (error == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Ownership of the handle moves to the connection. Clearing m_handle keeps it from
            // being closed twice and makes a later Connect open a new one.
            m_own = std::make_shared<TCPConnection>(m_handle);
            m_handle = -1;
            m_bound = true;
            return 0;
        }
        std::printf("connecting TCP socket failed with: %d\n", error);
        if (error == EACCES || error == EPERM) return k_accessDenied;
        // Only errors tied to the local address or the handle are worth another port; a refusal or
        // time-out by the peer would be the same from any of them.
        if (error != EADDRINUSE && error != EADDRNOTAVAIL && error != ENOTSOCK) {
            // A fresh handle for the next attempt: a failed connect leaves this one unusable.
            Open(m_currentPort);
            return k_failed;
        }
        const uint16_t next = m_currentPort < m_lastPort ? uint16_t(m_currentPort + 1) : m_firstPort;
        if (m_handle >= 0 && ::close(m_handle) != 0)
            std::printf("closing TCP socket for re-assignment failed with: %d\n", errno);
        m_handle = -1;
        m_currentPort = next;
    }
    return k_failed;
}

// A result of 0 leaves the connection in m_clients, so the caller has to call CloseClient itself;
// only the error path does it here.
long TCPSocket::Receive(const TCPConnectionPtr& connection, void* buffer, size_t size) {
    const ssize_t result = ::recv(connection->GetHandle(), buffer, size, MSG_DONTWAIT);
    if (result >= 0) return result;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return k_wouldBlock;
    std::printf("Error at TCPSocket's recvfrom(): %ld\n", long(errno));
    CloseClient(connection, false);
    return -1;
}

// A false return may come after part of the data has gone out. If 6 of 10 bytes are accepted, the
// next pass sends the remaining 4 from data + 6.
bool TCPSocket::SendAll(const TCPConnectionPtr& connection, const uint8_t* data, size_t length,
                        const std::atomic<bool>& cancel) {
    size_t sent = 0;
    while (sent < length) {
        if (cancel || connection->IsClosed()) return false;
        // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE for the process.
        const ssize_t result = ::send(connection->GetHandle(), data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result > 0) {
            sent += size_t(result);
        } else if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A short wait for room in the send queue, after which cancel and the closed flag are
            // read again.
            WaitFor(connection->GetHandle(), POLLOUT, 10);
        } else if (result < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

// The shutdowns run before the lock is taken. For a connection that is not in m_clients, such as
// m_own, the erase removes nothing.
void TCPSocket::CloseClient(const TCPConnectionPtr& connection, bool shutdownFirst) {
    if (shutdownFirst) connection->Shutdown(true);
    connection->Shutdown();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), connection), m_clients.end());
}

std::vector<TCPConnectionPtr> TCPSocket::GetClients() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clients;
}

TCPConnectionPtr TCPSocket::GetOwn() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_own;
}

uint16_t TCPSocket::GetPort() const {
    // The copy keeps the handle open through getsockname even if Close drops m_own meanwhile.
    const TCPConnectionPtr own = GetOwn();
    if (!own) return Socket::GetPort();
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(own->GetHandle(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

// Workers that still hold a connection see IsClosed and failing calls, and release the handle when
// they finish.
void TCPSocket::Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_own) m_own->Shutdown();
    m_own.reset();
    for (const TCPConnectionPtr& client : m_clients) client->Shutdown();
    m_clients.clear();
}

}  // namespace Network
