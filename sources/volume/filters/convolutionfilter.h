#pragma once
// The first counting pass: one channel of a region of a volume texture smoothed by a kernel
// of the counting size, as an 8-bit image (the fraction of the sample range) in the output
// texture and the returned raster.
#include <memory>

#include <glm/vec3.hpp>

#include "volume/filters/ifilter.h"

class VoxelTexture;

class ConvolutionFilter : public IFilter {
public:
    ConvolutionFilter(const glm::vec3& voxelSize, float threshold) : IFilter(voxelSize, threshold) {}

    // Kernel size in full-resolution voxels.
    void SetKernelSize(const glm::vec3& kernel) { m_kernelSize = kernel; }
    void SetChannel(int channel) { m_channel = channel; }
    // First voxel and size of the region in the input texture, and the voxel size multiplier
    // of the texture's level.
    void SetRegion(const glm::ivec3& regionMin, const glm::ivec3& regionSize, const glm::vec3& scale);
    void SetInputTexture(VoxelTexture* texture) { m_inputTexture = texture; }
    void SetOutputTexture(std::shared_ptr<VoxelTexture> texture) { m_outputTexture = std::move(texture); }
    const std::shared_ptr<VoxelTexture>& GetOutputTexture() const { return m_outputTexture; }
    void ReleaseTextures();

    // The kernel in voxels of the texture's level, at least 1 per axis.
    static glm::ivec3 LevelKernel(const glm::vec3& kernel, const glm::vec3& scale);

    std::shared_ptr<Raster> Apply() override;

private:
    glm::vec3 m_kernelSize{1.0f};
    glm::vec3 m_scale{1.0f};
    glm::ivec3 m_regionSize{0};
    glm::ivec3 m_regionMin{0};
    int m_channel = 0;
    VoxelTexture* m_inputTexture = nullptr;
    std::shared_ptr<VoxelTexture> m_outputTexture;
};
