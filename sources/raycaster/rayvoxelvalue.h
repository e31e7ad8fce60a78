#pragma once
// One voxel's value at the raster's own sample type: 8- and 16-bit integers, 32-bit
// integers, single and half floats, each with one to four channels.
#include <cstdint>

#include "voxels/raster.h"

namespace RayVoxel {

// Channels and bytes per channel of a type; 0 for a type outside the list.
int ChannelCount(Raster::DataType type);
int BytesPerChannel(Raster::DataType type);

// The value of channel `channel` of voxel (x, y, z); 0 outside the raster or for a channel
// the type does not have. Non-finite floats read as 0.
double Value(const Raster& raster, int x, int y, int z, int channel = 0);

}  // namespace RayVoxel
