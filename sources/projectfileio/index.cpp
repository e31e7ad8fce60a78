/*
 * Keeps the parallel tables of block offsets, rasters and use stamps, and does the arithmetic that
 * numbers and places the blocks of a tree. Resize sets blockCountPerFrame, which turns a timepoint
 * and a path into one entry number, so it has to run before lookups. The free functions touch none
 * of these tables; they work with in-level codes, paths and positions, x being the lowest bit of a
 * code digit.
 */
#include "projectfileio/index.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cmath>

#include "kzframework/kzassert.h"
#include "kzframework/kzcommon.h"
#include "projectfileio/project.h"

namespace ProjectIO {

namespace {

// Bits per code digit, which is also the number of axes split; a K other than 4 counts as 8.
int Log2OfK(int K) { return K == 4 ? 2 : 3; }

}  // namespace

int64_t Index::BlockCountPerFrame(int K, int height) {
    if (K < 2 || height < 0) return 0;
    // (K^(h+1) - 1) / (K - 1), stopping before it leaves what an index can hold.
    int64_t levelCount = 1;
    int64_t total = 0;
    for (int level = 0; level <= height; ++level) {
        total += levelCount;
        // Checked before the multiplication, so levelCount is still below 2^30 and cannot
        // overflow. K 8 and height 2 give 1 + 8 + 64 = 73.
        if (total >= int64_t(k_maxIndexEntries)) return 0;
        levelCount *= K;
    }
    return total;
}

bool Index::Resize(int K, int frames, int height) {
    const int64_t perFrame = BlockCountPerFrame(K, height);
    const int64_t n = perFrame * int64_t(frames < 0 ? 0 : frames);
    if (perFrame == 0 || n >= int64_t(k_maxIndexEntries)) {
        const uint64_t v = k_maxIndexEntries;
        QVASSERT(v < (1 << 30), "Something went wrong, index is too big.");
        return false;
    }
    blockCountPerFrame = int32_t(perFrame);
    // Rounds up to a power of two by copying the top bit into all lower ones: 146 becomes 145,
    // then 255, then 256. Subtracting one first keeps an exact power as it is.
    uint64_t target = n <= 1 ? 1 : uint64_t(n) - 1;
    if (n > 1) {
        for (int shift = 1; shift < 64; shift <<= 1) target |= target >> shift;
        ++target;
    }
    // The rounding can reach the limit by itself: more than 2^29 entries round to 2^30 and are
    // refused.
    if (target >= k_maxIndexEntries) {
        const uint64_t v = target;
        QVASSERT(v < (1 << 30), "Something went wrong, index is too big.");
        return false;
    }
    if (target <= uint64_t(size)) return true;
    Print(LogInfo, "Creating index table sized for %llu blocks.", static_cast<unsigned long long>(target));
    // Existing entries keep their numbers. A new offset of 0 is what GetOffset reports as not yet
    // set.
    offsets.resize(target, 0);
    rasters.resize(target);
    useStamps.resize(target, k_stampNotCached);
    size = int32_t(target);
    return true;
}

int64_t Index::GetEntry(int timepoint, int path) const {
    const int64_t i = int64_t(path) + int64_t(timepoint) * blockCountPerFrame;
    const bool inside = path >= 0 && timepoint >= 0 && i < int64_t(size) && i < int64_t(offsets.size());
    QVASSERT(inside, "Out of index.");
    return inside ? i : -1;
}

uint64_t Index::GetOffset(int timepoint, int path) const {
    const int64_t i = GetEntry(timepoint, path);
    if (i < 0) return 0;
    const uint64_t offset = offsets[size_t(i)];
    if (offset == 0) {
        Print(LogError, "Out of order block processing: tried to get offset of block at path %d, but it was zero.", path);
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
    }
    return offset;
}

int64_t& Index::GetUseStamp(int timepoint, int path) {
    const int64_t i = GetEntry(timepoint, path);
    if (i < 0 || size_t(i) >= useStamps.size()) {
        // Reset on each miss, so that a value written through an earlier scratch reference is not
        // read back.
        m_scratchStamp = k_stampNotCached;
        return m_scratchStamp;
    }
    return useStamps[size_t(i)];
}

Raster& Index::GetRaster(int timepoint, int path) {
    const int64_t i = GetEntry(timepoint, path);
    if (i < 0 || size_t(i) >= rasters.size()) {
        m_scratchRaster = Raster();
        return m_scratchRaster;
    }
    return rasters[size_t(i)];
}

// Adds 2^p blocks for each bit set in digit p. With K 8, level 2 and blocks of 32, code 10 has
// digits 1 and 2, giving x 64 and y 32.
glm::vec3 GetBlockOffset(const glm::ivec3& blockSize, int K, int level, int code) {
    glm::vec3 offset(0.0f);
    if (level <= 0) return offset;
    const int bits = Log2OfK(K);
    // A code is an int: no digit below the 32nd level can be set. Starting there also keeps a
    // host's level count near INT_MAX from looping for minutes (and p * bits from overflowing).
    for (int p = std::min(level, 32) - 1; p >= 0; --p) {
        if (p * bits + bits > 31) continue;
        const int64_t e = int64_t(1) << (p * bits);
        const float step = std::ldexp(1.0f, p);
        if (code & e) offset.x += step * float(blockSize.x);
        if (code & (2 * e)) offset.y += step * float(blockSize.y);
        if (K == 8 && (code & (4 * e))) offset.z += step * float(blockSize.z);
    }
    return offset;
}

glm::vec3 GetBlockOffset(const Project& project, int timepoint, int level, int code) {
    (void)timepoint;
    return GetBlockOffset(project.GetBlockSize(), project.GetTreeK(), level, code);
}

namespace {

// Twice a coordinate plus one bit, wrapping as unsigned arithmetic does: a host's start
// position may be anything, and a deep tree doubles it once per level.
int ChildCoordinate(int parent, int bit) { return int(2u * uint32_t(parent) + uint32_t(bit)); }

void FillNodeTable(int K, std::map<int, glm::ivec4>& table, int index, int depth, glm::ivec3 position, int count) {
    table[index] = glm::ivec4(position, depth);
    // Only the first child is compared with count, so siblings are added as a whole group. With K
    // 8 and count 73, entry 8 gets 65 to 72 and entry 9 gets none.
    if (int64_t(K) * index + 1 >= count) return;
    for (int i = 0; i < K; ++i) {
        const int64_t child = int64_t(K) * index + i + 1;
        if (child > INT32_MAX) return;
        const glm::ivec3 at(ChildCoordinate(position.x, i & 1), ChildCoordinate(position.y, (i >> 1) & 1),
                            ChildCoordinate(position.z, (i >> 2) & 1));
        FillNodeTable(K, table, int(child), depth + 1, at, count);
    }
}

}  // namespace

// Entry numbers at least double per level, so at most 31 levels fit below the start; the depth
// limit keeps depth + 1 from overflowing.
bool FillTable(int K, std::map<int, glm::ivec4>& table, int index, int depth, glm::ivec3 position, int count) {
    // Below arity 2 the tree does not branch: one level (and one stack frame) per entry.
    if (K < 2 || K > 8 || index < 0 || depth < 0 || depth > INT32_MAX - 32) {
        Print(LogError, "FillTable refused: arity %d (2 to 8), index %d and depth %d (from 0)", K, index, depth);
        return false;
    }
    FillNodeTable(K, table, index, depth, position, count);
    return true;
}

BlockAddress GetBlockAddressByPoint(const glm::vec3& point, const glm::ivec3& blockSize, int K, int level) {
    BlockAddress address;
    if (level <= 0) return address;
    const int axes = Log2OfK(K);
    glm::ivec3 c(0);
    glm::ivec3 extent(1);
    for (int n = 0; n < 3; ++n) {
        c[n] = blockSize[n] > 0 ? int(std::floor(point[n] / float(blockSize[n]))) : 0;
        extent[n] = (n == 2 && K == 4) ? 1 : (level < 31 ? 1 << level : 1 << 30);
    }
    int64_t code = 0;
    for (int p = level - 1; p >= 0; --p) {
        for (int n = axes - 1; n >= 0; --n) {
            const int half = extent[n] / 2;
            // Halves the extent per axis and digit. For K 8, level 2, blocks of 32 and point (70,
            // 10, 40), c is (2, 0, 1): x adds 8, then z adds 4, so the code is 12.
            if (c[n] >= half) {
                c[n] -= half;
                code += (int64_t(1) << n) * ipow(K, p);
            }
            extent[n] /= 2;
        }
    }
    address.code = int(code);
    // Adds the number of blocks on the levels above: code 12 on level 2 with K 8 gives 12 + 9 =
    // 21.
    address.path = int(code) + (ipow(K, level) - 1) / (K - 1);
    return address;
}

}  // namespace ProjectIO
