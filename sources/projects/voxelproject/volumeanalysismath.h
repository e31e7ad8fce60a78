#pragma once
// The arithmetic of the project's volume analysis, apart from the project so that it can be
// checked on its own: the rows of the mask-statistics table and the per-channel grey-value
// totals of a block.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "voxels/projectsampletypes.h"

class Raster;

namespace VolumeAnalysis {

// What one mask's statistics row is made from besides its histogram.
struct MaskRowInput {
    uint16_t maskId = 0;
    float maskedVolume = 0.0f;
    // The driver's mean intensity per channel (in bins).
    glm::vec4 means{0.0f};
    // The region's extent; the product weighs every bin.
    glm::vec3 roiDimensions{0.0f};
    int channelCount = 1;
};

// The column names of the "Mask Statistics" data for a channel count (1..4).
std::vector<std::string> MaskStatisticsColumns(int channelCount);

// The row of one mask: id, volume, then per channel min, max, sum, mean and standard
// deviation, all as "%f" texts (the id in decimal). A channel with no weight (empty bins,
// a zero-sized region) gets a deviation of 0 rather than a NaN; a channel with no filled
// bin keeps the starting min 255 and max 0.
std::vector<std::string> MaskStatisticsRow(const MaskRowInput& input, const std::vector<glm::vec4>& bins);

// The sum of every channel's samples over a block whose voxels hold `channels` interleaved
// samples of `type`. Float samples count as their non-negative integer part (NaN as 0).
// False with `error` set when the type cannot be summed (half float, unknown) or the block's
// voxel size does not match the type and channels; the sums are then all 0.
bool SumChannels(const Raster& block, ProjectIO::DataType type, int channels, std::array<uint64_t, 4>& sums,
                 std::string& error);

}  // namespace VolumeAnalysis
