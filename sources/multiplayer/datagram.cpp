/*
 * Turns datagram headers into bytes and back, and tracks which sequence numbers arrived from a
 * peer. An outgoing datagram starts in ConstructPacketBody, which writes the id and header and
 * leaves the handle where the payload begins; an incoming one goes through Parse, which reads the
 * same fields at fixed offsets. The field order in KZ::Write and the offsets in Parse must
 * therefore change together.
 */
#include "multiplayer/datagram.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "kzframework/kzfilesystem/kzserialisation.h"

const char* qv_protocol_id = "qv01";
const uint32_t s_maxPacketSize = Datagram::k_size;

namespace {

bool SameId(const uint8_t* bytes) {
    return qv_protocol_id && std::strlen(qv_protocol_id) == 4 && std::memcmp(bytes, qv_protocol_id, 4) == 0;
}

template <typename T>
T Load(const uint8_t* p) {
    T value;
    // Header fields sit at unaligned offsets, time at byte 18 for instance, so they are copied
    // out.
    std::memcpy(&value, p, sizeof value);
    return value;
}

}  // namespace

namespace Datagram {

bool Parse(const uint8_t* data, size_t size, UDPPacketHeader& h) {
    if (!data || size < k_prefixSize || !SameId(data)) return false;
    const uint8_t* p = data + k_idSize;
    h.sequence = Load<uint32_t>(p);
    h.ack = Load<uint32_t>(p + 4);
    h.ackBitfield = Load<uint32_t>(p + 8);
    h.type = p[12];
    h.retries = p[13];
    h.time = Load<uint64_t>(p + 14);
    h.clientSlots = Load<uint32_t>(p + 22);
    h.groupID = Load<uint16_t>(p + 26);
    h.groupSize = Load<uint16_t>(p + 28);
    if (h.groupSize == 0) return h.type == DiscoveryReplyPacket && h.groupID == 0;
    return h.groupSize <= k_maxGroupSize && h.groupID < h.groupSize;
}

void AckWindow::Receive(uint32_t sequence) {
    if (sequence > m_remote) m_remote = sequence;
    m_received.push_back(sequence);
    if (m_received.size() > k_length) m_received.erase(m_received.begin(), m_received.end() - k_length);
}

void AckWindow::Forget() {
    if (!m_received.empty()) m_received.pop_back();
}

void AckWindow::Clear() {
    m_received.clear();
    m_remote = 0;
}

uint32_t AckWindow::GetAckBitfield() const {
    uint32_t bits = 0;
    for (uint32_t r : m_received) {
        // The subtraction wraps: the highest sequence itself gives UINT32_MAX and sets no bit.
        // With m_remote 10, sequence 9 gives d 0 and bit 0, sequence 7 gives d 2 and bit 2.
        const uint32_t d = m_remote - r - 1;
        if (d <= 31) bits |= 1u << d;
    }
    return bits;
}

bool AckWindow::Acknowledges(const UDPPacketHeader& header, uint32_t sequence) {
    if (sequence == header.ack) return true;
    // The mirror of GetAckBitfield: with ack 10 and sequence 7, j is 3 and bit 2 is tested. A
    // sequence just above ack wraps to a huge j and is refused.
    const uint32_t j = header.ack - sequence;
    return j >= 1 && j <= 32 && (header.ackBitfield >> (j - 1)) & 1u;
}

}  // namespace Datagram

KZ::FileHandle ConstructPacketBody(std::vector<uint8_t>& buffer, UDPPacketHeader header) {
    return ConstructPacketBody(buffer.data(), buffer.size(), header);
}

KZ::FileHandle ConstructPacketBody(void* data, size_t size, UDPPacketHeader header) {
    KZ::FileHandle handle(std::make_shared<KZ::MemoryFileNoCopy>(data, size), "");
    header.time = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    char id[Datagram::k_idSize] = {};
    if (qv_protocol_id) std::memcpy(id, qv_protocol_id, std::min(sizeof id, std::strlen(qv_protocol_id)));
    handle.Write(id, sizeof id);
    KZ::Write(handle, header);
    return handle;
}

bool CheckProtocolId(const KZ::FileHandle& handle) {
    uint8_t id[4];
    return handle.Remaining() >= 4 && handle.Read(id, 4) && SameId(id);
}

namespace KZ {

bool Write(const FileHandle& f, const UDPPacketHeader& h) {
    // Written field by field, so the struct's padding stays off the wire and the header takes 30
    // bytes.
    return Write(f, h.sequence) && Write(f, h.ack) && Write(f, h.ackBitfield) && Write(f, h.type) && Write(f, h.retries) &&
           Write(f, h.time) && Write(f, h.clientSlots) && Write(f, h.groupID) && Write(f, h.groupSize);
}

bool Read(const FileHandle& f, UDPPacketHeader& h) {
    return Read(f, h.sequence) && Read(f, h.ack) && Read(f, h.ackBitfield) && Read(f, h.type) && Read(f, h.retries) &&
           Read(f, h.time) && Read(f, h.clientSlots) && Read(f, h.groupID) && Read(f, h.groupSize);
}

}  // namespace KZ
