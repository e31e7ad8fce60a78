// Each GPU pass of automatic counting against a processor reference of its contract, on
// regions of 4, 8 and 64 voxels a side: the smoothing convolution, the jump-flooded distance
// field and the climb.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <iterator>
#include <tuple>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include "pointannotations/autocounting/climber.h"
#include "volume/filters/convolutionfilter.h"
#include "volume/filters/distancefieldfilter.h"
#include "volume/octreedriver/voxeltexture.h"
#include "voxels/raster.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "countingpasses_reference.h"
#include "support/gltestsupport.h"

namespace {

// Points the shared shader manager at the shader folder for the length of each test. The base
// class sets up first and tears down last, so the folder is changed only between those two calls.
class CountingPassesTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    }
    void TearDown() override {
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        QvTest::GLTest::TearDown();
    }
};

uint8_t At(const Raster& r, const glm::ivec3& p) { return r.GetScanLinePtr(p.y, p.z)[p.x]; }
void Set(Raster& r, const glm::ivec3& p, uint8_t v) { r.GetScanLinePtr(p.y, p.z)[p.x] = v; }

// The balls and the processor references are built in their own, optimised file.
using CountingPassesReference::Balls;

const glm::ivec3 k_regions[] = {glm::ivec3(4), glm::ivec3(8), glm::ivec3(64)};

TEST_F(CountingPassesTest, ConvolutionEqualsItsReference) {
    // One generator runs through all the cases, so each region and kernel gets different noise.
    std::mt19937 random(5);
    for (const glm::ivec3& region : k_regions) {
        // These sizes cover the three tap layouts: a single tap, three adjacent taps, and five
        // taps that skip voxels, at offsets up to 4.
        for (const int kernel : {1, 3, 9}) {
            // A 16-bit texture a little larger than the region, read from an offset.
            const glm::ivec3 inputSize = region + glm::ivec3(6, 3, 5);
            // This leaves margins of 2, 1 and 3 voxels before the region and 4, 2 and 2 after it.
            // Kernel 3 reaches one voxel and stays inside the input; kernel 9 reaches four, so its
            // reads are clamped on all sides but the far x.
            const glm::ivec3 regionMin(2, 1, 3);
            Raster input = Raster::ConstructEmpty(Raster::R16, inputSize);
            std::uniform_int_distribution<int> sample(0, 65535);
            for (int z = 0; z < inputSize.z; ++z)
                for (int y = 0; y < inputSize.y; ++y)
                    for (int x = 0; x < inputSize.x; ++x) {
                        const uint16_t v = uint16_t(sample(random));
                        std::memcpy(input.GetScanLinePtr(y, z) + 2 * x, &v, 2);
                    }
            VoxelTexture texture;
            texture.Create();
            texture.Upload(input);
            ConvolutionFilter filter(glm::vec3(1.0f), 0.5f);
            filter.SetKernelSize(glm::vec3(float(kernel)));
            filter.SetChannel(0);
            filter.SetRegion(regionMin, region, glm::vec3(1.0f));
            // The input goes in as a plain pointer, so the texture must outlive Apply; the output
            // texture is shared.
            filter.SetInputTexture(&texture);
            auto output = std::make_shared<VoxelTexture>();
            output->Create();
            filter.SetOutputTexture(output);
            const std::shared_ptr<Raster> result = filter.Apply();
            ASSERT_TRUE(result);
            // The size is checked before the loops, which index the result by the region's
            // coordinates.
            ASSERT_EQ(result->GetSize(), region);
            const Raster expected = CountingPassesReference::Convolution(input, regionMin, region, kernel);
            int worst = 0;
            for (int z = 0; z < region.z; ++z)
                for (int y = 0; y < region.y; ++y)
                    for (int x = 0; x < region.x; ++x)
                        worst = std::max(worst, std::abs(int(At(expected, {x, y, z})) - int(At(*result, {x, y, z}))));
            // One 8-bit step is allowed because the reference sums in double precision and a value
            // near a half may round the other way.
            EXPECT_LE(worst, 1) << "region " << region.x << ", kernel " << kernel;
        }
    }
    // The quotients are 0.25, 1.5 and 2.25; their fractions are dropped, and the first is raised
    // from 0 to 1.
    EXPECT_EQ(ConvolutionFilter::LevelKernel(glm::vec3(0.5f, 3.0f, 9.0f), glm::vec3(2.0f, 2.0f, 4.0f)),
              glm::ivec3(1, 1, 2))
        << "a kernel below the level's voxel is one voxel";
}

