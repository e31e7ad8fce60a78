#pragma once
// The smallest and largest value of each channel of a block, in the units its texture is
// sampled in (normalised integers, plain floats), with channels laid out as the texture's
// swizzle shows them, and the largest value per cell of k_cellSide voxels a side over every
// voxel a sample inside the cell interpolates (the cell grown by one voxel each way). The ray
// cast leaves out blocks and steps over cells whose values cannot show, and ends a maximum
// once nothing larger can come; an unknown range lets every value show.
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class Raster;

struct BlockValueRange {
    static constexpr int k_cellSide = 8;

    glm::vec4 min{-1e30f};
    glm::vec4 max{1e30f};
    // ceil(size / k_cellSide) cells, x fastest; empty when unknown.
    glm::ivec3 cellCount{0};
    std::vector<glm::vec4> cellMax;

    // Unknown for an invalid raster or half-float voxels.
    static BlockValueRange Of(const Raster& raster);
    bool IsKnown() const { return max.x < 1e29f; }
};
