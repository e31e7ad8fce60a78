/*
 * Fills a 16-bit block by testing each voxel against every ball in whole-volume coordinates, so a
 * ball that crosses a block border continues in the next block.
 */
#include "autocount_reference.h"

#include <algorithm>
#include <cstring>

#include <glm/geometric.hpp>

namespace AutoCountReference {

Raster BallBlock(const glm::ivec3& offset, const glm::ivec3& size, const std::vector<Ball>& balls) {
    Raster r = Raster::ConstructEmpty(Raster::R16, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const glm::vec3 p(offset + glm::ivec3(x, y, z));
                uint16_t v = 0;
                for (const Ball& b : balls)
                    if (glm::length(p - b.centre) <= b.radius) v = std::max(v, b.value);
                // Copies the two bytes without relying on the row's alignment.
                std::memcpy(r.GetScanLinePtr(y, z) + 2 * x, &v, 2);
            }
    return r;
}

}  // namespace AutoCountReference
