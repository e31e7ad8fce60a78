/*
 * Looks up mask blocks by node number and builds coarser blocks from finer ones. Fetch hands out a
 * separate copy, while Find gives access to the held raster itself, which DownSample uses to write
 * a parent in place. DownSampleMaskOctant does the voxel work, filling one octant or quadrant of
 * the parent from one child.
 */
#include "volume/octreedriver/maskblockholder.h"

#include <algorithm>
#include <cstring>

Raster RasterMaskBlocks::Fetch(int node) {
    const auto it = m_blocks.find(node);
    if (it == m_blocks.end() || !it->second.Valid()) return Raster();
    // A copy: the caller may hand it to another thread while painting goes on here.
    Raster copy = Raster::ConstructEmpty(it->second);
    std::memcpy(copy.GetBuffer().get(), it->second.GetBuffer().get(), copy.GetDataSize());
    return copy;
}

// Null means no block is held for the node. Unlike Fetch, this does not test Valid, so an invalid
// raster can come back.
Raster* RasterMaskBlocks::Find(int node) {
    const auto it = m_blocks.find(node);
    return it == m_blocks.end() ? nullptr : &it->second;
}

void RasterMaskBlocks::DownSample(int parent, const std::vector<int>& children, uint32_t bitMask, int treeK) {
    Raster* target = Find(parent);
    if (!target) return;
    // The mask has 32 bits, and a shift by 32 or more would be undefined. A bitMask of 5 refreshes
    // from children 0 and 2; the parent's other parts keep their values.
    for (size_t i = 0; i < children.size() && i < 32; ++i) {
        if (!(bitMask & (1u << i))) continue;
        const Raster* child = Find(children[i]);
        if (child) DownSampleMaskOctant(*target, *child, int(i), treeK);
    }
}

bool DownSampleMaskOctant(Raster& parent, const Raster& child, int digit, int treeK, MaskSampleMode mode) {
    const glm::ivec3 size = parent.GetSize();
    const bool splitZ = treeK == 8;
    // Everything is checked before the first write, so a refusal leaves the parent untouched. Odd
    // sides are refused because they cannot be split into pairs.
    if (!parent.Valid() || !child.Valid() || parent.GetDataType() != Raster::R16 ||
        child.GetDataType() != Raster::R16 || child.GetSize() != size || size.x % 2 || size.y % 2 ||
        (splitZ && size.z % 2) || digit < 0 || digit >= treeK || (treeK != 8 && treeK != 4))
        return false;
    const glm::ivec3 half(size.x / 2, size.y / 2, splitZ ? size.z / 2 : size.z);
    // For size 64 on each side and treeK 8, digit 5 starts at (32, 0, 32). With treeK 4 the depth
    // is not halved and z starts at 0.
    const glm::ivec3 origin((digit & 1) ? half.x : 0, (digit & 2) ? half.y : 0, (splitZ && (digit & 4)) ? half.z : 0);
    const int depthStep = splitZ ? 2 : 1;
    for (int z = 0; z < half.z; ++z)
        for (int y = 0; y < half.y; ++y) {
            auto* out = reinterpret_cast<uint16_t*>(parent.GetScanLinePtr(origin.y + y, origin.z + z)) + origin.x;
            for (int x = 0; x < half.x; ++x) {
                uint16_t value = 0;
                for (int dz = 0; dz < depthStep; ++dz)
                    for (int dy = 0; dy < 2; ++dy) {
                        const auto* line =
                            reinterpret_cast<const uint16_t*>(child.GetScanLinePtr(2 * y + dy, depthStep * z + dz));
                        for (int dx = 0; dx < 2; ++dx) {
                            const uint16_t sample = line[2 * x + dx];
                            // Samples 1 and 2 give 3 by union but 2 by maximum, so only the
                            // maximum is sure to be a value found in the child. Either way one
                            // nonzero sample is enough to mark the parent voxel, which keeps thin
                            // strokes visible at coarser levels.
                            value = mode == MaskSampleMode::BitUnion ? uint16_t(value | sample)
                                                                     : std::max(value, sample);
                        }
                    }
                out[x] = value;
            }
        }
    return true;
}
