#pragma once
// Small helpers for raster tests: fill voxels from a formula and read them back.
#include <cstring>
#include <functional>

#include "voxels/raster.h"

namespace QvTest {

// Sample `channel` of voxel (x, y, z), read as T.
template <typename T>
T Sample(const Raster& r, int x, int y, int z, int channel = 0) {
    T value;
    std::memcpy(&value, r.GetScanLinePtr(y, z) + r.GetBytesPerVoxel() * x + sizeof(T) * channel, sizeof(T));
    return value;
}

template <typename T>
void SetSample(Raster& r, int x, int y, int z, int channel, T value) {
    std::memcpy(r.GetScanLinePtr(y, z) + r.GetBytesPerVoxel() * x + sizeof(T) * channel, &value, sizeof(T));
}

// A raster of the type whose every sample is f(x, y, z, channel).
template <typename T>
Raster MakeRaster(Raster::DataType type, glm::ivec3 size, int channels,
                  const std::function<T(int, int, int, int)>& f) {
    Raster r = Raster::ConstructEmpty(type, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < channels; ++c) SetSample<T>(r, x, y, z, c, f(x, y, z, c));
    return r;
}

inline bool SameBytes(const Raster& a, const Raster& b) {
    return a.GetDataSize() == b.GetDataSize() && a.GetDataType() == b.GetDataType() && a.GetSize() == b.GetSize() &&
           (a.GetDataSize() == 0 || std::memcmp(a.GetBuffer().get(), b.GetBuffer().get(), a.GetDataSize()) == 0);
}

}  // namespace QvTest
