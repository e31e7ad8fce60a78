// The counting filters on the processor against a plain reference: the full (not separable)
// weighted window with clamped reads, the smoothed value rounded to a step of the samples'
// type (8 or 16 bits; floats as they are), the threshold, and the exact distance to the
// background by brute force.
#include "pointannotations/autocounting/tilefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <glm/common.hpp>

#include "voxels/raster.h"

namespace {

// The channel of voxel p of a raster, normalised (the types the fixtures use); a
// single-channel texture answers its value on channels 0 to 2 and 0 on the fourth.
float Sample(const Raster& r, const glm::ivec3& p, int channel) {
    const unsigned char* row = r.GetScanLinePtr(p.y, p.z);
    if (r.GetDataType() != Raster::RGBA8 && channel == 3) return 0.0f;
    switch (r.GetDataType()) {
        case Raster::R8: return float(row[p.x]) / 255.0f;
        case Raster::R16: return float(reinterpret_cast<const uint16_t*>(row)[p.x]) / 65535.0f;
        case Raster::RGBA8: return channel < 4 ? float(row[p.x * 4 + channel]) / 255.0f : 0.0f;
        case Raster::RF: return reinterpret_cast<const float*>(row)[p.x];
        default: return 0.0f;
    }
}

// The reference: the GPU passes' arithmetic, voxel by voxel.
std::vector<uint8_t> Reference(const Raster& node, int channel, glm::ivec3 min, glm::ivec3 size, glm::ivec3 kernel,
                               float threshold, glm::vec3 voxelSize) {
    int o[3][5];
    float w[3][5];
    int n[3];
    for (int a = 0; a < 3; ++a) n[a] = AutoCount::KernelTaps(kernel[a], o[a], w[a]);
    const glm::ivec3 last = node.GetSize() - 1;
    const double steps = node.GetDataType() == Raster::R16 ? 65535.0 : node.GetDataType() == Raster::RF ? 0.0 : 255.0;
    std::vector<double> smooth(size_t(size.x) * size.y * size.z);
    auto at = [&](int x, int y, int z) { return (size_t(z) * size.y + y) * size.x + x; };
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                double sum = 0.0, weight = 0.0;
                for (int k = 0; k < n[2]; ++k)
                    for (int j = 0; j < n[1]; ++j)
                        for (int i = 0; i < n[0]; ++i) {
                            const glm::ivec3 p = glm::clamp(min + glm::ivec3(x, y, z) + glm::ivec3(o[0][i], o[1][j], o[2][k]),
                                                            glm::ivec3(0), last);
                            const double wt = double(w[0][i]) * w[1][j] * w[2][k];
                            sum += wt * Sample(node, p, channel);
                            weight += wt;
                        }
                const double value = std::clamp(sum / weight, 0.0, 1.0);
                smooth[at(x, y, z)] = steps > 0.0 ? std::nearbyint(value * steps) : value;
            }
    // A value that rounds to 0 is never object.
    const double cut = steps > 0.0 ? std::max(threshold * float(steps) - 0.5f, 0.5f) : threshold;
    const glm::vec3 unit = voxelSize / std::min({voxelSize.x, voxelSize.y, voxelSize.z});
    std::vector<uint8_t> encoded(smooth.size());
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                float best = 1e30f;
                for (int c = 0; c < size.z; ++c)
                    for (int b = 0; b < size.y; ++b)
                        for (int a = 0; a < size.x; ++a)
                            if (smooth[at(a, b, c)] < cut) {
                                const glm::vec3 d = glm::vec3(a - x, b - y, c - z) * unit;
                                best = std::min(best, d.x * d.x + d.y * d.y + d.z * d.z);
                            }
                float e = 255.0f;
                if (best < 1e30f) {
                    const float dist = std::sqrt(best);
                    e = dist <= 0.0f ? 0.0f : dist < 2.0f ? 64.0f * dist : std::min(128.0f + 16.0f * (dist - 2.0f), 255.0f);
                }
                encoded[at(x, y, z)] = uint8_t(std::floor(e + 0.5f));
            }
    return encoded;
}

