// The porous slab the slab test casts, and the octree driver's way of casting it: loops over
// every voxel, in their own file so that they build optimised.
#pragma once

#include <glm/vec3.hpp>

#include "voxels/raster.h"

class RayCaster;

namespace RayCasterSlabReference {

constexpr float k_porosity = 0.3f;
const glm::ivec3 k_size(80, 80, 140);
constexpr int k_slabLow = 20, k_slabHigh = 120;  // voxels of the slab along z: 100 thick

// Channel 0 holds the slab, with pores at a hashed k_porosity of its voxels; the other
// channels of the type hold noise.
Raster MakeSlab(Raster::DataType type, float solid);

// The octree driver's cast at full resolution (its box is our box scaled by 1/2, rays from
// its low face up, eight intervals per voxel up to 512, three series per cell).
void CastLikeTheDriver(RayCaster& caster, const Raster& raster, const glm::vec3& voxel);

}  // namespace RayCasterSlabReference
