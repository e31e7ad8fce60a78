#pragma once
// The block tree of a project (pyramid paths, block positions) and the in-memory block
// index: where each block's record lies in the container, its cache slot and use stamp.
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "voxels/raster.h"

namespace ProjectIO {

class Project;

// The bytes "INDX": the table is complete.
constexpr uint32_t IO_INDEX_TABLE_DONE = 0x58444E49;
// Use stamps that are not use-counter values.
constexpr int64_t k_stampNotCached = std::numeric_limits<int64_t>::max();
constexpr int64_t k_stampLoadQueued = std::numeric_limits<int64_t>::max() - 1;
// Tables never reach this many entries.
constexpr uint64_t k_maxIndexEntries = uint64_t(1) << 30;

class Index {
public:
    // Grows the tables to hold `frames` trees of height `height` (never shrinks) and sets
    // blockCountPerFrame. False (reported) when the request cannot be held.
    bool Resize(int K, int frames, int height);

    // Entry numbers; -1 when out of the tables (reported "Out of index.").
    int64_t GetEntry(int timepoint, int path) const;
    uint64_t GetOffset(int timepoint, int path) const;
    // References into the tables; an entry out of range answers a scratch value.
    int64_t& GetUseStamp(int timepoint, int path);
    Raster& GetRaster(int timepoint, int path);
    bool Contains(int64_t entry) const { return entry >= 0 && entry < int64_t(offsets.size()); }

    // Blocks of one tree of height `height` with K children per block; 0 when it would not fit.
    static int64_t BlockCountPerFrame(int K, int height);

    std::vector<uint64_t> offsets;
    std::vector<Raster> rasters;
    std::vector<int64_t> useStamps;
    int32_t blockCountPerFrame = 0;
    int32_t size = 0;
    uint64_t indexOffset = 0;
    uint32_t index_magicword = IO_INDEX_TABLE_DONE;

private:
    int64_t m_scratchStamp = k_stampNotCached;
    Raster m_scratchRaster;
};

// Voxel position of a block's first corner on the voxel grid of its level.
glm::vec3 GetBlockOffset(const Project& project, int timepoint, int level, int code);
glm::vec3 GetBlockOffset(const glm::ivec3& blockSize, int K, int level, int code);

// (x, y, z in blocks, depth) of every block below `index`, keyed by entry number. Refused
// (false, logged, the table untouched) for an arity outside 2..8 or a negative index or depth.
bool FillTable(int K, std::map<int, glm::ivec4>& table, int index, int depth, glm::ivec3 position, int count);

// The block holding a point (in voxels of level L): its in-level code and pyramid path.
struct BlockAddress {
    int code = 0;
    int path = 0;
};
BlockAddress GetBlockAddressByPoint(const glm::vec3& point, const glm::ivec3& blockSize, int K, int level);

}  // namespace ProjectIO
