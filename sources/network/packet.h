#pragma once
// One received or outgoing datagram or stream chunk with its peer. Copies share the bytes.
#include <cstdint>
#include <memory>

namespace Network {

class Packet {
public:
    Packet() = default;
    // Copies `length` bytes; callers cut longer counts to their low 16 bits.
    Packet(const void* data, uint16_t length);

    const uint8_t* GetData() const { return m_data.get(); }
    uint16_t GetLength() const { return m_length; }
    // IPv4 in host order, the first dotted number in the most significant byte.
    uint32_t GetAddress() const { return m_address; }
    uint16_t GetPort() const { return m_port; }
    bool IsBroadcast() const { return m_broadcast; }
    bool IsEmpty() const { return !m_data; }
    void SetAddress(uint16_t port, uint32_t address) {
        m_port = port;
        m_address = address;
    }
    void SetBroadcast() { m_broadcast = true; }

private:
    std::shared_ptr<uint8_t[]> m_data;
    uint32_t m_address = 0;
    uint16_t m_length = 0;
    uint16_t m_port = 0;
    bool m_broadcast = false;
};

}  // namespace Network
