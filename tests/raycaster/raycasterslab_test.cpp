// A synthetic porous slab cast the way the octree driver casts: its box convention, its
// widening of small grids and its binning of voxels into plane pixels and distance intervals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "fakeraycasterhost.h"
#include "raycaster/raycaster.h"
#include "raycaster/rayvoxelvalue.h"

namespace {

constexpr float k_porosity = 0.3f;
const glm::ivec3 k_size(80, 80, 140);
constexpr int k_slabLow = 20, k_slabHigh = 120;  // voxels of the slab along z: 100 thick

bool IsPore(int x, int y, int z) {
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h % 10000u) < k_porosity * 10000.0f;
}

// `value(x, y, z, channel)` fills every channel of a raster of the given type.
Raster MakeSlab(Raster::DataType type, float solid) {
    Raster raster = Raster::ConstructEmpty(type, k_size);
    const int channels = RayVoxel::ChannelCount(type);
    const int bytes = RayVoxel::BytesPerChannel(type);
    const bool isFloat = type >= Raster::RF && type <= Raster::RGBAF;
    for (int z = k_slabLow; z < k_slabHigh; ++z)
        for (int y = 0; y < k_size.y; ++y)
            for (int x = 0; x < k_size.x; ++x) {
                if (IsPore(x, y, z)) continue;
                unsigned char* p = raster.GetScanLinePtr(y, z) + size_t(x) * channels * bytes;
                // The analysed channel 0 holds the slab; the others hold noise that must not be read.
                for (int c = 0; c < channels; ++c) {
                    const float v = c == 0 ? solid : 7.0f;
                    unsigned char* q = p + size_t(c) * bytes;
                    if (isFloat) std::memcpy(q, &v, 4);
                    else if (bytes == 2) { const uint16_t u = uint16_t(v); std::memcpy(q, &u, 2); }
                    else *q = uint8_t(v);
                }
            }
    return raster;
}

// The octree driver's cast at full resolution (its box is our box scaled by 1/2, rays from
// its low face up, eight intervals per voxel up to 512, three series per cell).
void CastLikeTheDriver(RayCaster& caster, const Raster& raster, const glm::vec3& voxel) {
    caster.FitPlaneResolution(voxel);
    const float r = caster.GetPlaneResolution().x;
    if (r <= RayCaster::k_maxPlaneResolution - 24.0f) {
        const glm::mat4 M = caster.GetBoxTransform();
        const glm::vec3 u0(M[0]), u1(M[1]), u2(M[2]), c(M[3]);
        glm::mat4 Q(1.0f);
        Q[0] = glm::vec4(glm::normalize(u0), 0.0f);
        Q[1] = glm::vec4(glm::normalize(u1), 0.0f);
        Q[2] = glm::vec4(glm::normalize(u2), 0.0f);
        const float s = (r + 24.0f) / r;
        const glm::mat4 widened = glm::translate(glm::mat4(1.0f), c) * Q * glm::scale(glm::mat4(1.0f), {s, 1.0f, s}) *
                                  glm::inverse(Q) * glm::translate(glm::mat4(1.0f), -c) * M;
        caster.SaveBoxTransform(true, M);
        caster.SetBoxTransform(widened);
        caster.SetPlaneResolution(caster.GetPlaneResolution() + glm::vec2(24.0f));
    }
    const glm::vec3 w(caster.GetBoxTransform()[1]);
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) sum += w[i] * w[i] * 64.0f / (voxel[i] * voxel[i]);
    const int d = int(std::min(std::lround(std::sqrt(sum)), 512L));
    const glm::ivec2 res(caster.GetPlaneResolution());
    const glm::mat4 inverse = glm::inverse(caster.GetBoxTransform());
    const size_t P = size_t(res.x) * res.y;
    std::vector<std::vector<float>> tables[3];
    for (auto& t : tables) t.assign(P, std::vector<float>(size_t(d), 0.0f));
    const glm::vec3 half = glm::vec3(k_size) * 0.5f;
    for (int z = 0; z < k_size.z; ++z)
        for (int y = 0; y < k_size.y; ++y)
            for (int x = 0; x < k_size.x; ++x) {
                const glm::vec3 object = (glm::vec3(x, y, z) + 0.5f - half) * voxel;
                const glm::vec3 b = glm::vec3(inverse * glm::vec4(object, 1.0f)) + 0.5f;
                if (glm::any(glm::lessThan(b, glm::vec3(0.0f))) || glm::any(glm::greaterThanEqual(b, glm::vec3(1.0f))))
                    continue;
                const size_t q = size_t(int(b.z * float(res.y))) * res.x + size_t(int(b.x * float(res.x)));
                const size_t k = size_t(b.y * float(d));
                const double v = RayVoxel::Value(raster, x, y, z, 0);
                tables[0][q][k] += float(v);
                tables[1][q][k] += 1.0f;
                if (v > 0.0) tables[2][q][k] += 1.0f;
            }
    caster.SetIntensityProfiles(tables[0], tables[1], tables[2]);
}

}  // namespace

