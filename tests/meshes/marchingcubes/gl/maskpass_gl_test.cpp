// The GPU mask pass with the shipped program: every byte and label of the read-back against a
// CPU reference of the same rule (region on the limited faces, range, threshold, mask).
#include "meshes/marchingcubes/maskpass.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/voxeltexture.h"
#include "voxels/raster.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using MarchingCubes::Box;
using MarchingCubes::VoxelRange;

constexpr float k_voxel = 0.01f;  // one voxel of the block in volume units
const glm::vec3 k_blockMin(0.1f, 0.2f, 0.3f);

Box BlockBox(const glm::ivec3& size) { return {k_blockMin, k_blockMin + glm::vec3(size) * k_voxel}; }

// Region corners given in block voxels, away from voxel centres so rounding cannot decide.
Box RegionInVoxels(const glm::vec3& low, const glm::vec3& high) {
    return {k_blockMin + low * k_voxel, k_blockMin + high * k_voxel};
}

uint16_t PaintedLabel(int x, int y, int z) { return (x + y + z) % 3 == 0 ? 0 : uint16_t(1000 + x + 40 * y + 7 * z); }

Raster MaskRaster(const glm::ivec3& size) {
    Raster mask = Raster::ConstructEmpty(Raster::R16, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const uint16_t v = PaintedLabel(x, y, z);
                std::memcpy(mask.GetScanLinePtr(y, z) + 2 * x, &v, 2);
            }
    return mask;
}

uint8_t Sample(int x, int y, int z, int byte) { return uint8_t((x * 7 + y * 13 + z * 29 + byte * 5) % 256); }

Raster Block(Raster::DataType type, const glm::ivec3& size) {
    Raster block = Raster::ConstructEmpty(type, size);
    const int bytes = int(block.GetBytesPerVoxel());
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int b = 0; b < size.x * bytes; ++b) block.GetScanLinePtr(y, z)[b] = Sample(b / bytes, y, z, b % bytes);
    return block;
}

// The rule of the program: in the range and, on each limited face, in the region.
bool WithinFaces(const glm::ivec3& v, const glm::ivec3& size, const VoxelRange& range, const Box& region) {
    const Box block = BlockBox(size);
    for (int i = 0; i < 3; ++i) {
        const double centre = block.min[i] + (v[i] + 0.5) * (block.max[i] - block.min[i]) / size[i];
        const double r = (centre - region.min[i]) / (region.max[i] - region.min[i]);
        if (range[size_t(i)] >= 0 && (v[i] < range[size_t(i)] || r < 0.0)) return false;
        if (range[size_t(3 + i)] >= 0 && (v[i] > range[size_t(3 + i)] || r > 1.0)) return false;
    }
    return true;
}

class MaskPassTest : public QvTest::GLTest {
protected:
    static void SetUpTestSuite() {
        QvTest::GLTest::SetUpTestSuite();
        s_program = DenseVoxelRenderer::LoadComputeProgram("MeshMask");
    }
    static void TearDownTestSuite() {
        s_program.reset();
        QvTest::GLTest::TearDownTestSuite();
    }
    void SetUp() override {
        QvTest::GLTest::SetUp();
        ASSERT_TRUE(s_program && s_program->IsLinked());
        ASSERT_TRUE(MarchingCubes::CanRunMaskPass());
        s_program->Use();
        KZ::ProgramUniforms(*s_program).Vec2("u_nativeThreshold", glm::vec2(k_low, k_high));
    }
    void TearDown() override {
        ConfigManager::SetBoolVariable("positiveMask", false);
        QvTest::GLTest::TearDown();
    }
    static constexpr float k_low = 0.201f, k_high = 0.799f;
    static std::unique_ptr<KZ::Shader> s_program;
};
std::unique_ptr<KZ::Shader> MaskPassTest::s_program;

TEST_F(MaskPassTest, ByteFormMatchesTheReferenceOnEveryByte) {
    // 33 voxels wide: the 9th work group along x covers the last column alone.
    const glm::ivec3 size(33, 17, 9);
    // x limited on both faces, y only below, z only above: the open faces keep the voxels
    // beyond the region.
    const Box region = RegionInVoxels({5.3f, 2.7f, -3.0f}, {27.6f, 40.0f, 7.4f});
    const VoxelRange range{5, 2, -1, 27, -1, 7};
    struct Case {
        const char* name;
        Raster::DataType type;
        int channel;
        bool cullOnly;
        bool positive;
    };
    const Case cases[] = {
        {"one byte, painted voxels only", Raster::R8, 0, false, true},
        {"one byte, unpainted voxels only", Raster::R8, 0, false, false},
        {"three bytes, middle channel, mask ignored", Raster::RGB8, 1, true, false},
        {"three bytes, last channel, painted only", Raster::RGB8, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigManager::SetBoolVariable("positiveMask", c.positive);
        VoxelTexture mask;
        mask.Create();
        mask.Upload(MaskRaster(size));
        Raster block = Block(c.type, size);
        const int bytes = int(block.GetBytesPerVoxel());
        ASSERT_TRUE(MarchingCubes::RunMaskPass(block, *s_program, mask, range, region, BlockBox(size), c.channel, 1,
                                               false, c.cullOnly, true));
        EXPECT_EQ(block.GetDataType(), c.type);
        int in = 0, out = 0;
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x)
                    for (int b = 0; b < bytes; ++b) {
                        const uint8_t got = block.GetScanLinePtr(y, z)[x * bytes + b];
                        if (b != c.channel) {
                            ASSERT_EQ(got, Sample(x, y, z, b)) << x << "," << y << "," << z;
                            continue;
                        }
                        const float value = Sample(x, y, z, b) / 255.0f;
                        bool inside = WithinFaces({x, y, z}, size, range, region) && value >= k_low && value <= k_high;
                        if (!c.cullOnly) inside = inside && ((PaintedLabel(x, y, z) != 0) == c.positive);
                        ASSERT_EQ(got, inside ? 255 : 0) << x << "," << y << "," << z;
                        (inside ? in : out) += 1;
                    }
        // Both answers occur, and some are decided by the open z face below the region.
        EXPECT_GT(in, 100);
        EXPECT_GT(out, 100);
    }
}

