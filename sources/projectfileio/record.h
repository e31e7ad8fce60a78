#pragma once
// One block record of a container: a 20-byte header, the payload, an end marker; and the
// framing of a project record's payload (LZ4 block data or raw bytes behind a prefix).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzstatus.h"

namespace ProjectIO {

constexpr uint32_t k_blockStartMarker = 0x75677666;
constexpr uint32_t k_blockEndMarker = 0x46687869;
constexpr int32_t k_maxRecordDataSize = int32_t(1) << 30;
constexpr int32_t k_recordFlagsProject = 0;
constexpr int32_t k_recordFlagsRawMask = 2;
// Marker bytes around the payload: start marker, four int32 fields, end marker.
constexpr uint64_t k_recordOverhead = 24;
// The payload prefix: compressed length (-1 for raw) and uncompressed length.
constexpr uint64_t k_payloadPrefixSize = 8;

struct BlockRecordHeader {
    int32_t dataSize = 0;
    int32_t timepoint = 0;
    int32_t pyramidPath = 0;
    int32_t flags = 0;
    // The payload once ReadBlockData succeeded.
    std::shared_ptr<unsigned char> data;

    // Reads the header at the file position; false (logged) on a missing start marker or
    // a dataSize outside 1 to 2^30.
    bool Read(const KZ::FileHandle& file);
    // The same, with the reason for the caller to report instead of a log line.
    KZ::Status ReadHeader(const KZ::FileHandle& file);
    // Reads dataSize payload bytes and the end marker; false without a message when the
    // file is too short or the end marker is wrong. Nothing is allocated for a payload
    // the rest of the file cannot hold.
    bool ReadBlockData(const KZ::FileHandle& file);
    // Reads the payload's prefix into `prefix` and checks the end marker behind the payload,
    // without reading the rest; false as ReadBlockData.
    bool ReadBlockFrame(const KZ::FileHandle& file, unsigned char (&prefix)[8]);
};

// Writes one record at the file position and flushes. True only when every part was written.
bool WriteBlockRecord(const KZ::FileHandle& file, const BlockRecordHeader& header, const void* payload);

// Bytes a payload buffer needs for a block of `u` bytes: prefix plus the larger of u and
// LZ4's bound. 0 when u cannot be stored in one record.
uint64_t PayloadCapacity(uint64_t u);
// Encodes `u` raw bytes into `payload` (PayloadCapacity(u) bytes): (c, u, LZ4 data) when LZ4
// shrinks them, else (-1, u, raw bytes). Answers the payload length, 0 when u is too large.
uint64_t EncodeBlockPayload(const void* raw, uint64_t u, unsigned char* payload);

// Checks a payload's prefix against its length and the block's byte size.
enum class PayloadCheck { Ok, TooShort, BadLength, WrongBlockSize };
PayloadCheck CheckBlockPayload(const unsigned char* payload, uint64_t dataSize, uint64_t expectedSize);
// Decodes a checked payload into `out` (expectedSize bytes) with LZ4's safe decoder; false
// when the data do not decode to exactly that many bytes.
bool DecodeBlockPayload(const unsigned char* payload, uint64_t dataSize, unsigned char* out, uint64_t expectedSize);
// The voxels of a checked payload held in `payload`: a raw payload's own bytes (sharing its
// buffer, no copy), or a new buffer it decodes into, in parts on several threads when it is
// large (a block joined from pieces, lz4split.h). Null (logged) when it does not decode to
// exactly expectedSize bytes or no buffer can be had.
std::shared_ptr<unsigned char> DecodeBlockVoxels(const std::shared_ptr<unsigned char>& payload, uint64_t dataSize,
                                                 uint64_t expectedSize);

}  // namespace ProjectIO
