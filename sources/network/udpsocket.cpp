#include "network/udpsocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>

namespace Network {

UDPSocket::UDPSocket(uint16_t port) {
    m_handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_handle < 0) {
        std::printf("Error at socket(): %ld\n", long(errno));
        return;
    }
    if (port != 0) Bind(port);
}

long UDPSocket::Receive(void* buffer, size_t size, uint32_t& address, uint16_t& port, int timeoutMs) {
    if (m_handle < 0 || m_closed) return -1;
    const int ready = WaitFor(m_handle, POLLIN, timeoutMs);
    if (ready == 0) return k_timedOut;
    if (m_closed) return -1;
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    // MSG_TRUNC answers the datagram's real length, so an oversized one can be refused.
    const ssize_t result = ready < 0 ? -1
                                     : ::recvfrom(m_handle, buffer, size, MSG_TRUNC | MSG_DONTWAIT,
                                                  reinterpret_cast<sockaddr*>(&sender), &length);
    if (result < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return k_timedOut;
        std::printf("Error at recvfrom(): %ld\n", long(errno));
        return -1;
    }
    address = ntohl(sender.sin_addr.s_addr);
    port = ntohs(sender.sin_port);
    return result;
}

long UDPSocket::Send(const void* data, size_t length, uint32_t address, uint16_t port) {
    if (m_handle < 0 || m_closed) return -1;
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_addr.s_addr = htonl(address);
    destination.sin_port = htons(port);
    const ssize_t result =
        ::sendto(m_handle, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&destination), sizeof destination);
    if (result < 0) std::printf("Error at sendto(): %ld\n", long(errno));
    // A send gives an unbound socket its local port.
    m_bound = true;
    return result;
}

bool UDPSocket::SetBroadcast(bool on) {
    const int value = on ? 1 : 0;
    if (m_handle < 0 || ::setsockopt(m_handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) {
        std::printf("setsockopt failed with error: %d\n", errno);
        return false;
    }
    return true;
}

void UDPSocket::Close() {
    if (m_closed.exchange(true) || m_handle < 0) return;
    // Unconnected datagram sockets answer ENOTCONN here on Linux; the closed flag and the
    // receive time-out end the waits all the same.
    ::shutdown(m_handle, SHUT_RDWR);
}

}  // namespace Network
