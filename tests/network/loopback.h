#pragma once
// Loopback helpers of the transport tests: free ports, plain sockets playing a peer, waits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

namespace LoopbackTest {

constexpr uint32_t k_loopback = 0x7F000001u;

// A port the system just gave out and took back; the test binds it next.
inline uint16_t FreePort(int type) {
    const int s = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(k_loopback);
    socklen_t length = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(s);
    return ntohs(a.sin_port);
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Polls `done` every 5 ms for at most `seconds`.
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 5.0) {
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (Seconds(start) > seconds) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A socket of `type` bound to the address and port (address reuse on), -1 when it cannot be.
inline int BoundSocket(int type, uint32_t address, uint16_t port) {
    const int s = ::socket(AF_INET, type, 0);
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// A blocking TCP socket connected to the loopback port, -1 when refused.
inline int ConnectRaw(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(k_loopback);
    a.sin_port = htons(port);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

}  // namespace LoopbackTest
