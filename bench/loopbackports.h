#pragma once
// Free loopback ports for the room benchmarks' servers, so that runs side by side never collide.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace BenchPorts {

constexpr uint32_t k_loopback = 0x7F000001u;

// A port of `type` (SOCK_STREAM, SOCK_DGRAM) free now: `port` itself, or any when 0; 0 when taken.
inline uint16_t FreePort(int type, uint16_t port = 0) {
    const int s = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(k_loopback);
    a.sin_port = htons(port);
    socklen_t length = sizeof a;
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(s);
    return bound ? ntohs(a.sin_port) : 0;
}

// The first of `count` consecutive free TCP ports, or 0.
inline uint16_t FreeRange(int count) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const uint16_t first = FreePort(SOCK_STREAM);
        bool free = first != 0 && first <= 65535 - count;
        for (int i = 1; i < count && free; ++i) free = FreePort(SOCK_STREAM, uint16_t(first + i)) != 0;
        if (free) return first;
    }
    return 0;
}

}  // namespace BenchPorts
