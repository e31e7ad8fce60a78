#pragma once
// The voxel formats of a Raster, apart from the class so that the project sample types can
// name them without the whole voxel buffer. Raster derives from it: Raster::DataType, Raster::R8.
#include <cstdint>

struct RasterDataTypes {
    // Sample type and channel count per value: see ProjectIO::RasterTypeToDataTypeAndChannel.
    enum DataType : int32_t {
        R8 = 0,
        R16 = 1,
        R32 = 2,
        RG8 = 3,
        RG16 = 4,
        RG32 = 5,
        RGB8 = 6,
        RGB16 = 7,
        RGB32 = 8,
        RGBA8 = 9,
        RGBA16 = 10,
        RGBA32 = 11,
        RF = 12,
        RGF = 13,
        RGBF = 14,
        RGBAF = 15,
        RHF = 16,
        RGHF = 17,
        RGBHF = 18,
        RGBAHF = 19,
    };
};
