/*
 * Copies bytes into a new packet and flattens a packet with a shared tail into one run of bytes.
 */
#include "network/packet.h"

#include <algorithm>
#include <cstring>

namespace Network {

Packet::Packet(const void* data, uint16_t length) : m_data(new uint8_t[length]), m_length(length) {
    if (length) std::memcpy(m_data.get(), data, length);
}

Packet Packet::Joined() const {
    if (!m_tail) return *this;
    Packet joined;
    // The length field has 16 bits, so a larger sum is cut: 60000 + 10000 gives 65535.
    joined.m_length = static_cast<uint16_t>(std::min<size_t>(GetTotalLength(), 0xFFFF));
    joined.m_data.reset(new uint8_t[joined.m_length]);
    if (m_length) std::memcpy(joined.m_data.get(), m_data.get(), m_length);
    std::memcpy(joined.m_data.get() + m_length, m_tail.get(), joined.m_length - m_length);
    joined.m_address = m_address;
    joined.m_port = m_port;
    joined.m_broadcast = m_broadcast;
    return joined;
}

}  // namespace Network
