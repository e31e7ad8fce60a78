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
    // Shares bytes already in place (the pointer may point into a larger block it keeps alive).
    Packet(std::shared_ptr<uint8_t[]> bytes, uint16_t length) : m_data(std::move(bytes)), m_length(length) {}

    const uint8_t* GetData() const { return m_data.get(); }
    uint16_t GetLength() const { return m_length; }
    // An outgoing packet may end in bytes it shares with other packets (a relay sends the
    // same body to many peers under each one's own header): they follow GetData's bytes on
    // the wire. Received packets never have one.
    void SetTail(std::shared_ptr<const uint8_t[]> tail, uint16_t length) {
        m_tail = std::move(tail);
        m_tailLength = m_tail ? length : 0;
    }
    const uint8_t* GetTail() const { return m_tail.get(); }
    uint16_t GetTailLength() const { return m_tailLength; }
    size_t GetTotalLength() const { return size_t(m_length) + m_tailLength; }
    // The same packet with its tail copied behind its own bytes.
    Packet Joined() const;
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
    std::shared_ptr<const uint8_t[]> m_tail;
    uint32_t m_address = 0;
    uint16_t m_length = 0;
    uint16_t m_tailLength = 0;
    uint16_t m_port = 0;
    bool m_broadcast = false;
};

}  // namespace Network