TEST_F(MaskPassTest, LabelFormGivesSixteenBitLabels) {
    const glm::ivec3 size(33, 17, 9);
    const Box region = RegionInVoxels({-2.0f, 3.3f, 1.6f}, {20.2f, 15.5f, 12.0f});
    const VoxelRange range{-1, 3, 2, 20, 14, -1};
    struct Case {
        const char* name;
        Raster::DataType type;
        bool cullOnly;
    };
    // Labels of a label volume (the voxels themselves) or of the painted mask; a half-float
    // block comes back as 16-bit labels.
    const Case cases[] = {{"voxels of a label volume", Raster::R16, true},
                          {"painted labels over a 16-bit block", Raster::R16, false},
                          {"painted labels over a half-float block", Raster::RHF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoxelTexture mask;
        mask.Create();
        mask.Upload(MaskRaster(size));
        Raster block = c.cullOnly ? MaskRaster(size) : Block(c.type, size);
        if (!c.cullOnly) block.SetDataType(c.type);
        // Half floats of the pattern may be NaN: the labels come from the mask regardless.
        ASSERT_TRUE(MarchingCubes::RunMaskPass(block, *s_program, mask, range, region, BlockBox(size), 0, 2, true,
                                               c.cullOnly, true));
        EXPECT_EQ(block.GetDataType(), Raster::R16);
        int labelled = 0;
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    uint16_t got = 0;
                    std::memcpy(&got, block.GetScanLinePtr(y, z) + 2 * x, 2);
                    const uint16_t want = WithinFaces({x, y, z}, size, range, region) ? PaintedLabel(x, y, z) : 0;
                    ASSERT_EQ(got, want) << x << "," << y << "," << z;
                    labelled += want != 0 ? 1 : 0;
                }
        EXPECT_GT(labelled, 100);
    }
}

TEST_F(MaskPassTest, ByteRowsComeBackPaddedLikeTheRaster) {
    // Five voxels of three bytes: an image 15 texels wide, read back into rows of 16 bytes
    // whose padding byte stays as it was.
    const glm::ivec3 size(5, 4, 3);
    Raster block = Block(Raster::RGB8, size);
    ASSERT_EQ(block.GetScanLineSizeAligned(), 16u);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) block.GetScanLinePtr(y, z)[15] = 0xA5;
    VoxelTexture mask;
    mask.Create();
    const VoxelRange open{-1, -1, -1, -1, -1, -1};
    ASSERT_TRUE(MarchingCubes::RunMaskPass(block, *s_program, mask, open, BlockBox(size), BlockBox(size), 0, 1, false,
                                           true, false));
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y) {
            const uint8_t* row = block.GetScanLinePtr(y, z);
            for (int x = 0; x < size.x; ++x) {
                const float value = Sample(x, y, z, 0) / 255.0f;
                EXPECT_EQ(row[3 * x], value >= k_low && value <= k_high ? 255 : 0);
                EXPECT_EQ(row[3 * x + 1], Sample(x, y, z, 1));
            }
            EXPECT_EQ(row[15], 0xA5);
        }
}

TEST_F(MaskPassTest, RefusesWhatItCannotMask) {
    const glm::ivec3 size(8, 8, 8);
    VoxelTexture mask;
    mask.Create();
    const VoxelRange open{-1, -1, -1, -1, -1, -1};
    QvTest::LogRecorder log;
    Raster bytes = Block(Raster::R8, size);
    // Labels need two bytes per voxel; a region without extent maps nowhere.
    EXPECT_FALSE(MarchingCubes::RunMaskPass(bytes, *s_program, mask, open, BlockBox(size), BlockBox(size), 0, 1, true,
                                            true, false));
    EXPECT_FALSE(MarchingCubes::RunMaskPass(bytes, *s_program, mask, open, Box{glm::vec3(0.5f), glm::vec3(0.5f)},
                                            BlockBox(size), 0, 1, false, true, false));
    Raster empty;
    EXPECT_FALSE(MarchingCubes::RunMaskPass(empty, *s_program, mask, open, BlockBox(size), BlockBox(size), 0, 1, false,
                                            true, false));
    EXPECT_EQ(bytes.GetScanLinePtr(1, 1)[1], Sample(1, 1, 1, 0));
}

}  // namespace