// Blobs over a dim background, with noise, so that thresholds cut through soft edges.
Raster Blobs(Raster::DataType type, glm::ivec3 size, uint32_t seed) {
    Raster r = Raster::ConstructEmpty(type, size);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<glm::vec3> centres;
    for (int i = 0; i < 4; ++i) centres.push_back(glm::vec3(size) * glm::vec3(unit(random), unit(random), unit(random)));
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            unsigned char* row = r.GetScanLinePtr(y, z);
            for (int x = 0; x < size.x; ++x) {
                float v = 0.1f * unit(random);
                for (const glm::vec3& c : centres) {
                    const glm::vec3 d = glm::vec3(x, y, z) - c;
                    v += std::exp(-(d.x * d.x + d.y * d.y + d.z * d.z) / 12.0f);
                }
                v = std::min(v, 1.0f);
                if (type == Raster::R16) reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v * 65535.0f);
                if (type == Raster::R8) row[x] = uint8_t(v * 255.0f);
                if (type == Raster::RF) reinterpret_cast<float*>(row)[x] = v;
                if (type == Raster::RGBA8)
                    for (int c = 0; c < 4; ++c) row[x * 4 + c] = uint8_t((c == 2 ? v : 1.0f - v) * 255.0f);
            }
        }
    return r;
}

TEST(TileFilter, MatchesTheVoxelByVoxelReference) {
    struct Case {
        const char* what;
        Raster::DataType type;
        int channel;
        glm::ivec3 min, size, kernel;
        float threshold;
        glm::vec3 voxelSize;
    };
    const Case cases[] = {
        {"16-bit, kernel 1, inside", Raster::R16, 0, {2, 3, 1}, {12, 8, 8}, {1, 1, 1}, 0.3f, {1, 1, 1}},
        {"16-bit, kernel 3", Raster::R16, 0, {0, 0, 0}, {16, 12, 8}, {3, 3, 3}, 0.35f, {1, 1, 1}},
        {"8-bit, wide kernel of 5 taps", Raster::R8, 1, {4, 0, 2}, {12, 16, 8}, {9, 7, 5}, 0.3f, {1, 1, 1}},
        {"float, anisotropic voxels", Raster::RF, 0, {0, 2, 0}, {16, 12, 8}, {3, 3, 1}, 0.3f, {0.5f, 0.5f, 2.0f}},
        {"RGBA, third channel", Raster::RGBA8, 2, {1, 1, 1}, {12, 12, 8}, {3, 3, 3}, 0.3f, {1, 1, 1}},
        {"one channel, the fourth reads zero: no object", Raster::R16, 3, {0, 0, 0}, {8, 8, 4}, {1, 1, 1}, 0.5f, {1, 1, 1}},
        // The region reaches past the node (rounded up to four): reads clamp to its edge.
        {"region past the node", Raster::R16, 0, {12, 14, 10}, {8, 8, 8}, {3, 3, 3}, 0.3f, {1, 1, 1}},
        // A threshold below every value: all object, no background, 255 everywhere.
        {"no background", Raster::R16, 0, {0, 0, 0}, {8, 8, 4}, {3, 3, 3}, 0.0f, {1, 1, 1}},
        // Only the peaks of the blobs: lines with several runs of object voxels, lines with
        // none, and runs that touch the region's faces.
        {"sparse peaks", Raster::R16, 0, {0, 0, 0}, {20, 16, 12}, {1, 1, 1}, 0.55f, {1, 1, 1}},
        {"sparse peaks, anisotropic", Raster::RF, 0, {0, 2, 1}, {20, 16, 12}, {1, 1, 1}, 0.5f, {1.0f, 1.5f, 2.5f}},
    };
    AutoCount::TileBuffers buffers;
    for (const Case& c : cases) {
        const Raster node = Blobs(c.type, {20, 18, 14}, 7);
        Raster out;
        ASSERT_TRUE(AutoCount::FilterTile(node, c.channel, c.min, c.size, c.kernel, c.threshold, c.voxelSize, out,
                                          buffers))
            << c.what;
        ASSERT_EQ(out.GetDataType(), Raster::R8);
        ASSERT_EQ(out.GetSize(), c.size);
        const std::vector<uint8_t> want = Reference(node, c.channel, c.min, c.size, c.kernel, c.threshold, c.voxelSize);
        int off = 0, objects = 0;
        for (int z = 0; z < c.size.z; ++z)
            for (int y = 0; y < c.size.y; ++y)
                for (int x = 0; x < c.size.x; ++x) {
                    const int got = out.GetScanLinePtr(y, z)[x];
                    const int expected = want[(size_t(z) * c.size.y + y) * c.size.x + x];
                    objects += expected > 0;
                    // Summing in another order may move a smoothed value across a rounding
                    // edge: one step there, never more.
                    if (got != expected) ++off;
                    ASSERT_LE(std::abs(got - expected), 32) << c.what << " at " << x << " " << y << " " << z;
                }
        EXPECT_LE(off, int(want.size()) / 50) << c.what;
        if (c.threshold == 0.0f) {
            EXPECT_EQ(off, 0) << c.what;
        }
        if (std::string(c.what).find("no object") != std::string::npos) {
            EXPECT_EQ(objects, 0) << c.what;
        }
    }
}

