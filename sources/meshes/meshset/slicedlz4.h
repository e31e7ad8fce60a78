#pragma once
// LZ4 HC (level 9 unless told) of large arrays, each packed as ONE ordinary LZ4 block, with the work
// spread over several threads: every array is cut into slices compressed as blocks of their
// own on every core, then joined into one block (projectfileio/lz4joined) that any LZ4 block
// decoder reads. A cut costs only the matches it splits.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class SlicedLZ4 {
public:
    // Slices are this long unless an array is shorter; large enough that the cuts cost next
    // to nothing in ratio, small enough to keep every thread busy until the end.
    static constexpr size_t k_defaultSliceBytes = size_t(1) << 20;

    static constexpr int k_defaultLevel = 9;

    // Compresses each (data, bytes) array at an HC level (1 to 12); `threads` 0 takes the cores
    // this process may use. False when an array is too large for LZ4 or memory ran out.
    bool Compress(const std::vector<std::pair<const void*, size_t>>& arrays, size_t sliceBytes = k_defaultSliceBytes,
                  int threads = 0, int level = k_defaultLevel);

    // At least the size of array `index`'s joined block.
    size_t JoinedBound(size_t index) const;
    // Writes array `index`'s joined block to `out` (JoinedBound bytes free) and gives its size.
    size_t Join(size_t index, unsigned char* out) const;

private:
    // Where a slice's block begins and ends its sequences.
    struct Slice {
        size_t array = 0;
        const unsigned char* input = nullptr;
        size_t inputBytes = 0;
        unsigned char* packed = nullptr;  // inside m_packed
        size_t packedCapacity = 0;
        size_t packedBytes = 0;
        uint64_t last = 0;  // where the block's final, literal-only sequence starts
        bool ok = false;
    };

    static void Pack(Slice& slice, void* state, int level);

    std::shared_ptr<unsigned char> m_packed;
    std::vector<Slice> m_slices;
    std::vector<size_t> m_firstSlice;  // per array, then one past the last
};
