#pragma once
// The voxels of a data frame pushed by the host, turned into a raster of the project's
// voxel format.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "voxels/raster.h"

namespace Conversion {

// Why a channel list cannot be used with a project of `projectChannels` channels, or empty:
// it must name at least one channel, each once, each below the project's count.
std::string CheckChannelList(const std::vector<int>& channels, int projectChannels);

// A raster of `size` voxels of `type` (a type of `projectChannels` channels) from `data`.
// When `channels` is 0, 1, ... (every channel in order), `data` is laid out as a raster of
// that type (rows padded to 4 bytes). Otherwise it holds the listed channels only, tightly
// packed, and sample j of each voxel goes to channel channels[j]; the others stay 0. Invalid
// when the list or the sample width cannot be used.
Raster CopyDataFrame(const unsigned char* data, const glm::ivec3& size, const std::vector<int>& channels,
                     RasterDataTypes::DataType type, int projectChannels);

}  // namespace Conversion