// Thickness and porosity of the slab at every sample type the projects store, read from
// channel 0 of multi-channel data.
TEST(RayCasterSlab, ThicknessAndPorosityWithinTwoPercent) {
    struct Case {
        Raster::DataType type;
        float solid;
    } cases[] = {{Raster::R8, 200.0f}, {Raster::R16, 40000.0f}, {Raster::RF, 0.75f}, {Raster::RG8, 3.0f},
                 {Raster::RGBA16, 1000.0f}};
    const glm::vec3 voxel(0.5f, 0.5f, 0.5f);
    for (const Case& c : cases) {
        FakeRayCasterHost host;
        host.raster = MakeSlab(c.type, c.solid);
        host.volume.projectName = "slab";
        host.volume.unit = "\xCE\xBC" "m";
        host.volume.voxelSize = voxel;
        host.volume.stackSize = glm::vec3(k_size) * voxel;
        host.volume.dataType = c.type;
        host.volume.sampleWeight = 1.0f;
        host.volume.totalGrayLevelEstimate = 1000;
        RayCaster caster;
        caster.SetHost(&host);
        // Box: 48 x 48 voxels across, 130 voxels deep along z (rays from +z down), right-handed.
        glm::mat4 box(0.0f);
        box[0] = glm::vec4(24.0f * voxel.x, 0, 0, 0);
        box[1] = glm::vec4(0, 0, 65.0f * voxel.z, 0);
        box[2] = glm::vec4(0, -24.0f * voxel.y, 0, 0);
        box[3] = glm::vec4(0, 0, 0, 1);
        caster.SetBox(box);
        caster.SetHasUnsavedCast(true);
        CastLikeTheDriver(caster, host.raster, voxel);
        ASSERT_TRUE(caster.HasResults());
        caster.Update();  // finds, analyses and saves the cast as site 0
        ASSERT_EQ(caster.GetSites().size(), 1u) << c.type;
        const RaySite& site = caster.GetSites().at(0);
        const float thickness = float(k_slabHigh - k_slabLow) * voxel.z;
        EXPECT_NEAR(site.thickness, thickness, 0.02f * thickness) << c.type;
        EXPECT_NEAR(site.porosity, k_porosity, 0.02f * k_porosity) << c.type;
        EXPECT_NEAR(site.grayLevel, c.solid * (1.0f - k_porosity), 0.02f * c.solid) << c.type;
        EXPECT_EQ(site.box, box) << "the saved box is the unenlarged one";
        // 48 x 48 half-voxels of a micrometre: 576 square micrometres in square metres.
        EXPECT_NEAR(site.area, 576e-12f, 1e-15f);
        EXPECT_EQ(caster.GetMissedRays(), 0);
    }
}
