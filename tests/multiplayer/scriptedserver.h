#pragma once
// A room server played by plain loopback sockets: it hears the client's datagrams and sends
// the discovery replies, world states and relayed records a test scripts, and listens on the
// TCP port of one slot. Datagrams are built here byte by byte, apart from the client's code.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "network/loopback.h"
#include "network/networksettings.h"

namespace ScriptedServer {

using Bytes = std::vector<uint8_t>;

template <typename T>
void Put(Bytes& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}
inline void PutString(Bytes& out, const std::string& text) {
    Put(out, int32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
inline void PutBytes(Bytes& out, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}
template <typename T>
T Get(const Bytes& in, size_t at) {
    T value{};
    std::memcpy(&value, in.data() + at, sizeof(T));
    return value;
}

struct Header {
    uint32_t sequence = 0, ack = 0, ackBits = 0;
    uint8_t type = 100, retries = 0;
    uint32_t slots = 0;
    uint16_t groupID = 0, groupSize = 1;
};

// "qv01", the 30-byte header, then `payload`.
inline Bytes MakeDatagram(const Header& h, const Bytes& payload = {}) {
    Bytes out = {'q', 'v', '0', '1'};
    Put(out, h.sequence);
    Put(out, h.ack);
    Put(out, h.ackBits);
    Put(out, h.type);
    Put(out, h.retries);
    Put(out, uint64_t(0));
    Put(out, h.slots);
    Put(out, h.groupID);
    Put(out, h.groupSize);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

using LoopbackTest::BoundSocket;

inline uint16_t PortOf(int s) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

class Peer {
public:
    // `address`: the loopback address the peer's UDP socket binds (127.0.0.1 unless a test
    // needs a second server).
    explicit Peer(uint32_t address = LoopbackTest::k_loopback, int slot = 1) : m_address(address) {
        m_udp = BoundSocket(SOCK_DGRAM, address, 0);
        m_tcpListen = BoundSocket(SOCK_STREAM, address, 0);
        ::listen(m_tcpListen, 4);
        m_tcpBase = static_cast<uint16_t>(PortOf(m_tcpListen) - slot);
    }
    ~Peer() {
        for (int s : {m_udp, m_tcpListen, m_tcp})
            if (s >= 0) ::close(s);
    }
    uint16_t GetUDPPort() const { return PortOf(m_udp); }
    // Client settings that reach this peer.
    Network::Settings Settings() const {
        Network::Settings s;
        s.serverUDPPort = GetUDPPort();
        s.serverTCPFirstPort = m_tcpBase;
        s.clientTCPFirstPort = LoopbackTest::FreePort(SOCK_STREAM);
        s.clientTCPLastPort = s.clientTCPFirstPort;
        s.discoveryAddress = m_address;
        s.connectTimeoutMs = 1000;
        return s;
    }
    // The next datagram within `ms`; remembers the sender as the client.
    bool Receive(Bytes& out, int ms = 2000) {
        pollfd p{m_udp, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        out.resize(65536);
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const long n = ::recvfrom(m_udp, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) return false;
        out.resize(size_t(n));
        m_clientPort = ntohs(from.sin_port);
        return true;
    }
    // Every datagram that arrives within `ms`.
    std::vector<Bytes> ReceiveAll(int ms = 200) {
        std::vector<Bytes> all;
        Bytes d;
        while (Receive(d, ms)) all.push_back(d);
        return all;
    }
    void Send(const Bytes& datagram) const { SendFrom(m_udp, datagram); }
    // From another socket of the same address: another port than the server's.
    void SendFromOtherPort(const Bytes& datagram) const {
        const int s = BoundSocket(SOCK_DGRAM, m_address, 0);
        SendFrom(s, datagram);
        ::close(s);
    }
    uint16_t GetClientPort() const { return m_clientPort; }
    void SetClientPort(uint16_t port) { m_clientPort = port; }
    // The client's TCP link, once it connected.
    int AcceptTCP(int ms = 2000) {
        pollfd p{m_tcpListen, POLLIN, 0};
        if (m_tcp < 0 && ::poll(&p, 1, ms) > 0) m_tcp = ::accept(m_tcpListen, nullptr, nullptr);
        return m_tcp;
    }
    // Whole TCP bytes within `ms`, at least `count` of them.
    Bytes ReadTCP(size_t count, int ms = 3000) {
        Bytes out;
        const auto start = std::chrono::steady_clock::now();
        while (out.size() < count && LoopbackTest::Seconds(start) * 1000 < ms && AcceptTCP(ms) >= 0) {
            pollfd p{m_tcp, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            uint8_t chunk[65536];
            const long n = ::recv(m_tcp, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            out.insert(out.end(), chunk, chunk + n);
        }
        return out;
    }

private:
    void SendFrom(int s, const Bytes& datagram) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(LoopbackTest::k_loopback);
        to.sin_port = htons(m_clientPort);
        ::sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    uint32_t m_address;
    int m_udp = -1;
    int m_tcpListen = -1;
    int m_tcp = -1;
    uint16_t m_tcpBase = 0;
    uint16_t m_clientPort = 0;
};

}  // namespace ScriptedServer
