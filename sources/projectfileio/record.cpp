/*
 * Reads and writes block records and converts their payloads between raw bytes and LZ4 data. On
 * the way out, EncodeBlockPayload fills a buffer sized by PayloadCapacity and WriteBlockRecord
 * frames it. On the way in, ReadHeader leaves the file at the payload, ReadBlockData or
 * ReadBlockFrame continues from exactly there, and CheckBlockPayload vets the prefix before
 * anything is decoded. Sizes taken from the file are checked before buffers are allocated for
 * them.
 */
#include "projectfileio/record.h"

#include <lz4.h>
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kzframework/kzassert.h"
#include "projectfileio/lz4split.h"

namespace ProjectIO {

namespace {

// memcpy works at any address, aligned or not, and keeps the machine's own byte order.
void PutInt(unsigned char* at, int32_t value) { std::memcpy(at, &value, 4); }
int32_t GetInt(const unsigned char* at) {
    int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

// A buffer for a block's bytes. Large ones lie on huge pages where the system offers them:
// filling a block of many megabytes otherwise costs a page fault every 4 KB.
std::shared_ptr<unsigned char> AllocateBlockBuffer(uint64_t bytes) {
    constexpr uint64_t k_hugePage = uint64_t(2) << 20;
    if (bytes < 2 * k_hugePage) {
        // With nothrow, a failed allocation becomes a null pointer, which the callers test for.
        return std::shared_ptr<unsigned char>(new (std::nothrow) unsigned char[size_t(bytes)],
                                              std::default_delete<unsigned char[]>());
    }
    // aligned_alloc wants a size that is a multiple of the alignment: 5 MB becomes 6 MB. Memory
    // from it must go back through free, hence the different deleter.
    const uint64_t rounded = (bytes + k_hugePage - 1) / k_hugePage * k_hugePage;
    void* memory = std::aligned_alloc(size_t(k_hugePage), size_t(rounded));
    if (!memory) return nullptr;
    (void)madvise(memory, size_t(rounded), MADV_HUGEPAGE);  // advice only: fine when refused
    return std::shared_ptr<unsigned char>(static_cast<unsigned char*>(memory), [](unsigned char* p) { std::free(p); });
}

}  // namespace

KZ::Status BlockRecordHeader::ReadHeader(const KZ::FileHandle& file) {
    const unsigned long long position = file.Tell();
    uint32_t marker = 0;
    if (!file.ReadUInt(marker) || marker != k_blockStartMarker)
        return KZ::Status::Corrupt("Attempt to read header from file at position " + std::to_string(position) +
                                   ", but BlockStart marker not found.");
    int32_t fields[4] = {0, 0, 0, 0};
    if (!file.Read(fields, sizeof(fields)))
        return KZ::Status::Corrupt("Attempt to read header from file at position " + std::to_string(position) +
                                   ", but the header was cut short.");
    // The fields are stored before the size is checked, so after a Corrupt status dataSize may
    // hold a bad value; the payload readers check it again.
    dataSize = fields[0];
    timepoint = fields[1];
    pyramidPath = fields[2];
    flags = fields[3];
    // One unsigned comparison covers both ends: 0 wraps to 0xFFFFFFFF and negative sizes stay
    // above the limit, while 1 gives 0 and 2^30 gives 0x3FFFFFFF, which both pass.
    if (static_cast<uint32_t>(dataSize) - 1u > 0x3FFFFFFFu)
        return KZ::Status::Corrupt("Attempt to read header from file at position " + std::to_string(position) +
                                   ", but bad block size " + std::to_string(dataSize) + " found.");
    return KZ::Status::Ok();
}

bool BlockRecordHeader::Read(const KZ::FileHandle& file) {
    const KZ::Status status = ReadHeader(file);
    if (status.IsOk()) return true;
    Print(LogError, "%s", status.GetMessage().c_str());
    PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    return false;
}

bool BlockRecordHeader::ReadBlockData(const KZ::FileHandle& file) {
    // Dropped first and set again only once the end marker has matched, so a failed read leaves
    // `data` null rather than holding an earlier block.
    data.reset();
    if (dataSize <= 0 || dataSize > k_maxRecordDataSize) return false;
    // The 4 extra bytes are the end marker.
    if (file.Remaining() < uint64_t(dataSize) + 4) return false;
    std::shared_ptr<unsigned char> buffer = AllocateBlockBuffer(uint64_t(dataSize));
    if (!buffer) return false;
    uint32_t marker = 0;
    if (!file.Read(buffer.get(), uint64_t(dataSize)) || !file.ReadUInt(marker) || marker != k_blockEndMarker)
        return false;
    data = std::move(buffer);
    return true;
}

bool BlockRecordHeader::ReadBlockFrame(const KZ::FileHandle& file, unsigned char (&prefix)[8]) {
    data.reset();
    if (dataSize < int32_t(sizeof(prefix)) || dataSize > k_maxRecordDataSize) return false;
    if (file.Remaining() < uint64_t(dataSize) + 4) return false;
    uint32_t marker = 0;
    if (!file.Read(prefix, sizeof(prefix))) return false;
    // Tell already stands behind the prefix, so its size is taken off again. With a payload of 100
    // bytes starting at 20, Tell is 28 and the seek goes to 28 + 100 - 8 = 120, where the end
    // marker begins.
    file.Seek(file.Tell() + uint64_t(dataSize) - sizeof(prefix));
    return file.ReadUInt(marker) && marker == k_blockEndMarker;
}

// The field order must match what ReadHeader expects. A payload of 100 bytes makes a record of 20
// + 100 + 4 = 124 bytes. After the first part that fails, no further part is written.
bool WriteBlockRecord(const KZ::FileHandle& file, const BlockRecordHeader& header, const void* payload) {
    unsigned char head[20];
    std::memcpy(head, &k_blockStartMarker, 4);
    PutInt(head + 4, header.dataSize);
    PutInt(head + 8, header.timepoint);
    PutInt(head + 12, header.pyramidPath);
    PutInt(head + 16, header.flags);
    bool ok = file.Write(head, sizeof(head));
    ok = ok && header.dataSize > 0 && file.Write(payload, uint64_t(header.dataSize));
    ok = ok && file.Write(&k_blockEndMarker, 4);
    file.Flush();
    return ok;
}

uint64_t PayloadCapacity(uint64_t u) {
    // The limit applies to prefix and block together, so the largest block is 2^30 - 8 bytes,
    // which also fits the int that LZ4 takes.
    if (u == 0 || u + k_payloadPrefixSize > uint64_t(k_maxRecordDataSize)) return 0;
    const uint64_t bound = uint64_t(LZ4_compressBound(int(u)));
    return k_payloadPrefixSize + (bound > u ? bound : u);
}

// A block of 1000 bytes that LZ4 packs into 400 gives the prefix (400, 1000) and a length of 408;
// if it packs into 1000 or more, the prefix is (-1, 1000) and the length 1008. `payload` must have
// the full PayloadCapacity, since the encoder is told it may use all of it.
uint64_t EncodeBlockPayload(const void* raw, uint64_t u, unsigned char* payload) {
    const uint64_t capacity = PayloadCapacity(u);
    if (capacity == 0) return 0;
    const int c = LZ4_compress_default(static_cast<const char*>(raw), reinterpret_cast<char*>(payload + 8), int(u),
                                       int(capacity - k_payloadPrefixSize));
    PutInt(payload + 4, int32_t(u));
    if (c > 0 && uint64_t(c) < u) {
        PutInt(payload, c);
        return k_payloadPrefixSize + uint64_t(c);
    }
    // Incompressible (or refused by the encoder): raw bytes cost nothing to read back.
    PutInt(payload, -1);
    std::memcpy(payload + 8, raw, u);
    return k_payloadPrefixSize + u;
}

// The prefix has to agree with both the record's length and the block size the caller expects. A
// raw block of 1000 bytes passes only with a dataSize of 1008. A packed body of 10 bytes may claim
// at most 10 * 255 + 64 = 2614 bytes.
PayloadCheck CheckBlockPayload(const unsigned char* payload, uint64_t dataSize, uint64_t expectedSize) {
    if (!payload || dataSize < k_payloadPrefixSize) return PayloadCheck::TooShort;
    const int32_t c = GetInt(payload);
    const int32_t u = GetInt(payload + 4);
    if (u <= 0 || uint64_t(u) != expectedSize) return PayloadCheck::WrongBlockSize;
    const uint64_t body = dataSize - k_payloadPrefixSize;
    if (c == -1) return body == uint64_t(u) ? PayloadCheck::Ok : PayloadCheck::BadLength;
    if (c <= 0 || uint64_t(c) != body) return PayloadCheck::BadLength;
    // LZ4 cannot expand a byte more than 255 times: anything claiming more is damaged, and
    // is refused before a block buffer is allocated for it.
    return uint64_t(u) <= uint64_t(c) * 255 + 64 ? PayloadCheck::Ok : PayloadCheck::BadLength;
}

bool DecodeBlockPayload(const unsigned char* payload, uint64_t dataSize, unsigned char* out, uint64_t expectedSize) {
    // The copy and the decoder below rely on this check: it proves that a raw body is exactly
    // expectedSize long and that expectedSize fits an int.
    if (CheckBlockPayload(payload, dataSize, expectedSize) != PayloadCheck::Ok) return false;
    const int32_t c = GetInt(payload);
    if (c == -1) {
        std::memcpy(out, payload + 8, expectedSize);
        return true;
    }
    // LZ4_decompress_safe writes no more than expectedSize bytes and answers a negative number for
    // malformed data, so comparing the signed results catches both damaged and short output.
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(payload + 8), reinterpret_cast<char*>(out), c,
                                            int(expectedSize));
    const int64_t uncompressedSize = decoded;
    const int64_t compSize = int64_t(expectedSize);
    QVASSERT(uncompressedSize == compSize, "Error while decompressing");
    return uncompressedSize == compSize;
}

std::shared_ptr<unsigned char> DecodeBlockVoxels(const std::shared_ptr<unsigned char>& payload, uint64_t dataSize,
                                                 uint64_t expectedSize) {
    // Below this, one thread decodes faster than several start.
    constexpr uint64_t k_parallelBytes = uint64_t(8) << 20;
    if (CheckBlockPayload(payload.get(), dataSize, expectedSize) != PayloadCheck::Ok) return nullptr;
    // For raw payloads the returned pointer shares ownership of the payload buffer: the whole
    // buffer, prefix included, lives until the last holder of the voxels lets go, and a write
    // through either pointer shows in the other.
    const int32_t c = GetInt(payload.get());
    // Stored raw: the voxels are the payload's bytes after its prefix.
    if (c == -1) return std::shared_ptr<unsigned char>(payload, payload.get() + k_payloadPrefixSize);
    std::shared_ptr<unsigned char> out = AllocateBlockBuffer(expectedSize);
    if (!out) return nullptr;
    if (expectedSize < k_parallelBytes)
        return DecodeBlockPayload(payload.get(), dataSize, out.get(), expectedSize) ? out : nullptr;
    // The whole payload is handed over as a single entry, whose `ok` then decides whether the
    // buffer is returned or dropped.
    std::vector<Lz4SplitBlock> blocks(1);
    blocks[0].packed = payload.get() + k_payloadPrefixSize;
    blocks[0].packedSize = size_t(c);
    blocks[0].out = out.get();
    blocks[0].plainSize = size_t(expectedSize);
    DecodeLz4Blocks(blocks);
    QVASSERT(blocks[0].ok, "Error while decompressing");
    return blocks[0].ok ? out : nullptr;
}

}  // namespace ProjectIO
