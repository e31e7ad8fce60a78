/*
 * Holds what the IPv4 sockets share: closing the handle, finding the local port, binding and
 * waiting with poll.
 */
#include "network/socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Network {

Socket::~Socket() {
    if (m_handle >= 0) ::close(m_handle);
}

uint16_t Socket::GetPort() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Asks the system, so a port it chose after a bind to 0 is reported too.
    if (m_handle < 0 || getsockname(m_handle, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

bool Socket::Bind(uint16_t port) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (::bind(m_handle, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::printf("bind failed with error: %d\n", errno);
        return false;
    }
    m_bound = true;
    return true;
}

int WaitFor(int handle, short events, int timeoutMs) {
    pollfd entry{handle, events, 0};
    const int result = ::poll(&entry, 1, timeoutMs);
    // A signal that interrupts poll looks like a time-out, so 0 can come before the time is over.
    if (result < 0) return errno == EINTR ? 0 : -1;
    // Errors and hang-ups also count as ready, as poll reports them unasked.
    return result > 0 ? 1 : 0;
}

}  // namespace Network
