#pragma once
// The volume benchmarks' dense input, as microscopy looks: soft bright blobs over a noisy
// background, 16-bit, so that every block holds data and no block can be skipped as empty.
// Deterministic: the same side gives the same voxels in every run and every process.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include "voxels/ireader.h"
#include "projectfileio/projectio.h"

class DenseBlobs : public IReader {
public:
    static constexpr int k_blobCount = 48;

    explicit DenseBlobs(int side) : m_side(side) {
        uint32_t state = 12345u;
        auto next = [&state] {
            state = state * 1664525u + 1013904223u;
            return float(state >> 8) / float(1u << 24);
        };
        for (int i = 0; i < k_blobCount; ++i) {
            Blob b;
            b.centre = glm::vec3(next(), next(), next()) * float(side);
            b.sigma = float(side) * (0.02f + 0.04f * next());
            b.peak = 12000.0f + 40000.0f * next();
            m_blobs.push_back(b);
        }
    }

    // Background noise between 600 and 2600, different at every voxel.
    static uint16_t Noise(int x, int y, int z) {
        uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return uint16_t(600u + h % 2000u);
    }

    Raster ReadBlock(const glm::ivec3& offset, const glm::ivec3& size, int) override {
        Raster r = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT16, ProjectIO::SingleChannel),
                                          size);
        // Only blobs within three sigmas of the block add anything worth computing; a blob's
        // Gaussian is the product of one table per axis.
        struct Near {
            float peak;
            std::vector<float> x, y, z;
        };
        std::vector<Near> near;
        const glm::vec3 low(offset), high(offset + size);
        for (const Blob& b : m_blobs) {
            const glm::vec3 q = glm::clamp(b.centre, low, high);
            if (glm::length(q - b.centre) >= 3.0f * b.sigma) continue;
            Near n{b.peak, {}, {}, {}};
            auto table = [&](std::vector<float>& t, int from, int count, float centre) {
                t.resize(size_t(count));
                for (int i = 0; i < count; ++i) {
                    const float d = float(from + i) + 0.5f - centre;
                    t[size_t(i)] = std::exp(-d * d / (2.0f * b.sigma * b.sigma));
                }
            };
            table(n.x, offset.x, size.x, b.centre.x);
            table(n.y, offset.y, size.y, b.centre.y);
            table(n.z, offset.z, size.z, b.centre.z);
            near.push_back(std::move(n));
        }
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y) {
                auto* line = reinterpret_cast<uint16_t*>(r.GetScanLinePtr(y, z));
                for (int x = 0; x < size.x; ++x) {
                    float v = float(Noise(offset.x + x, offset.y + y, offset.z + z));
                    for (const Near& n : near) v += n.peak * n.x[size_t(x)] * n.y[size_t(y)] * n.z[size_t(z)];
                    line[x] = uint16_t(std::min(v, 65535.0f));
                }
            }
        return r;
    }
    glm::ivec3 GetSize() const override { return glm::ivec3(m_side); }
    int GetFrameCount() const override { return 1; }
    ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
    ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
    bool HasSupportOfArbitraryReads() const override { return true; }

    // The whole volume as raw little-endian 16-bit voxels, x fastest (for the references).
    bool WriteRaw(const std::string& path) {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file) return false;
        bool ok = true;
        for (int z = 0; z < m_side && ok; ++z) {
            Raster slab = ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(m_side, m_side, 1), 0);
            for (int y = 0; y < m_side && ok; ++y)
                ok = std::fwrite(slab.GetScanLinePtr(y, 0), 2, size_t(m_side), file) == size_t(m_side);
        }
        return std::fclose(file) == 0 && ok;
    }

private:
    struct Blob {
        glm::vec3 centre;
        float sigma;
        float peak;
    };
    int m_side;
    std::vector<Blob> m_blobs;
};
