/*
 * Does the box and node-number arithmetic that places mesh blocks in an octree, keeping no state
 * between calls. FindEnclosingNode descends through ChildBox, while the neighbour functions share
 * one recursive step. They and NeighbourSlab read the same axis masks, so a direction means the
 * same axes when finding a neighbour and when placing its voxels.
 */
#include "meshes/marchingcubes/blockaddressing.h"

#include <algorithm>
#include <cmath>

namespace MarchingCubes {

namespace {

// Indexed by NeighbourDirection, whose order differs from the masks: PlusZ is 2 but its mask is 4.
constexpr int k_directionBits[7] = {1, 2, 4, 3, 5, 6, 7};

bool Contains(const Box& outer, const Box& inner) {
    for (int a = 0; a < 3; ++a)
        if (!(outer.min[a] <= inner.min[a] && inner.max[a] <= outer.max[a])) return false;
    return true;
}

// The neighbour one block up along the axes of `bits`.
int32_t Neighbour(int32_t node, int bits) {
    if (node <= 0 || bits < 1 || bits > 7) return -1;
    const int32_t j = (node - 1) % 8, parent = (node - 1) / 8;
    // With the stepped bits clear in the octant, adding them only sets them, so the neighbour is a
    // sibling under the same parent.
    if ((j & bits) == 0) return node + bits;
    // Axes already in the upper half carry into the parent, like a binary addition; the XOR then
    // flips every stepped axis. Node 10 is octant 1 of node 1: a +x step moves the parent to node
    // 2 and gives 8 * 2 + 1 + 0 = 17. A carry that reaches the root has left the volume.
    const int32_t q = Neighbour(parent, j & bits);
    return q < 0 ? -1 : 8 * q + 1 + (j ^ bits);
}

}  // namespace

EnclosingNode FindEnclosingNode(const Box& region, int maxDepth) {
    EnclosingNode found;
    const int depth = std::min(maxDepth, k_maxNodeDepth);
    for (int level = 0; level < depth; ++level) {
        bool entered = false;
        for (int j = 0; j < 8 && !entered; ++j) {
            const Box child = *ChildBox(found.box, j);
            // The first octant that holds the region wins, so one lying flat on a midplane goes to
            // the lower half. A region of 0.3 to 0.4 on every axis enters node 1, then node 16
            // (0.25 to 0.5), and stops there because it crosses 0.375.
            if (!Contains(child, region)) continue;
            found.box = child;
            found.node = 8 * found.node + 1 + j;
            found.depth = level + 1;
            entered = true;
        }
        if (!entered) break;
    }
    return found;
}

std::optional<Box> ChildBox(const Box& box, int octant) {
    if (octant < 0 || octant > 7) return std::nullopt;
    Box child;
    for (int a = 0; a < 3; ++a) {
        const float mid = (box.min[a] + box.max[a]) * 0.5f;
        const bool upper = (octant >> a) & 1;
        child.min[a] = upper ? mid : box.min[a];
        child.max[a] = upper ? box.max[a] : mid;
    }
    return child;
}

int32_t ChildNode(int32_t node, int octant) {
    if (node < 0 || octant < 0 || octant > 7) return -1;
    // Computed in 64 bits so that the range test sees the true value: node 268435455 with octant 6
    // gives exactly INT32_MAX, and octant 7 gives -1.
    const int64_t child = 8 * int64_t(node) + 1 + octant;
    return child > INT32_MAX ? -1 : int32_t(child);
}

bool BoxesOverlap(const Box& a, const Box& b) {
    for (int i = 0; i < 3; ++i)
        if (a.min[i] >= b.max[i] || a.max[i] <= b.min[i]) return false;
    return true;
}

bool BoxesTouch(const Box& a, const Box& b) {
    for (int i = 0; i < 3; ++i)
        if (a.min[i] > b.max[i] || a.max[i] < b.min[i]) return false;
    return true;
}

Box ComputeBlockClip(const Box& region, const Box& block, float blockSize, bool watertight, BlockClipFlags& flags) {
    for (int i = 0; i < 3; ++i) {
        // Both ends are inclusive, so a region face on the boundary between two blocks is flagged
        // in both.
        flags[size_t(i)] = watertight && block.min[i] <= region.min[i] && region.min[i] <= block.max[i];
        flags[size_t(i) + 3] = watertight && block.min[i] <= region.max[i] && region.max[i] <= block.max[i];
    }
    Box relative;
    // The flags are already filled at this point; only the relative box falls back to its default
    // of 0 to 1.
    if (!(blockSize > 0.0f) || !std::isfinite(blockSize)) return relative;
    const float scale = 1.0f / blockSize;
    // With a block from 0.25 of size 0.25, a region of 0.3 to 0.9 becomes about 0.2 to 1, the
    // upper end being clamped from 2.6.
    for (int i = 0; i < 3; ++i) {
        // Raised first, then lowered: a NaN ends up at 0.
        relative.min[i] = std::min(std::max((region.min[i] - block.min[i]) * scale, 0.0f), 1.0f);
        relative.max[i] = std::min(std::max((region.max[i] - block.min[i]) * scale, 0.0f), 1.0f);
    }
    return relative;
}

int32_t NeighbourNode(int32_t node, int direction) {
    switch (direction) {
        case PlusX: return NeighbourPlusX(node);
        case PlusY: return NeighbourPlusY(node);
        case PlusZ: return NeighbourPlusZ(node);
        case PlusXY: return NeighbourPlusXY(node);
        case PlusXZ: return NeighbourPlusXZ(node);
        case PlusYZ: return NeighbourPlusYZ(node);
        case PlusXYZ: return NeighbourPlusXYZ(node);
        default: return -1;
    }
}

int32_t NeighbourPlusX(int32_t node) { return Neighbour(node, k_directionBits[PlusX]); }
int32_t NeighbourPlusY(int32_t node) { return Neighbour(node, k_directionBits[PlusY]); }
int32_t NeighbourPlusZ(int32_t node) { return Neighbour(node, k_directionBits[PlusZ]); }
int32_t NeighbourPlusXY(int32_t node) { return Neighbour(node, k_directionBits[PlusXY]); }
int32_t NeighbourPlusXZ(int32_t node) { return Neighbour(node, k_directionBits[PlusXZ]); }
int32_t NeighbourPlusYZ(int32_t node) { return Neighbour(node, k_directionBits[PlusYZ]); }
int32_t NeighbourPlusXYZ(int32_t node) { return Neighbour(node, k_directionBits[PlusXYZ]); }

std::array<int32_t, 6> NeighbourSlab(const glm::ivec3& size, int direction) {
    if (direction < PlusX || direction > PlusXYZ) return {0, 0, 0, 0, 0, 0};
    const int bits = k_directionBits[direction];
    std::array<int32_t, 6> slab{};
    for (int a = 0; a < 3; ++a) {
        const bool step = (bits >> a) & 1;
        // A stepped axis is one voxel thick and lands just past the block's own voxels; the others
        // keep their full extent from 0. Size (16, 8, 4) with PlusXZ gives {1, 8, 1, 16, 0, 4}.
        // The seven directions together fill the raster's extra border without overlapping.
        slab[size_t(a)] = step ? 1 : size[a];
        slab[size_t(a) + 3] = step ? size[a] : 0;
    }
    return slab;
}

}  // namespace MarchingCubes
