/*
 * Moves datagrams in batches between caller memory and one IPv4 socket, using a single system call
 * for many messages where it can. Addresses and ports are in host order at the interface and are
 * converted here. Receives never block in the call itself: they poll with a time-out, so a loop
 * can look at its stop flag between calls. Close only raises m_closed and shuts the socket, and
 * the other methods test that flag, since shutting down does not reliably end a wait.
 */
#include "network/udpsocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace Network {

UDPSocket::UDPSocket(uint16_t port) {
    m_handle = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (m_handle < 0) {
        std::printf("Error at socket(): %ld\n", long(errno));
        return;
    }
    // The system caps the request at its own limit; one allowed to pass it (a service's
    // account) may force it. A smaller queue still works, it only drops more under bursts.
    int bytes = k_receiveQueueBytes;
    ::setsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    // Linux reports twice the size it granted, to count its bookkeeping. A request capped at
    // 200000 bytes reads back as 400000, which is below 4194304, so the forced variant is tried.
    if (GetReceiveQueueBytes() < k_receiveQueueBytes)
        ::setsockopt(m_handle, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes);
    if (port != 0) Bind(port);
}

// Returns 0 when there is no socket or the system cannot answer.
int UDPSocket::GetReceiveQueueBytes() const {
    int bytes = 0;
    socklen_t length = sizeof bytes;
    if (m_handle < 0 || ::getsockopt(m_handle, SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0) return 0;
    return bytes;
}

// The buffer must hold count * slotSize bytes and received must have count entries. Entries past
// the returned number are left untouched.
long UDPSocket::ReceiveBatch(uint8_t* buffer, size_t slotSize, size_t count, Received* received, int timeoutMs,
                             bool waitFirst) {
    if (m_handle < 0 || m_closed || count == 0) return -1;
    // The arrays below have k_maxBatch entries, so a larger count is cut to 64 rather than
    // refused.
    count = std::min(count, k_maxBatch);
    sockaddr_in senders[k_maxBatch];
    iovec pieces[k_maxBatch];
    mmsghdr messages[k_maxBatch];
    for (size_t i = 0; i < count; ++i) {
        pieces[i].iov_base = buffer + i * slotSize;
        pieces[i].iov_len = slotSize;
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_name = &senders[i];
        messages[i].msg_hdr.msg_namelen = sizeof senders[i];
        messages[i].msg_hdr.msg_iov = &pieces[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    // MSG_TRUNC answers each datagram's real length, so an oversized one can be refused.
    auto take = [&] { return ::recvmmsg(m_handle, messages, unsigned(count), MSG_TRUNC | MSG_DONTWAIT, nullptr); };
    // With waitFirst the first look is skipped, which saves a system call that would most likely
    // find nothing.
    int result = waitFirst ? -1 : take();
    if (waitFirst || (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
        const int ready = WaitFor(m_handle, POLLIN, timeoutMs);
        if (ready == 0) return k_timedOut;
        // The socket may have been closed during the wait; that is reported as a failure, not as
        // data or a time-out.
        if (m_closed) return -1;
        result = ready < 0 ? -1 : take();
    }
    if (m_closed) return -1;
    if (result < 0) {
        // A poll can announce a datagram that is gone by the time it is read, for example dropped
        // for a bad checksum, so an empty queue here counts as a time-out.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return k_timedOut;
        std::printf("Error at recvfrom(): %ld\n", long(errno));
        return -1;
    }
    for (int i = 0; i < result; ++i) {
        // This can exceed slotSize: a 40000-byte datagram in a 32768-byte slot gives 40000 with
        // only 32768 bytes stored. The caller must compare before using the bytes.
        received[i].length = messages[i].msg_len;
        received[i].address = ntohl(senders[i].sin_addr.s_addr);
        received[i].port = ntohs(senders[i].sin_port);
    }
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

// Returns how many datagrams went out, not which ones. The packets must stay alive and unchanged
// during the call, because the messages point into their memory.
size_t UDPSocket::SendBatch(const Packet* packets, size_t count) {
    if (m_handle < 0 || m_closed || count == 0) return 0;
    count = std::min(count, k_maxBatch);
    sockaddr_in destinations[k_maxBatch];
    iovec pieces[k_maxBatch][2];
    mmsghdr messages[k_maxBatch];
    for (size_t i = 0; i < count; ++i) {
        destinations[i] = sockaddr_in{};
        destinations[i].sin_family = AF_INET;
        destinations[i].sin_addr.s_addr = htonl(packets[i].GetAddress());
        destinations[i].sin_port = htons(packets[i].GetPort());
        // The system's structure takes a non-const pointer, but sending only reads through it.
        // Data and tail are gathered into one datagram without copying them together first.
        pieces[i][0].iov_base = const_cast<uint8_t*>(packets[i].GetData());
        pieces[i][0].iov_len = packets[i].GetLength();
        pieces[i][1].iov_base = const_cast<uint8_t*>(packets[i].GetTail());
        pieces[i][1].iov_len = packets[i].GetTailLength();
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_name = &destinations[i];
        messages[i].msg_hdr.msg_namelen = sizeof destinations[i];
        messages[i].msg_hdr.msg_iov = pieces[i];
        messages[i].msg_hdr.msg_iovlen = packets[i].GetTailLength() ? 2 : 1;
    }
    size_t done = 0, sent = 0;
    while (done < count && !m_closed) {
        // The call stops at the first refused datagram and returns the number before it. With 5
        // datagrams and the third refused, it returns 2, then fails and that one is skipped, then
        // returns 2 again: done is 5 and sent is 4.
        const int result = ::sendmmsg(m_handle, messages + done, unsigned(count - done), MSG_NOSIGNAL);
        if (result < 0) {
            if (errno == EINTR) continue;
            // Only the first datagram of the call failed: it is skipped, the rest go on.
            std::printf("Error at sendto(): %ld\n", long(errno));
            ++done;
            continue;
        }
        done += size_t(result);
        sent += size_t(result);
    }
    // A send gives an unbound socket its local port.
    if (sent) m_bound = true;
    return sent;
}

// Linux refuses a send to a broadcast address with EACCES unless this option is on. It applies to
// the whole socket until it is switched off again.
bool UDPSocket::SetBroadcast(bool on) {
    const int value = on ? 1 : 0;
    if (m_handle < 0 || ::setsockopt(m_handle, SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) {
        std::printf("setsockopt failed with error: %d\n", errno);
        return false;
    }
    return true;
}

void UDPSocket::Close() {
    // The exchange makes repeated calls harmless. The handle is not closed here, so its number
    // stays valid for a receive or send still running in another thread.
    if (m_closed.exchange(true) || m_handle < 0) return;
    // Unconnected datagram sockets answer ENOTCONN here on Linux; the closed flag and the
    // receive time-out end the waits all the same.
    ::shutdown(m_handle, SHUT_RDWR);
}

}  // namespace Network
