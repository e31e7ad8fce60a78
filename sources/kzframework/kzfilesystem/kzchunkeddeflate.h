#pragma once
// A raw deflate stream (zip method 8) of a large buffer made on several threads: the buffer is
// cut into chunks, each deflated on its own with the 32 KiB before it as its dictionary and
// ended on a byte boundary (a sync flush), the last one finished. Joined in order they are one
// ordinary deflate stream that any inflater reads as a whole. A buffer of one chunk gives the
// same bytes as one deflate call over it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace KZ {

struct DeflateSettings {
    int level = 9;
    int memoryLevel = 9;
    // Chunks are at most this long; the cut costs at most the matches that would have crossed it.
    size_t chunkBytes = size_t(4) << 20;
    // A buffer is cut into about k_chunksWanted chunks, none shorter than this (nor longer than
    // chunkBytes), so that an entry of a few MB keeps every processor busy too. The cut follows
    // the size alone: the bytes do not depend on the number of threads.
    size_t smallestChunkBytes = size_t(512) << 10;
    static constexpr size_t k_chunksWanted = 32;
    // 0: as many as the processors this process may use.
    int threads = 0;
};

// The zip CRC-32 of a buffer of any size.
uint32_t ZipCrc32(const uint8_t* data, uint64_t size);

// `crc` gets the zip CRC-32 of the input, worked out on the same threads. False when zlib
// refused (memory ran out); `out` and `crc` are then unspecified.
bool ChunkedDeflate(const uint8_t* data, uint64_t size, const DeflateSettings& settings, std::vector<uint8_t>& out,
                    uint32_t& crc);

}  // namespace KZ
