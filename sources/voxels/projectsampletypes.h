#pragma once
// The sample type and channel count of a project, and their translation to and from the
// voxel format of a Raster.
#include <cstdint>
#include <string>

#include "voxels/rasterdatatype.h"

namespace ProjectIO {

enum DataType : int32_t {
    UINT8 = 0,
    UINT16 = 1,
    UINT32 = 2,
    HALF_FLOAT = 3,
    FLOAT = 4,
};

// Used as plain counts.
enum Channels : int32_t {
    SingleChannel = 1,
    TwoChannels = 2,
    ThreeChannels = 3,
    FourChannels = 4,
};

// -1 (no type, 0 bytes per voxel) for a pair outside the table.
RasterDataTypes::DataType DataTypeAndChannelToRasterType(DataType dataType, Channels channels);
// Both outputs become -1 for a raster type outside 0..19.
void RasterTypeToDataTypeAndChannel(RasterDataTypes::DataType rasterType, DataType& dataType, Channels& channels);
// Empty for a value outside the table.
std::string GetDataTypeAsString(DataType dataType);

}  // namespace ProjectIO
