#include "network/packet.h"

#include <cstring>

namespace Network {

Packet::Packet(const void* data, uint16_t length) : m_data(new uint8_t[length]), m_length(length) {
    if (length) std::memcpy(m_data.get(), data, length);
}

}  // namespace Network
