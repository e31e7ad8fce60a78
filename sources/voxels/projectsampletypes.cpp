/*
 * Translates between a sample type with a channel count and the single raster type number, by
 * arithmetic on the enum values instead of a table. The two conversions are inverses over 0..19,
 * so renumbering either enum means changing both functions and the constants they share.
 */
#include "voxels/projectsampletypes.h"

namespace ProjectIO {

namespace {
// Raster types come in two runs: the integer types ordered by channels then width, then
// the float and half-float types ordered by channels.
constexpr int k_integerWidths = 3;
constexpr int k_firstFloatType = 12;
constexpr int k_firstHalfType = 16;
constexpr int k_typeCount = 20;
}  // namespace

RasterDataTypes::DataType DataTypeAndChannelToRasterType(DataType dataType, Channels channels) {
    const int c = static_cast<int>(channels);
    if (c < 1 || c > 4) return static_cast<RasterDataTypes::DataType>(-1);
    switch (dataType) {
        case UINT8:
        case UINT16:
        case UINT32:
            // UINT8, UINT16 and UINT32 must stay 0, 1 and 2 for this: UINT16 with three channels
            // gives 2 * 3 + 1 = 7, RGB16.
            return static_cast<RasterDataTypes::DataType>((c - 1) * k_integerWidths + static_cast<int>(dataType));
        // The float types need their own cases, since ProjectIO numbers HALF_FLOAT before FLOAT
        // while the raster types run the other way.
        case FLOAT:
            return static_cast<RasterDataTypes::DataType>(k_firstFloatType + c - 1);
        case HALF_FLOAT:
            return static_cast<RasterDataTypes::DataType>(k_firstHalfType + c - 1);
    }
    return static_cast<RasterDataTypes::DataType>(-1);
}

void RasterTypeToDataTypeAndChannel(RasterDataTypes::DataType rasterType, DataType& dataType, Channels& channels) {
    const int t = static_cast<int>(rasterType);
    if (t < 0 || t >= k_typeCount) {
        dataType = static_cast<DataType>(-1);
        channels = static_cast<Channels>(-1);
    } else if (t >= k_firstHalfType) {
        dataType = HALF_FLOAT;
        channels = static_cast<Channels>(t - k_firstHalfType + 1);
    } else if (t >= k_firstFloatType) {
        dataType = FLOAT;
        channels = static_cast<Channels>(t - k_firstFloatType + 1);
    } else {
        // Undoes the formula above: 7 gives 7 % 3 = 1, UINT16, and 7 / 3 + 1 = 3 channels.
        dataType = static_cast<DataType>(t % k_integerWidths);
        channels = static_cast<Channels>(t / k_integerWidths + 1);
    }
}

std::string GetDataTypeAsString(DataType dataType) {
    switch (dataType) {
        case UINT8: return "8-Bit";
        case UINT16: return "16-Bit";
        case UINT32: return "32-Bit";
        case HALF_FLOAT: return "Half-Float";
        case FLOAT: return "Float";
    }
    return {};
}

}  // namespace ProjectIO
