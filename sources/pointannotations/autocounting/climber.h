#pragma once
// From the distance image of a tile to object centres: seeds on a grid of the kernel's
// spacing climb to the local maxima of the image, the maxima of 128 or more are detections,
// and detections of one object are merged (duplicates, and those whose balls of the kernel
// radius overlap enough). The climb runs on the GPU (RunGPU, frame thread) or the processor
// (RunCPU, any number of threads at once); positions are in model space.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

class Raster;
class VoxelTexture;

class Climber {
public:
    // `kernel` in full-resolution voxels, at least 1 per axis.
    Climber(const glm::vec3& voxelSize, const glm::vec3& kernel);

    // The tile's filtered texture and raster, its centre and its level's scale, for RunGPU.
    void Setup(std::shared_ptr<VoxelTexture> texture, std::shared_ptr<Raster> raster, const glm::vec3& centre,
               const glm::vec3& scale);
    // The tile's detections climbed on the GPU, merged.
    std::vector<glm::vec3> RunGPU();
    // The same climb on the GPU without the merge: the raw detections, one per seed cell.
    std::vector<glm::vec3> ClimbGPU();
    // The tile's raw detections climbed on the processor, in seed order (an object reached by
    // several seeds appears several times). Reads only the kernel and the voxel size.
    std::vector<glm::vec3> RunCPU(const Raster& raster, const glm::vec3& centre, const glm::vec3& scale) const;
    // One position per object: repeats and overlapping detections folded into weighted
    // centroids. The result does not depend on the order of the input.
    std::vector<glm::vec3> MergeDetections(const std::vector<glm::vec3>& positions);

    // Progress of the last merge, 0 to 1 (five phases of a fifth each); 1 once it ended.
    float GetProgress() const;

    // The seed spacing (and window radius) for a kernel at a level's scale, at least 1.
    static glm::ivec3 Spacing(const glm::vec3& kernel, const glm::vec3& scale);
    // The overlap weight (intersection over union) of two balls of radius r, d apart.
    static float OverlapWeight(float d, float r);
    // The voxel a seed climbs to in an 8-bit raster.
    static glm::ivec3 Climb(const Raster& raster, glm::ivec3 seed, const glm::ivec3& spacing);

    const glm::vec3& GetKernel() const { return m_kernel; }

private:
    void StartPhase(uint64_t total);
    void Step() { ++m_progressCount; }
    void EndPhase();

    std::shared_ptr<VoxelTexture> m_texture;
    std::shared_ptr<Raster> m_raster;
    glm::vec3 m_voxelSize;
    glm::vec3 m_kernel;
    glm::vec3 m_scale{1.0f};
    glm::vec3 m_centre{0.0f};
    std::atomic<float> m_progressBase{0.0f};
    std::atomic<uint64_t> m_progressCount{0};
    std::atomic<uint64_t> m_progressTotal{1};
};