TEST_F(CountingPassesTest, DistanceFieldEqualsItsReference) {
    // The strides start at half the side and halve down to 1. In the second case the axis of size
    // 0 keeps stride 0 while the others run 4, 2, 1.
    EXPECT_EQ(DistanceFieldFilter::Strides(glm::ivec3(4)), (std::vector<glm::ivec3>{glm::ivec3(2), glm::ivec3(1)}));
    EXPECT_EQ(DistanceFieldFilter::Strides(glm::ivec3(0, 8, 8)),
              (std::vector<glm::ivec3>{{0, 4, 4}, {0, 2, 2}, {0, 1, 1}}));
    const float threshold = 0.3f;
    for (const glm::ivec3& region : k_regions) {
        // The convolution's image: bright balls (objects) over a dark background.
        const Raster image = Balls(region, 11);
        Raster thresholded = Raster::ConstructEmpty(Raster::R8, region);
        bool anyBackground = false;
        for (int z = 0; z < region.z; ++z)
            for (int y = 0; y < region.y; ++y)
                for (int x = 0; x < region.x; ++x) {
                    // The ball's graded values become just two levels, 200 and 20, both far from
                    // the cut at 76.5, so rounding in the comparison cannot change which voxels
                    // are background.
                    const uint8_t v = At(image, {x, y, z}) > 0 ? 200 : 20;
                    Set(thresholded, {x, y, z}, v);
                    // This must be the same comparison as the reference makes, since the flag
                    // decides whether the reference is 255 throughout.
                    anyBackground = anyBackground || v < 255 * threshold;
                }
        auto texture = std::make_shared<VoxelTexture>();
        texture->Create();
        texture->Upload(thresholded);
        DistanceFieldFilter filter(glm::vec3(1.0f), threshold);
        filter.SetTexture(texture);
        filter.SetRaster(std::make_shared<Raster>(Raster::ConstructEmpty(Raster::R8, region)));
        const std::shared_ptr<Raster> result = filter.Apply();
        ASSERT_TRUE(result);
        const Raster reference = CountingPassesReference::DistanceField(thresholded, threshold, anyBackground);
        // The share of exact voxels is checked in whole numbers: of 64 voxels 63 must match, of
        // 512 at least 506. The largest error is tracked apart from it, so a few voxels far off
        // cannot hide in the allowed one percent.
        int exact = 0, voxels = 0, worst = 0;
        for (int z = 0; z < region.z; ++z)
            for (int y = 0; y < region.y; ++y)
                for (int x = 0; x < region.x; ++x) {
                    const glm::ivec3 p(x, y, z);
                    const int expected = At(reference, p);
                    const int got = At(*result, p);
                    exact += got == expected ? 1 : 0;
                    ++voxels;
                    worst = std::max(worst, std::abs(got - expected));
                }
        // Jump flooding is exact but for rare voxels whose nearest seed it misses by little.
        EXPECT_GE(exact, voxels * 99 / 100) << "region " << region.x;
        EXPECT_LE(worst, 16) << "region " << region.x;
    }
}

TEST_F(CountingPassesTest, GPUClimbEqualsTheProcessorClimb) {
    for (const glm::ivec3& region : k_regions) {
        for (const float kernel : {1.0f, 3.0f, 8.0f}) {
            auto raster = std::make_shared<Raster>(Balls(region, 23));
            auto texture = std::make_shared<VoxelTexture>();
            texture->Create();
            texture->Upload(*raster);
            // Uneven voxel sizes and a centre that differs on each axis make a swapped axis or a
            // wrong sign visible in the positions.
            const glm::vec3 voxelSize(0.5f, 0.5f, 1.5f), centre(3.0f, -2.0f, 7.0f);
            Climber climber(voxelSize, glm::vec3(kernel));
            // The climber gets the same voxels twice, as a texture and as a raster, and Setup has
            // to come before ClimbGPU.
            climber.Setup(texture, raster, centre, glm::vec3(1.0f));
            std::vector<glm::vec3> gpu = climber.ClimbGPU();
            // The processor climb from the seeds of the GPU's grid (whole cells only).
            const glm::ivec3 sp = Climber::Spacing(glm::vec3(kernel), glm::vec3(1.0f));
            // Integer division drops a partial last cell: 64 voxels at spacing 3 give 21 cells, so
            // the last seed is at 60 and not 63. A region of 4 at spacing 8 has no cells, and then
            // both lists must be empty.
            const glm::ivec3 cells = region / sp;
            std::vector<glm::vec3> cpu;
            for (int z = 0; z < cells.z; ++z)
                for (int y = 0; y < cells.y; ++y)
                    for (int x = 0; x < cells.x; ++x) {
                        const glm::ivec3 q = Climber::Climb(*raster, glm::ivec3(x, y, z) * sp, sp);
                        // The brightness cut applies to the voxel reached, not to the seed. In a
                        // region of 4, voxel (1, 2, 3) maps to (2.75, -1.75, 9.25).
                        if (At(*raster, q) >= 128)
                            cpu.push_back((glm::vec3(q) + 0.5f - glm::vec3(region) * 0.5f) * voxelSize + centre);
                    }
            auto less = [](const glm::vec3& a, const glm::vec3& b) {
                return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
            };
            // std::set_difference needs both lists sorted by the same order it is given. Sorting
            // also removes any dependence on the order in which the GPU returns its points.
            std::sort(gpu.begin(), gpu.end(), less);
            std::sort(cpu.begin(), cpu.end(), less);
            std::vector<glm::vec3> onlyGpu, onlyCpu;
            // Repeats count here: a point found three times by the GPU and twice by the processor
            // leaves one entry. So the number of seeds that reach each voxel is compared too, with
            // exact coordinates.
            std::set_difference(gpu.begin(), gpu.end(), cpu.begin(), cpu.end(), std::back_inserter(onlyGpu), less);
            std::set_difference(cpu.begin(), cpu.end(), gpu.begin(), gpu.end(), std::back_inserter(onlyCpu), less);
            // The two climbs reach the same voxels from the same seeds.
            for (const glm::vec3& p : onlyGpu) ADD_FAILURE() << "GPU only: " << p.x << " " << p.y << " " << p.z;
            for (const glm::vec3& p : onlyCpu)
                ADD_FAILURE() << "processor only: " << p.x << " " << p.y << " " << p.z << ", kernel " << kernel;
        }
    }
}

}  // namespace
