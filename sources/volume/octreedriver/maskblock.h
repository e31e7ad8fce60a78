#pragma once
// A mask block with its place: the block's mask voxels and its first corner, in voxels of
// its level. What a host holds of one block of the mask octree.
#include <glm/vec3.hpp>

#include "voxels/raster.h"

struct MaskBlock {
    Raster raster;
    glm::vec3 offset{0.0f};
};
