#pragma once
// The statistics passes over the blocks the volume draw has just chosen: one compute
// dispatch per block into a storage buffer of counters, read back in the same frame, and
// the host-side folding of those counters (block weights, normalising, automatic window
// and threshold). Frame thread only for the GPU part; the folding is plain arithmetic.
#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "volume/octreedriver/aabbf.h"
#include "volume/octreedriver/voxeltexture.h"

namespace KZ {
class Shader;
}

namespace AnalysisPasses {

// Storage-buffer binding points of the programs.
constexpr uint32_t k_histogramBinding = 4;
constexpr uint32_t k_colocBinding = 2;
constexpr uint32_t k_countBinding = 3;
constexpr uint32_t k_profileBinding = 1;
constexpr uint32_t k_maskValueCount = 65536;

// One drawn block as the passes see it.
struct Block {
    VoxelTexture texture;
    VoxelTexture maskBlock;  // bound to unit 6 in octree-mask mode, else left empty
    glm::vec3 bbMin{0.0f};   // in the volume's unit box
    glm::vec3 bbMax{1.0f};
};

// Uniforms every pass receives.
struct CommonUniforms {
    glm::vec4 intensity{1.0f};
    glm::vec4 contrast{1.0f};
    glm::vec4 thresholdLow{0.0f};
    glm::vec4 thresholdHigh{1.0f};
    glm::vec4 windowLow{0.0f};
    glm::vec4 windowHigh{1.0f};
    int32_t useMask = 0;
    uint32_t maskID = 1;
    float maskType = 0.0f;
    glm::mat4 roiInverse{1.0f};
    int32_t overlapMask = 0;
};

// Full-resolution voxels one voxel of a block with this box stands for.
float BlockWeight(const aabbf& box, const glm::ivec3& blockSize);
// The block's box in the volume's unit box.
void NormalisedBox(const aabbf& volume, const aabbf& box, glm::vec3& bbMin, glm::vec3& bbMax);

// The raw counters of each pass (layouts as the programs write them). An empty block list,
// a missing program or an empty block size give no counters; unit 6 must hold the mask.
std::vector<uint32_t> RunHistogram(KZ::Shader* program, const std::vector<Block>& blocks, const glm::ivec3& blockSize,
                                   const CommonUniforms& common, int channelCount, int bins);
std::vector<uint32_t> RunColocal(KZ::Shader* program, const std::vector<Block>& blocks, const glm::ivec3& blockSize,
                                 const CommonUniforms& common, int channel1, int channel2);
std::vector<uint32_t> RunCount(KZ::Shader* program, const std::vector<Block>& blocks, const glm::ivec3& blockSize,
                               const CommonUniforms& common);
// Intensity along the rays of a sampling box: per plane pixel and distance interval three
// series (intensity sum, voxels, non-empty voxels), each voxel counting `voxelWeights[i]`
// full-resolution voxels for block i. d intervals (1 to 512) and the plane resolution come
// from the ray caster; weights is 1/c in the first c components.
struct ProfileSetup {
    int32_t intervals = 0;
    glm::mat4 boxInverse{1.0f};
    glm::vec3 objectDimensions{1.0f};
    glm::vec2 planeResolution{0.0f};
    glm::vec4 weights{1.0f, 0.0f, 0.0f, 0.0f};
};
std::vector<uint32_t> RunIntensityVsDistance(KZ::Shader* program, const std::vector<Block>& blocks,
                                             const glm::ivec3& blockSize, const CommonUniforms& common,
                                             const ProfileSetup& setup, const std::vector<uint32_t>& voxelWeights);
// (1/c, ...) in the first c components.
glm::vec4 ChannelWeights(int channelCount);

// The cull pass: every block voxel whose first channel lies within the native thresholds
// gets `cullValue` in the mask image (unit 2, 16-bit): the dense mask `denseMask` of the
// whole volume, or in octree-mask mode (common.maskType 1) each block's own mask block.
struct CullSetup {
    glm::ivec3 rasterSize{0};
    int32_t cullValue = 1;
    glm::vec4 nativeLow{0.0f};
    glm::vec4 nativeHigh{1.0f};
};
// False when nothing could run (no program, no blocks, no block size).
bool RunCull(KZ::Shader* program, const std::vector<Block>& blocks, const glm::ivec3& blockSize,
             const CommonUniforms& common, const CullSetup& setup, const VoxelTexture& denseMask);

// ---- folding the counters -------------------------------------------------------------------
struct HistogramSums {
    std::vector<glm::vec4> histogram;  // weighted counts per bin, component = channel
    glm::vec4 totals{0.0f};
    float extra = 0.0f;  // weighted sum of the per-block extra counters
};
// counters: n × (channels × bins + 1); weights: n. Mismatched sizes give empty sums.
HistogramSums FoldHistogram(const std::vector<uint32_t>& counters, const std::vector<float>& weights,
                            int channelCount, int bins);
// S0/S1 and S0/S2 (0 where the divisor is not positive) from 3 × n counters.
glm::vec2 FoldColoc(const std::vector<uint32_t>& counters, const std::vector<float>& weights);
// Weighted voxels per mask value into `volumes` (65,536 entries, overwritten).
void FoldCount(const std::vector<uint32_t>& counters, const std::vector<float>& weights, float* volumes);

// The stored value of a log-scaled render parameter (range -4..0) whose native value is bin/255.
float LogParameterForBin(int bin);
// Automatic window of one channel of a normalised 256-bin histogram: (lo, hi) bins.
glm::ivec2 AutoWindowBins(const std::vector<glm::vec4>& normalised, int channel, const glm::vec2& saturation);
// Automatic threshold bin of one channel of a normalised 256-bin histogram.
int AutoThresholdBin(const std::vector<glm::vec4>& normalised, int channel);

}  // namespace AnalysisPasses

// Barron's generalized histogram threshold: the bin index that splits the histogram best.
// Fewer than two bins give 0.
int ComputeHistogramThreshold(const std::vector<double>& histogram);
