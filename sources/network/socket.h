#pragma once
// IPv4 sockets over the POSIX interface. A socket's handle lives as long as the object, so a
// worker thread never meets a handle number that was closed and given to another file;
// `Close` shuts the socket down, which ends every wait on it at once.
#include <atomic>
#include <cstdint>

namespace Network {

class Socket {
public:
    Socket() = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    virtual ~Socket();
    virtual void Close() = 0;
    // The local port in host order, 0 when unknown.
    virtual uint16_t GetPort() const;
    virtual bool IsBound() const { return m_bound; }
    bool IsValid() const { return m_handle >= 0; }

protected:
    // Binds to `port` on every local interface; prints the failure.
    bool Bind(uint16_t port);

    int m_handle = -1;
    std::atomic<bool> m_bound{false};
};

// Waits at most `timeoutMs` for `events` (poll flags) on `handle`: 1 ready, 0 time-out,
// -1 failure.
int WaitFor(int handle, short events, int timeoutMs);

}  // namespace Network
