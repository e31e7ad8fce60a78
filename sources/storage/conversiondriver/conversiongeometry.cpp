#include "storage/conversiondriver/conversiongeometry.h"

#include <algorithm>
#include <cstdint>

#include <glm/common.hpp>

#include "kzframework/kzassert.h"

namespace Conversion {
namespace {

uint64_t Volume(const glm::ivec3& s) { return uint64_t(s.x) * uint64_t(s.y) * uint64_t(s.z); }

int RoundUpTo4(int v) { return (v + 3) / 4 * 4; }

// Block paths are int: 8^(L+1) must stay below 2^31, so at most L = 9.
constexpr int k_maxLevelCount = 9;

}  // namespace

std::optional<BlockGeometry> ComputeBlockGeometry(const glm::ivec3& size, uint64_t maxBlockVoxels) {
    if (size.x < 1 || size.y < 1 || size.z < 1) return std::nullopt;
    glm::ivec3 s = size;
    int levels = 0;
    // The limit holds for the rounded block: a thin source (z rounded from 1 to 4) would
    // otherwise get blocks of four times the limit.
    const auto rounded = [](const glm::ivec3& v) { return glm::ivec3(RoundUpTo4(v.x), RoundUpTo4(v.y), RoundUpTo4(v.z)); };
    while (Volume(rounded(s)) > maxBlockVoxels && levels <= k_maxLevelCount) {
        s = s / 2 + s % 2;
        ++levels;
    }
    if (levels > k_maxLevelCount) return std::nullopt;
    BlockGeometry g;
    g.m_blockSize = glm::ivec3(RoundUpTo4(s.x), RoundUpTo4(s.y), RoundUpTo4(s.z));
    g.m_levelCount = levels;
    g.m_paddedSize = g.m_blockSize * (1 << levels);
    g.m_blockCountPerFrame = int(((int64_t(1) << (3 * (levels + 1))) - 1) / 7);
    return g;
}

int ProgressUnitsPerFrame(int blockCountPerFrame) { return 2 * blockCountPerFrame - blockCountPerFrame / 8; }

uint64_t MinimalNeededRAM(const glm::ivec3& size, uint64_t bytesPerVoxel, uint64_t maxBlockVoxels) {
    if (size.x < 1 || size.y < 1 || size.z < 1) return 0;
    glm::ivec3 s = size;
    bool halved = false;
    while (Volume(s) > maxBlockVoxels) {
        s /= 2;
        halved = true;
    }
    const uint64_t bytes = 3 * bytesPerVoxel * Volume(s);
    return halved ? bytes * 8 : bytes;
}

uint64_t BlockBytes(const glm::ivec3& blockSize, uint64_t bytesPerVoxel) {
    return uint64_t(RoundUpTo4(blockSize.x)) * uint64_t(blockSize.y) * uint64_t(blockSize.z) * bytesPerVoxel;
}

std::optional<glm::ivec3> BlockOverhang(const glm::ivec3& origin, const glm::ivec3& blockSize,
                                        const glm::ivec3& dataSize) {
    const glm::ivec3 inside = dataSize - origin;
    if (inside.x >= blockSize.x && inside.y >= blockSize.y && inside.z >= blockSize.z) return std::nullopt;
    return glm::max(glm::ivec3(0), origin + blockSize - dataSize);
}

namespace {

int Wrapped(int64_t value) { return int(uint32_t(uint64_t(value))); }

void FillLeafTable(int K, LeafTable& table, int path, int depth, glm::ivec3 origin, int blockCount, int size) {
    if (int64_t(K) * path + 1 < blockCount) {
        // The children's edge: the block size over 2 to the power (depth + 1).
        const int64_t e = depth + 1 < 62 ? int64_t(size) / (int64_t(1) << (depth + 1)) : 0;
        for (int i = 0; i < K; ++i) {
            const int64_t child = int64_t(K) * path + i + 1;
            if (child > INT32_MAX) return;
            const glm::ivec3 at(Wrapped(origin.x + e * (i & 1)), Wrapped(origin.y + e * ((i >> 1) & 1)),
                                Wrapped(origin.z + (K == 8 ? e * ((i >> 2) & 1) : 0)));
            FillLeafTable(K, table, int(child), depth + 1, at, blockCount, size);
        }
    } else {
        table[origin] = path;
    }
}

}  // namespace

bool FillTable(int K, LeafTable& table, int path, int depth, glm::ivec3 origin, int blockCount, int size) {
    // Below arity 2 the tree does not branch: one level (and one stack frame) per entry.
    if (K < 2 || K > 8 || path < 0 || depth < 0) {
        Print(LogError, "FillTable refused: arity %d (2 to 8), path %d and depth %d (from 0)", K, path, depth);
        return false;
    }
    FillLeafTable(K, table, path, depth, origin, blockCount, size);
    return true;
}

std::vector<LevelStep> PlanLevelPass(int blockCountPerFrame) {
    std::vector<LevelStep> steps;
    const int inner = (blockCountPerFrame - 1) / 8;
    int barrier = (inner - 1) / 8 - 1;
    for (int j = inner - 1; j >= 0; --j) {
        LevelStep step{j, false};
        if (j == barrier || j == 0) {
            step.m_barrierBefore = true;
            barrier = barrier / 8 - 1;
        }
        steps.push_back(step);
    }
    return steps;
}

StripPlan PlanStrips(int width, int height, int depth, uint64_t bytesPerVoxel, uint64_t budget, int maxHalvings) {
    StripPlan plan;
    const uint64_t row = uint64_t(width) * uint64_t(depth) * bytesPerVoxel;
    plan.m_layerBytes = row * uint64_t(height);
    plan.m_stripHeight = height;
    if (plan.m_layerBytes < budget) return plan;
    // A strip must hold whole leaf rows, so a layer splits into at most 2^L strips; a budget
    // smaller than that is met as far as the leaves allow.
    int stripHeight = height;
    int halvings = 0;
    uint64_t measured = 0;
    do {
        measured = row * uint64_t(stripHeight);
        if (halvings >= maxHalvings) break;
        stripHeight = (stripHeight + 1) / 2;
        ++halvings;
    } while (measured >= budget);
    plan.m_stripHeight = RoundUpTo4(stripHeight);
    plan.m_halvings = halvings;
    plan.m_layerBytes = measured;
    return plan;
}

}  // namespace Conversion
