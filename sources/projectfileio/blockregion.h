#pragma once
// Voxels of a project that do not line up with its blocks: the block under a point, any box
// of a level assembled from the blocks it overlaps, and the largest value in a box.
#include <cstdint>
#include <functional>

#include <glm/vec3.hpp>

#include "voxels/raster.h"

namespace ProjectIO {

class Project;

// A block and the position of its first voxel on the grid of its level; the raster is
// empty when the block could not be obtained.
struct Block {
    Raster raster;
    glm::vec3 offset{0.0f};
};

// The block of `level` holding `point` (voxels of that level). The asynchronous form asks
// the store's cache and waits on the load's ticket: a block that does not exist or whose
// load fails answers an empty raster at once; one that does not arrive within a bounded
// wait is read directly.
Block GetBlockByPoint(Project& project, int timepoint, int level, const glm::vec3& point, bool synchronous);

// visit(block, piece, low corner, high corner, query point) for every block that overlaps
// [origin, origin + size); piece is the part inside the box, corners are relative to the
// block. A false answer stops the walk and makes the result false.
using RegionVisitor = std::function<bool(const Block& block, const Raster& piece, const glm::vec3& low,
                                         const glm::vec3& high, const glm::vec3& point)>;
bool ForEachBlockInRegion(Project& project, int timepoint, int level, const glm::vec3& origin, const glm::vec3& size,
                          bool synchronous, const RegionVisitor& visit);
// The same walk over any tree of blocks of `blockSize` with K children per block; `source`
// answers the block of `level` holding a point.
using BlockSource = std::function<Block(const glm::vec3& point)>;
bool ForEachBlockInRegion(const glm::ivec3& blockSize, int K, int level, const glm::vec3& origin,
                          const glm::vec3& size, const BlockSource& source, const RegionVisitor& visit);

// A new raster of the box's size (truncated) in the project's voxel format, filled from the
// blocks; parts no block covers stay zero.
Raster GetCustomBlock(Project& project, int timepoint, int level, const glm::vec3& origin, const glm::vec3& size,
                      bool synchronous = false);

// The largest sample in the box [from, to) of a raster, over all channels, read at the
// raster's own sample type; the box is clipped to the raster. 0 for an empty box.
double GetMaxValue(const Raster& raster, const glm::ivec3& from, const glm::ivec3& to);

}  // namespace ProjectIO
