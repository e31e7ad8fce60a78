// The automatic counting test's generated volumes: a loop over every voxel and ball, in its
// own file so that it builds optimised.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "voxels/raster.h"

namespace AutoCountReference {

struct Ball {
    glm::vec3 centre;  // voxel i's centre at i
    float radius;
    uint16_t value;
};

// The 16-bit block at `offset` of size `size` of a volume of balls over 0: each voxel holds
// the largest value of the balls it lies in.
Raster BallBlock(const glm::ivec3& offset, const glm::ivec3& size, const std::vector<Ball>& balls);

}  // namespace AutoCountReference
