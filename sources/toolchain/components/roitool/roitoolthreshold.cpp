/*
 * Converts a render threshold into the units of stored samples and marks the voxels that fall
 * inside it. ThresholdWindow yields the two bounds and MarkForeground compares each voxel's
 * channels with them, so both must be given the same sample width.
 */
#include "toolchain/components/roitool/roitoolthreshold.h"

#include <algorithm>
#include <cmath>
#include <cstring>

std::pair<double, double> ThresholdWindow(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c, bool exponential,
                                          bool normalised, int bytesPerSample) {
    double low = a.x, high = a.y;
    if (exponential && !normalised) {
        low = std::exp(double(a.x));
        high = std::exp(double(a.y));
    } else if (exponential && normalised) {
        // Each end has its own pair of bounds, x for low and y for high. With exponentiated bounds
        // 0.2 and 0.8, a value of 0.5 maps to 0.3 / 0.6 = 0.5. The two bounds of a pair must
        // differ, as their difference is the divisor.
        const double e0 = std::exp(double(b.x)), e1 = std::exp(double(b.y));
        const double f0 = std::exp(double(c.x)), f1 = std::exp(double(c.y));
        low = std::min((std::exp(double(a.x)) - e0) / (f0 - e0), f0);
        high = std::min((std::exp(double(a.y)) - e1) / (f1 - e1), f1);
    }
    if (bytesPerSample == 1 || bytesPerSample == 2 || bytesPerSample == 4) {
        // The largest unsigned sample of that width: 255, 65535 or 4294967295.
        const double scale = std::pow(2.0, 8.0 * bytesPerSample) - 1.0;
        low *= scale;
        high *= scale;
    }
    return {low, high};
}

bool MarkForeground(const Raster& image, int channels, double low, double high, Raster& foreground) {
    const glm::ivec3 size = image.GetSize();
    const size_t voxelBytes = image.GetBytesPerVoxel();
    // The channel count is tested first because the remainder divides by it. Six bytes in three
    // channels pass as 2-byte samples. A refusal here leaves `foreground` untouched.
    if (channels < 1 || voxelBytes == 0 || voxelBytes % size_t(channels) != 0 || !image.Valid()) return false;
    const size_t n = voxelBytes / size_t(channels);
    if (n != 1 && n != 2 && n != 4) return false;
    foreground = Raster::ConstructEmpty(Raster::R8, size);
    if (!foreground.Valid()) return false;
    // Samples and bounds compare as floats: 0.6 of 255 is 153 exactly, so 153 is outside.
    const float lo = float(low), hi = float(high);
    bool any = false;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            const unsigned char* row = image.GetScanLinePtr(y, z);
            unsigned char* out = foreground.GetScanLinePtr(y, z);
            for (int x = 0; x < size.x; ++x) {
                const unsigned char* voxel = row + size_t(x) * voxelBytes;
                for (int j = 0; j < channels; ++j) {
                    const unsigned char* s = voxel + size_t(j) * n;
                    double v = 0.0;
                    if (n == 1) {
                        v = s[0];
                    } else if (n == 2) {
                        uint16_t w;
                        // Copied rather than read through a cast pointer, since the byte row need
                        // not be aligned for a wider type.
                        std::memcpy(&w, s, 2);
                        v = w;
                    } else {
                        uint32_t w;
                        std::memcpy(&w, s, 4);
                        v = w;
                    }
                    // 32-bit samples above 2^24 are rounded here: 16777217 becomes 16777216.
                    const float f = float(v);
                    if (f > lo && f < hi) {
                        out[x] = 1;
                        any = true;
                        // One matching channel is enough; this leaves the channel loop only.
                        break;
                    }
                }
            }
        }
    return any;
}
