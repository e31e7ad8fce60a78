#pragma once
// Dense 0/1 masks as users paint and threshold them, 8-bit, deterministic:
// "blobs", 400 balls at places and radii from a fixed sequence (scaled with the side), their radii
// roughened by up to 0.8 voxel per voxel (about 7 % inside at 256^3), and "sponge", a gyroid of
// period 6 voxels plus voxel noise, thresholded near its middle (about half inside).
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "voxels/raster.h"

namespace DenseMasks {

inline uint32_t Hash(int x, int y, int z) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

inline Raster MakeBlobs(int n) {
    Raster r = Raster::ConstructEmpty(Raster::R8, glm::ivec3(n));
    uint32_t state = 2024u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 400; ++i) {
        const glm::vec3 centre = glm::vec3(next(), next(), next()) * float(n);
        const float radius = float(n) * (0.014f + 0.036f * next());
        const glm::ivec3 low = glm::max(glm::ivec3(glm::floor(centre - radius - 1.0f)), glm::ivec3(0));
        const glm::ivec3 high = glm::min(glm::ivec3(glm::ceil(centre + radius + 1.0f)), glm::ivec3(n - 1));
        for (int z = low.z; z <= high.z; ++z)
            for (int y = low.y; y <= high.y; ++y) {
                unsigned char* line = r.GetScanLinePtr(y, z);
                for (int x = low.x; x <= high.x; ++x) {
                    const float rough = radius + 0.8f * (float(Hash(x, y, z) & 0xffffu) / 65535.0f - 0.5f) * 2.0f;
                    if (glm::length(glm::vec3(x, y, z) + 0.5f - centre) <= rough) line[x] = 1;
                }
            }
    }
    return r;
}

inline Raster MakeSponge(int n) {
    Raster r = Raster::ConstructEmpty(Raster::R8, glm::ivec3(n));
    const float k = 2.0f * 3.14159265f / 6.0f;
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y) {
            unsigned char* line = r.GetScanLinePtr(y, z);
            for (int x = 0; x < n; ++x) {
                const float g = std::sin(float(x) * k) * std::cos(float(y) * k) +
                                std::sin(float(y) * k) * std::cos(float(z) * k) +
                                std::sin(float(z) * k) * std::cos(float(x) * k);
                const float noise = (float(Hash(x, y, z) & 0xffffu) / 65535.0f - 0.5f) * 2.0f;
                line[x] = g + noise > -0.03f ? 1 : 0;
            }
        }
    return r;
}

inline double InsideFraction(const Raster& mask) {
    const glm::ivec3 s = mask.GetSize();
    uint64_t inside = 0;
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y) {
            const unsigned char* line = mask.GetScanLinePtr(y, z);
            for (int x = 0; x < s.x; ++x) inside += line[x] != 0;
        }
    return double(inside) / (double(s.x) * s.y * s.z);
}

// The mask as raw bytes, x fastest, for the references.
inline bool WriteRaw(const Raster& mask, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    const glm::ivec3 s = mask.GetSize();
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y)
            out.write(reinterpret_cast<const char*>(mask.GetScanLinePtr(y, z)), std::streamsize(s.x));
    return bool(out);
}

}  // namespace DenseMasks
