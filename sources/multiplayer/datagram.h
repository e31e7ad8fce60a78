#pragma once
// The layout of multiplayer datagrams: four protocol-id characters, the 30-byte header, then
// the payload of the packet type, at most 1400 bytes in all. Peers are outside input: a
// datagram is parsed only after its length, its protocol id and its fragment fields check.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kzframework/kzfilesystem/kzfilehandle.h"

// Four characters; the host may point it at another id. Datagrams whose first four bytes
// differ are dropped.
extern const char* qv_protocol_id;
// The largest datagram in bytes (Datagram::k_size), as the host reads it.
extern const uint32_t s_maxPacketSize;

enum PacketType : uint8_t {
    KeepAlivePacket = 100,
    DiscoveryRequestPacket = 101,
    DiscoveryReplyPacket = 102,
    WorldStatePacket = 103,
    UpdatePacket = 104,
};

struct UDPPacketHeader {
    uint32_t sequence = 0;
    uint32_t ack = 0;
    uint32_t ackBitfield = 0;
    uint8_t type = 0;
    uint8_t retries = 0;
    uint64_t time = 0;
    uint32_t clientSlots = 0;
    uint16_t groupID = 0;
    uint16_t groupSize = 1;
};

// The uint64 in front of every TCP message, counting its own 8 bytes.
struct TCPPacketHeader {
    uint64_t dataSize = 0;
};

namespace Datagram {

constexpr size_t k_size = 1400;
constexpr size_t k_idSize = 4;
constexpr size_t k_headerSize = 30;
constexpr size_t k_prefixSize = k_idSize + k_headerSize;
constexpr size_t k_maxPayload = k_size - k_prefixSize;
// Offsets inside a datagram.
constexpr size_t k_sequenceOffset = 4;
constexpr size_t k_ackOffset = 8;
constexpr size_t k_ackBitfieldOffset = 12;
constexpr size_t k_retriesOffset = 17;
constexpr size_t k_groupSizeOffset = 32;
// The most fragments one payload may have: an 8 MiB world state in 1358-byte pieces fits.
constexpr uint16_t k_maxGroupSize = 6400;

// The header of a received datagram, or false when it is shorter than the prefix, carries
// another protocol id, or names a fragment outside its group (a discovery reply alone has
// group size 0).
bool Parse(const uint8_t* data, size_t size, UDPPacketHeader& header);

// Sequence numbers received from one peer and the acknowledgement they give: the highest
// sequence and a bit for each of the 32 before it that also arrived.
class AckWindow {
public:
    static constexpr size_t k_length = 33;
    void Receive(uint32_t sequence);
    // Takes back the newest entry, so that a datagram is not acknowledged.
    void Forget();
    void Clear();
    uint32_t GetRemoteSequence() const { return m_remote; }
    void SetRemoteSequence(uint32_t sequence) { m_remote = sequence; }
    uint32_t GetAckBitfield() const;
    // Whether a header's acknowledgement covers `sequence`.
    static bool Acknowledges(const UDPPacketHeader& header, uint32_t sequence);

private:
    uint32_t m_remote = 0;
    std::vector<uint32_t> m_received;
};

}  // namespace Datagram

// A fixed view over the whole build buffer, positioned after the protocol id and `header`,
// whose time becomes the current wall-clock second. Writes past the buffer fail.
KZ::FileHandle ConstructPacketBody(std::vector<uint8_t>& buffer, UDPPacketHeader header);
// The same over `size` bytes at `data`, which outlive the handle.
KZ::FileHandle ConstructPacketBody(void* data, size_t size, UDPPacketHeader header);
// Reads 4 bytes and compares them with the protocol id.
bool CheckProtocolId(const KZ::FileHandle& handle);

namespace KZ {
bool Write(const FileHandle& file, const UDPPacketHeader& header);
bool Read(const FileHandle& file, UDPPacketHeader& header);
}  // namespace KZ
