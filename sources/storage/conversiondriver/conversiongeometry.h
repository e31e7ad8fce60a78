#pragma once
// The arithmetic of a conversion: how a source is cut into the blocks of an octree, how much
// memory that needs, where leaves lie, in which order coarser levels are built and how a
// layer is split into strips. Pure functions, so each rule can be checked on its own.
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

namespace Conversion {

// The largest number of voxels in one block.
constexpr uint64_t k_maxBlockVoxels = uint64_t(1) << 26;

struct BlockGeometry {
    glm::ivec3 m_blockSize{0};    // every component a multiple of 4
    int m_levelCount = 0;         // halvings from the source to the block size
    glm::ivec3 m_paddedSize{0};   // m_blockSize * 2^m_levelCount
    int m_blockCountPerFrame = 0; // (8^(L+1) - 1) / 7
};

// The octree that covers a source of `size` voxels; empty for a size with a component below
// 1 or a tree too deep for 32-bit block paths.
std::optional<BlockGeometry> ComputeBlockGeometry(const glm::ivec3& size, uint64_t maxBlockVoxels = k_maxBlockVoxels);
// Progress units of one frame: one per leaf, eight per inner block.
int ProgressUnitsPerFrame(int blockCountPerFrame);
// The memory a conversion needs at least: three blocks of the truncated halving, times 8
// once the source had to be halved at all.
uint64_t MinimalNeededRAM(const glm::ivec3& size, uint64_t bytesPerVoxel, uint64_t maxBlockVoxels = k_maxBlockVoxels);
// Worst-case LZ4 output of n bytes.
constexpr uint64_t Lz4Bound(uint64_t n) { return n + n / 255 + 16; }
// Bytes of one block: width rounded up to a multiple of 4 voxels.
uint64_t BlockBytes(const glm::ivec3& blockSize, uint64_t bytesPerVoxel);

// Per axis, how many voxels of a block at `origin` lie past the source; empty when the block
// lies wholly inside.
std::optional<glm::ivec3> BlockOverhang(const glm::ivec3& origin, const glm::ivec3& blockSize,
                                        const glm::ivec3& dataSize);

// Leaf positions on the leaf grid ordered x first, then y, then z.
struct comparator {
    bool operator()(const glm::ivec3& a, const glm::ivec3& b) const {
        if (a.x != b.x) return a.x < b.x;
        if (a.y != b.y) return a.y < b.y;
        return a.z < b.z;
    }
};
using LeafTable = std::map<glm::ivec3, int, comparator>;

// Records the grid position of every leaf of a tree of arity K (4 splits x and y only).
// Refused (false, logged, the table untouched) for an arity outside 2..8 or a negative path
// or depth.
bool FillTable(int K, LeafTable& table, int path, int depth, glm::ivec3 origin, int blockCount, int size);

// One step of the level pass: wait for everything posted so far, or post the inner block.
struct LevelStep {
    int m_path = 0;
    bool m_barrierBefore = false;
};
// Inner blocks of one frame from the highest path down, with a barrier before the first
// block of every coarser level, so that each level waits for the complete level below.
std::vector<LevelStep> PlanLevelPass(int blockCountPerFrame);

// How a layer of D planes of W x H voxels is cut into strips that fit the budget.
struct StripPlan {
    int m_stripHeight = 0;   // rows per strip, a multiple of 4
    int m_halvings = 0;      // E: 2^E strips per layer
    uint64_t m_layerBytes = 0; // the last layer bytes measured (the whole layer without halving)
};
// `maxHalvings` is the level count: a strip never holds less than one row of leaves.
StripPlan PlanStrips(int width, int height, int depth, uint64_t bytesPerVoxel, uint64_t budget, int maxHalvings);

}  // namespace Conversion
