#pragma once
// The second counting pass: the distance of every object voxel of the convolution's image
// to the nearest background voxel (below the threshold), by jump flooding over the region,
// as an 8-bit image that replaces the convolution's in its texture and raster.
//
// Encoding of a distance d, in voxels of the finest axis of the voxel size: 0 for
// background, 64 d below 2 voxels, then 128 + 16 (d - 2) up to 255, so that a voxel at least
// two voxels deep inside an object reads 128 or more. The region's border is not background:
// an object cut by a tile's edge keeps its depth there.
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "volume/filters/ifilter.h"

class VoxelTexture;

class DistanceFieldFilter : public IFilter {
public:
    DistanceFieldFilter(const glm::vec3& voxelSize, float threshold) : IFilter(voxelSize, threshold) {}

    void SetTexture(std::shared_ptr<VoxelTexture> texture) { m_texture = std::move(texture); }
    void SetRaster(std::shared_ptr<Raster> raster) { m_raster = std::move(raster); }
    void Release();

    // The jump-flooding strides for a region: halves rounded up, down to 1 on every axis.
    static std::vector<glm::ivec3> Strides(const glm::ivec3& size);
    // The 8-bit value of a distance (see above).
    static int EncodeDistance(float distance);

    std::shared_ptr<Raster> Apply() override;

private:
    std::shared_ptr<VoxelTexture> m_texture;
    std::shared_ptr<Raster> m_raster;
};
