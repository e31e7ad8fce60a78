#pragma once
// Block arithmetic of mesh extraction over the complete octree of the unit cube: the node that
// encloses a region, child boxes, overlap, the faces along which a region cuts a block, and the
// +x, +y, +z neighbours whose first voxel layer borders a block. Pure functions.
//
// Node ids are breadth first: the root is 0 and child j (0..7) of node n is 8·n + 1 + j; -1 is
// no node. Octant bit 0 is the upper half along x, bit 1 along y, bit 2 along z.
#include <array>
#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

namespace MarchingCubes {

// In normalised volume coordinates: the volume is the unit cube.
struct Box {
    glm::vec3 min{0.0f};
    glm::vec3 max{1.0f};
};

// Directions name the axes along which the neighbour lies one block up: bit 1 x, 2 y, 4 z.
enum NeighbourDirection { PlusX = 0, PlusY = 1, PlusZ = 2, PlusXY = 3, PlusXZ = 4, PlusYZ = 5, PlusXYZ = 6 };

// The deepest node whose ids fit a signed 32-bit integer.
constexpr int k_maxNodeDepth = 10;

struct EnclosingNode {
    Box box;
    int32_t node = 0;
    int32_t depth = 0;
};
// The deepest node, at most maxDepth levels below the root (and never below k_maxNodeDepth),
// whose box holds the region on every axis (closed comparisons). A region across a midplane
// stays with the node it straddles.
EnclosingNode FindEnclosingNode(const Box& region, int maxDepth);
// Octant 0..7 of a node box; none for another octant.
std::optional<Box> ChildBox(const Box& box, int octant);
// Child `octant` of `node`; -1 for a node below 0, another octant or a child too deep to number.
int32_t ChildNode(int32_t node, int octant);
// Whether the boxes overlap with positive volume; boxes that only touch do not.
bool BoxesOverlap(const Box& a, const Box& b);
// Whether the boxes overlap or share part of a face, an edge or a corner.
bool BoxesTouch(const Box& a, const Box& b);

// Entry i (x, y, z) says the region's minimum face along axis i lies within the block, entry 3+i
// the same for its maximum face; all are 0 unless `watertight` (the setting of that name).
using BlockClipFlags = std::array<uint8_t, 6>;
// Fills the flags and returns the region relative to the block (per axis, divided by the block's
// edge length and clamped to 0..1). A block size that is not positive gives the whole block.
Box ComputeBlockClip(const Box& region, const Box& block, float blockSize, bool watertight, BlockClipFlags& flags);

// The node at the same depth one step in `direction`, or -1: for node 0 or below, a node on the
// volume's upper boundary in that direction, or a direction outside 0..6.
int32_t NeighbourNode(int32_t node, int direction);
int32_t NeighbourPlusX(int32_t node);
int32_t NeighbourPlusY(int32_t node);
int32_t NeighbourPlusZ(int32_t node);
int32_t NeighbourPlusXY(int32_t node);
int32_t NeighbourPlusXZ(int32_t node);
int32_t NeighbourPlusYZ(int32_t node);
int32_t NeighbourPlusXYZ(int32_t node);

// For a block of w by h by d voxels: the size of the slab copied from the neighbour in
// `direction` (read from its voxel (0, 0, 0)) and its place in the block's raster of (w+1) by
// (h+1) by (d+1) voxels: {size x, y, z, destination x, y, z}. All zero for another direction.
std::array<int32_t, 6> NeighbourSlab(const glm::ivec3& size, int direction);

}  // namespace MarchingCubes
