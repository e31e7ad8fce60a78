/*
 * Reads one channel of one voxel as a double, whatever the raster's sample type. Value finds the
 * sample's bytes with ChannelCount and BytesPerChannel, then decodes them by width and kind. No
 * state is kept, and input it cannot serve reads as 0.
 */
#include "raycaster/rayvoxelvalue.h"

#include <cmath>
#include <cstring>

#include "voxels/halffloat.h"

namespace RayVoxel {

int ChannelCount(Raster::DataType type) {
    switch (type) {
        case Raster::R8: case Raster::R16: case Raster::R32: case Raster::RF: case Raster::RHF: return 1;
        case Raster::RG8: case Raster::RG16: case Raster::RG32: case Raster::RGF: case Raster::RGHF: return 2;
        case Raster::RGB8: case Raster::RGB16: case Raster::RGB32: case Raster::RGBF: case Raster::RGBHF: return 3;
        case Raster::RGBA8: case Raster::RGBA16: case Raster::RGBA32: case Raster::RGBAF: case Raster::RGBAHF: return 4;
    }
    // A type that matches no case ends here, and the 0 makes Value return before it computes an
    // address.
    return 0;
}

int BytesPerChannel(Raster::DataType type) {
    switch (type) {
        case Raster::R8: case Raster::RG8: case Raster::RGB8: case Raster::RGBA8: return 1;
        case Raster::R16: case Raster::RG16: case Raster::RGB16: case Raster::RGBA16:
        case Raster::RHF: case Raster::RGHF: case Raster::RGBHF: case Raster::RGBAHF: return 2;
        case Raster::R32: case Raster::RG32: case Raster::RGB32: case Raster::RGBA32:
        case Raster::RF: case Raster::RGF: case Raster::RGBF: case Raster::RGBAF: return 4;
    }
    return 0;
}

double Value(const Raster& raster, int x, int y, int z, int channel) {
    const Raster::DataType type = raster.GetDataType();
    const int channels = ChannelCount(type);
    const int bytes = BytesPerChannel(type);
    const glm::ivec3 size = raster.GetSize();
    if (channels == 0 || channel < 0 || channel >= channels || !raster.Valid()) return 0.0;
    if (x < 0 || y < 0 || z < 0 || x >= size.x || y >= size.y || z >= size.z) return 0.0;
    // Channels are interleaved: in an RGB16 raster, channel 1 of x = 2 lies (2 * 3 + 1) * 2 = 14
    // bytes into the row.
    const unsigned char* p = raster.GetScanLinePtr(y, z) + (size_t(x) * channels + channel) * bytes;
    // Both tests rely on the enumerators' order: RF to RGBAF form one run and the half types come
    // after every other type.
    const bool isFloat = type >= Raster::RF && type <= Raster::RGBAF;
    const bool isHalf = type >= Raster::RHF;
    if (bytes == 1) return double(*p);
    if (bytes == 2) {
        uint16_t v;
        // Copying the bytes avoids reading through a pointer that may not be aligned for the type.
        std::memcpy(&v, p, 2);
        if (!isHalf) return double(v);
        const float f = Voxels::HalfToFloat(v);
        return std::isfinite(f) ? double(f) : 0.0;
    }
    if (isFloat) {
        float f;
        std::memcpy(&f, p, 4);
        return std::isfinite(f) ? double(f) : 0.0;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return double(v);
}

}  // namespace RayVoxel
