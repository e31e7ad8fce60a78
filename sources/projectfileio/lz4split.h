#pragma once
// Decoding large LZ4 blocks on several threads. A block joined from pieces compressed apart
// (lz4joined.h) has no match that reaches back across the start of a piece, so it can be cut
// there and every part decoded into its own place at once. The cuts are either given (kept
// beside the block when it was written) or found by a walk over the sequences, which is far
// cheaper than decoding them but must run from the start. Given cuts come with a hash of each
// part's compressed bytes, checked by the part's own thread, so cuts kept for other bytes
// (a block rewritten by a program that does not know them) are never used. A block decodes
// with exactly the plain decoder's result, and one that cannot be cut decodes in one piece.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ProjectIO {

// Output bytes per part: the pieces' own length, where their matches stop reaching back.
constexpr size_t k_lz4SplitPartBytes = size_t(1) << 20;

// A place in a block: where a sequence starts in the compressed bytes and in the output.
struct Lz4Cut {
    size_t packed = 0;
    size_t plain = 0;
};

// Walks the block and gives the cuts, about every `partBytes` of output, from which no later
// match reaches back before the cut. The walk stops at the first part that reaches back, so
// the part before it runs to the block's end; the returned cuts never include the start.
// Empty when the block cannot be cut or is not well formed (the plain decoder then says why).
// Cuts stay clear of the block's last bytes, where the end-of-block rules apply.
std::vector<Lz4Cut> FindLz4Cuts(const unsigned char* packed, size_t packedSize, size_t plainSize,
                                size_t partBytes = k_lz4SplitPartBytes);

// A hash of a part's compressed bytes, to tell whether given cuts belong to a block.
uint64_t HashLz4Part(const unsigned char* data, size_t size);
// The hashes of the parts between `cuts` of a block, in order.
std::vector<uint64_t> HashLz4Parts(const unsigned char* packed, size_t packedSize, const std::vector<Lz4Cut>& cuts);

// One LZ4 block to decode into exactly `plainSize` bytes at `out`.
struct Lz4SplitBlock {
    const unsigned char* packed = nullptr;
    size_t packedSize = 0;
    unsigned char* out = nullptr;
    size_t plainSize = 0;
    // Cuts known beforehand (FindLz4Cuts of the same block when it was written) and the
    // HashLz4Part of each part's bytes (one more than the cuts); empty to walk the block.
    std::vector<Lz4Cut> cuts;
    std::vector<uint64_t> partHashes;
    // Set by DecodeLz4Blocks: whether the block decoded to exactly plainSize bytes, as
    // LZ4_decompress_safe would say.
    bool ok = false;
};

// Decodes every block; the walks and the parts of all blocks share `threads` threads (0: the
// cores this process may use). Each block's verdict and bytes are those of the plain decoder.
void DecodeLz4Blocks(std::vector<Lz4SplitBlock>& blocks, size_t partBytes = k_lz4SplitPartBytes, int threads = 0);

}  // namespace ProjectIO