// A flat background under a bright cube, at the lowest threshold the counter is given
// (1/255): whether the background is object is decided at the samples' own precision. A
// 16-bit background of 200 is below 1/255 of the range (257) and must stay background,
// though it rounds to one 8-bit step.
TEST(TileFilter, AFlatBackgroundIsComparedAtTheSamplesPrecision) {
    struct Case {
        const char* what;
        Raster::DataType type;
        float background, cube;  // fractions of the range
        bool backgroundIsObject;
    };
    const Case cases[] = {
        {"16-bit background of 200", Raster::R16, 200.0f / 65535.0f, 0.5f, false},
        {"16-bit background of 300", Raster::R16, 300.0f / 65535.0f, 0.5f, true},
        {"8-bit background of 1", Raster::R8, 1.0f / 255.0f, 0.5f, true},
        {"8-bit background of 0", Raster::R8, 0.0f, 0.5f, false},
        {"float background of 0.003", Raster::RF, 0.003f, 0.5f, false},
    };
    AutoCount::TileBuffers buffers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const glm::ivec3 size(16, 16, 16);
        Raster node = Raster::ConstructEmpty(c.type, size);
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    const bool inside = x >= 6 && x < 10 && y >= 6 && y < 10 && z >= 6 && z < 10;
                    const float v = inside ? c.cube : c.background;
                    unsigned char* row = node.GetScanLinePtr(y, z);
                    if (c.type == Raster::R16) reinterpret_cast<uint16_t*>(row)[x] = uint16_t(std::lround(v * 65535.0f));
                    if (c.type == Raster::R8) row[x] = uint8_t(std::lround(v * 255.0f));
                    if (c.type == Raster::RF) reinterpret_cast<float*>(row)[x] = v;
                }
        Raster out;
        ASSERT_TRUE(AutoCount::FilterTile(node, 0, {0, 0, 0}, size, {1, 1, 1}, 1.0f / 255.0f, {1, 1, 1}, out, buffers));
        EXPECT_EQ(out.GetScanLinePtr(0, 0)[0] != 0, c.backgroundIsObject) << "a corner of the background";
        EXPECT_NE(out.GetScanLinePtr(8, 8)[8], 0) << "the cube's middle";
        if (!c.backgroundIsObject) {
            EXPECT_EQ(out.GetScanLinePtr(8, 8)[8], 128) << "two voxels from the background";
        }
    }
}

TEST(TileFilter, RefusesWhatItCannotRead) {
    AutoCount::TileBuffers buffers;
    Raster out;
    EXPECT_FALSE(AutoCount::FilterTile(Raster(), 0, {0, 0, 0}, {4, 4, 4}, {1, 1, 1}, 0.5f, {1, 1, 1}, out, buffers));
    const Raster node = Blobs(Raster::R8, {8, 8, 8}, 1);
    EXPECT_FALSE(AutoCount::FilterTile(node, 0, {0, 0, 0}, {0, 4, 4}, {1, 1, 1}, 0.5f, {1, 1, 1}, out, buffers));
}

TEST(TileFilter, TapsSpreadOverTheWindow) {
    struct Case {
        int size;
        std::vector<int> offsets;
    };
    const Case cases[] = {{1, {0}}, {2, {-1, 0, 1}}, {3, {-1, 0, 1}}, {5, {-2, -1, 0, 1, 2}}, {7, {-3, -2, 0, 2, 3}},
                          {11, {-5, -2, 0, 2, 5}}};
    for (const Case& c : cases) {
        int o[5];
        float w[5];
        const int n = AutoCount::KernelTaps(c.size, o, w);
        EXPECT_EQ(std::vector<int>(o, o + n), c.offsets) << c.size;
        EXPECT_FLOAT_EQ(w[n / 2], 1.0f);
        if (n > 1) {
            EXPECT_FLOAT_EQ(w[0], std::exp(-2.0f));
        }
    }
}

}  // namespace
