// Brush painting, erasing, probing, clearing, relabelling, counting and dilation of the
// dense mask, each checked voxel for voxel against a CPU model of the same operation.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "configsettings/configmanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "voxels/raster.h"
#include "rendering/kzshader/kzprogramuniforms.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

constexpr int k_maskSide = 32;
constexpr int k_voxels = k_maskSide * k_maskSide * k_maskSide;

using Mask = std::vector<uint16_t>;

int Index(int x, int y, int z) { return (z * k_maskSide + y) * k_maskSide + x; }

glm::vec3 Centre(int x, int y, int z) { return (glm::vec3(x, y, z) + 0.5f) / float(k_maskSide); }

// Brushes whose sizes keep every voxel centre clear of the surface, so float rounding on
// either side cannot decide a voxel.
bool InSphere(const glm::vec3& c, float r, int x, int y, int z) {
    const glm::vec3 d = Centre(x, y, z) - c;
    return glm::dot(d, d) <= r * r;
}
bool InCube(const glm::vec3& c, float r, int x, int y, int z) {
    const glm::vec3 d = glm::abs(Centre(x, y, z) - c);
    return d.x <= r && d.y <= r && d.z <= r;
}

PaintStroke Stroke(const glm::vec3& c, float radius, uint32_t flags, bool cube) {
    PaintStroke s;
    s.centre = c;
    s.radius = radius;
    s.flags = flags;
    s.cubeRotation[3][3] = cube ? 1.0f : 0.0f;
    return s;
}

void ForEachVoxel(const std::function<void(int, int, int, int)>& f) {
    for (int z = 0; z < k_maskSide; ++z)
        for (int y = 0; y < k_maskSide; ++y)
            for (int x = 0; x < k_maskSide; ++x) f(x, y, z, Index(x, y, z));
}

class MaskPaintingTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        ConfigManager::SetBoolVariable("eraseCurrentMask", false);
        ConfigManager::SetBoolVariable("dilateCurrentMask", false);
        ConfigManager::SetIntVariable("dilateDirLock", 0);
        m_renderer = std::make_unique<DenseVoxelRenderer>();
        m_renderer->Init(100, 100);
        m_renderer->SetVolumeSize(glm::ivec3(k_maskSide));
        m_renderer->SetVoxelScale(glm::vec3(1.0f));
        m_renderer->SetRoiBox(glm::vec3(0.0f), glm::vec3(1.0f), true);
        m_renderer->ResetMaskTexture(false);
        m_renderer->ResetOverlapTexture(true);
        m_model.assign(k_voxels, 0);
    }
    void TearDown() override {
        if (m_dataTexture) glDeleteTextures(1, &m_dataTexture);
        m_renderer.reset();
        glUseProgram(0);
        KZ::Shader::s_currentProgram = -1;
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        KZ::TextureManager::GetInstance().SetSearchPath("");
        GLTest::TearDown();
    }

    Mask ReadMask() const {
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        Mask mask(k_voxels, 0xFFFF);
        glGetTextureImage(m_renderer->GetMaskTexture().GetID(), 0, GL_RED, GL_UNSIGNED_SHORT,
                          static_cast<GLsizei>(mask.size() * sizeof(uint16_t)), mask.data());
        return mask;
    }
    void ExpectModel(const char* step) const {
        const Mask mask = ReadMask();
        int wrong = 0, first = -1;
        for (int i = 0; i < k_voxels; ++i) {
            if (mask[i] != m_model[i]) {
                if (first < 0) first = i;
                ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << step << ": first wrong voxel " << first << " holds "
                            << (first >= 0 ? mask[first] : 0) << ", model " << (first >= 0 ? m_model[first] : 0);
    }
    void ModelPaint(bool cube, const glm::vec3& c, float r, const std::function<uint16_t(uint16_t)>& f) {
        ForEachVoxel([&](int x, int y, int z, int i) {
            if (cube ? InCube(c, r, x, y, z) : InSphere(c, r, x, y, z)) m_model[i] = f(m_model[i]);
        });
    }

    // What the volume draw does before the brush runs: the volume's data (one channel) on
    // unit 0 and the render's native thresholds on the given program, channels the data
    // lacks set to show nothing.
    void ShowVolume(KZ::Shader* program, const std::vector<uint8_t>& data, float low, float high) {
        ASSERT_NE(program, nullptr);
        if (!m_dataTexture) glGenTextures(1, &m_dataTexture);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_3D, m_dataTexture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const int side = static_cast<int>(std::lround(std::cbrt(double(data.size()))));
        glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, side, side, side, 0, GL_RED, GL_UNSIGNED_BYTE, data.data());
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        program->Use();
        const KZ::ProgramUniforms set(*program);
        set.Int("u_paintVisible", 1);
        set.Vec4("u_nativeThresholdLow", glm::vec4(low, 0.0f, 0.0f, 0.0f));
        set.Vec4("u_nativeThresholdHigh", glm::vec4(high, 0.0f, 0.0f, 0.0f));
    }

    std::unique_ptr<DenseVoxelRenderer> m_renderer;
    Mask m_model;
    GLuint m_dataTexture = 0;
};

const glm::vec3 k_middle(0.5f);
const float k_bigRadius = 5.5f / k_maskSide;
const glm::vec3 k_cubeCentre(12.0f / k_maskSide);
const float k_cubeRadius = 3.0f / k_maskSide;

TEST_F(MaskPaintingTest, PaintEraseProbeClearAndRelabelFollowTheModel) {
    DenseVoxelRenderer& r = *m_renderer;
    // Sphere of id 3, then a cube of id 5 over part of it.
    r.SetMaskID(3);
    r.PaintAt(k_middle, k_bigRadius, false, 0);
    EXPECT_TRUE(r.IsPaintPending());
    r.PaintMask();
    EXPECT_FALSE(r.IsPaintPending());
    ModelPaint(false, k_middle, k_bigRadius, [](uint16_t) { return uint16_t(3); });
    ExpectModel("sphere");
    r.SetMaskID(5);
    r.PaintAt(k_cubeCentre, k_cubeRadius, false, 1);
    r.PaintMask();
    ModelPaint(true, k_cubeCentre, k_cubeRadius, [](uint16_t) { return uint16_t(5); });
    ExpectModel("cube");

    // Erasing everything under a small sphere, then only the current mask under a big one.
    r.PaintAt(glm::vec3(13.0f / k_maskSide), 2.5f / k_maskSide, true, 0);
    r.PaintMask();
    ModelPaint(false, glm::vec3(13.0f / k_maskSide), 2.5f / k_maskSide, [](uint16_t) { return uint16_t(0); });
    ExpectModel("erase all");
    ConfigManager::SetBoolVariable("eraseCurrentMask", true);
    r.PaintAt(glm::vec3(14.0f / k_maskSide), 4.5f / k_maskSide, true, 0);
    r.PaintMask();
    ModelPaint(false, glm::vec3(14.0f / k_maskSide), 4.5f / k_maskSide, [](uint16_t v) { return v == 5 ? uint16_t(0) : v; });
    ExpectModel("erase current");

    // Probes count without painting; the most frequent value wins, an empty brush gives 0.
    const glm::vec3 probeCentre(12.0f / k_maskSide);
    const float probeRadius = 6.5f / k_maskSide;
    std::vector<int> under(65536, 0);
    ForEachVoxel([&](int x, int y, int z, int i) {
        if (InSphere(probeCentre, probeRadius, x, y, z)) ++under[m_model[i]];
    });
    uint16_t expected = 0;
    int most = 0;
    for (int v = 1; v < 65536; ++v) {
        if (under[v] > most) {
            most = under[v];
            expected = static_cast<uint16_t>(v);
        }
    }
    ASSERT_NE(expected, 0);
    r.RequestProbe(probeCentre, probeRadius, 0);
    EXPECT_FALSE(r.IsPaintPending());
    r.PaintMask();
    EXPECT_EQ(r.GetProbedMaskID(), expected);
    EXPECT_FALSE(r.IsProbeRequested());
    ExpectModel("probe");
    r.RequestProbe(glm::vec3(2.0f / k_maskSide), 1.5f / k_maskSide, 0);
    r.PaintMask();
    EXPECT_EQ(r.GetProbedMaskID(), 0);

    // Relabel 5 as 7; a probe of kind 2 over 7 clears 7 from the whole mask a frame later.
    r.RequestPairOperation(glm::uvec2(5, 7));
    r.PaintMask();
    for (uint16_t& v : m_model) v = v == 5 ? 7 : v;
    ExpectModel("relabel");
    r.RequestProbe(k_cubeCentre - 2.0f / k_maskSide, 1.5f / k_maskSide, 2);
    r.PaintMask();
    EXPECT_EQ(r.GetProbedMaskIDs().x, 7);
    ExpectModel("probe kind 2");
    r.PaintMask();
    for (uint16_t& v : m_model) v = v == 7 ? 0 : v;
    ExpectModel("cleared by the probe");

    // Counts per value, then a whole-mask clear.
    r.CountMaskVoxels();
    std::vector<uint32_t> counts(65536, 0);
    for (uint16_t v : m_model) ++counts[v];
    ASSERT_EQ(r.GetMaskCounts().size(), 65536u);
    EXPECT_EQ(r.GetMaskCounts(), counts);
    r.SetDilationCountLimit(3);
    EXPECT_TRUE(r.HasDilationCountLimit());
    EXPECT_EQ(r.GetDilationCountLimit(), counts[3]);
    r.SetDilationCountLimit(0);
    EXPECT_FALSE(r.HasDilationCountLimit());
    r.ClearMaskValue(3);
    r.PaintMask();
    m_model.assign(k_voxels, 0);
    ExpectModel("clear");
}

TEST_F(MaskPaintingTest, QueuedBitModeStrokesPaintBitsAndRefuseIdsWithoutOne) {
    DenseVoxelRenderer& r = *m_renderer;
    r.SetMaskBitMode(true);
    r.SetMaskID(2);
    const uint16_t before = r.GetMaskValue();
    ASSERT_EQ(before, 2);
    // The volume is visible everywhere: strokes that keep to it paint all they cover.
    ShowVolume(r.GetCarveShader(), std::vector<uint8_t>(k_voxels, 200), 0.2f, 0.9f);
    r.QueuePaintStroke(Stroke(k_middle, k_bigRadius, 3, false));
    r.QueuePaintStroke(Stroke(k_cubeCentre, k_cubeRadius, 0x1001, true));
    EXPECT_TRUE(r.HasQueuedPaintStrokes());
    r.ProcessPaintQueue();
    EXPECT_FALSE(r.HasQueuedPaintStrokes());
    ModelPaint(false, k_middle, k_bigRadius, [](uint16_t v) { return uint16_t(v | 4); });
    ModelPaint(true, k_cubeCentre, k_cubeRadius, [](uint16_t v) { return uint16_t(v | 1); });
    ExpectModel("two bits");

    // Ids above 16 have no bit: neither a paint nor a clear of them changes anything (a
    // wrapped bit would hit mask 1, a zero clear value would turn the clear into a paint).
    QvTest::LogRecorder log;
    r.QueuePaintStroke(Stroke(k_middle, 10.0f / k_maskSide, 17, false));
    r.QueuePaintStroke(Stroke(k_middle, 10.0f / k_maskSide, 0x400 | 33, false));
    r.ProcessPaintQueue();
    ExpectModel("refused ids");
    r.ClearMaskValue(33);
    EXPECT_FALSE(r.IsPaintPending());
    r.SetMaskID(33);
    EXPECT_EQ(r.GetMaskValue(), 0);
    r.SetMaskID(2);

    // Erase id 1's bit under a brush (eraseCurrentMask), then clear id 3 everywhere.
    ConfigManager::SetBoolVariable("eraseCurrentMask", true);
    r.QueuePaintStroke(Stroke(glm::vec3(11.0f / k_maskSide), 2.5f / k_maskSide, 0x201, false));
    r.QueuePaintStroke(Stroke(k_middle, 0.0f, 0x403, false));
    r.ProcessPaintQueue();
    ModelPaint(false, glm::vec3(11.0f / k_maskSide), 2.5f / k_maskSide, [](uint16_t v) { return uint16_t(v & ~1); });
    for (uint16_t& v : m_model) v = static_cast<uint16_t>(v & ~4);
    ExpectModel("erase and clear bits");
    EXPECT_EQ(r.GetMaskValue(), before);
}

// Painting keeps to the voxels the render shows (within its native thresholds) unless the
// stroke asks to paint also where the volume is not visible; erasing is not limited.
TEST_F(MaskPaintingTest, PaintingKeepsToTheVisibleVolumeUnlessTheStrokeSaysOtherwise) {
    DenseVoxelRenderer& r = *m_renderer;
    // Shown: 200/255 for x < 16; too dark (10) for x >= 16, too bright (250) for y >= 24.
    std::vector<uint8_t> data(k_voxels, 0);
    ForEachVoxel([&](int x, int y, int, int i) { data[i] = y >= 24 ? 250 : x < 16 ? 200 : 10; });
    auto visible = [&](int i) { return data[i] / 255.0f >= 0.2f && data[i] / 255.0f <= 0.9f; };
    auto paintVisible = [&](bool cube, const glm::vec3& c, float radius, uint16_t value) {
        ForEachVoxel([&](int x, int y, int z, int i) {
            if ((cube ? InCube(c, radius, x, y, z) : InSphere(c, radius, x, y, z)) && visible(i)) m_model[i] = value;
        });
    };
    ShowVolume(r.GetCarveShader(), data, 0.2f, 0.9f);

    // A brush paint with the visibility on (the draw's "maskBlank" off).
    const glm::vec3 edge(16.0f / k_maskSide, 22.0f / k_maskSide, 0.5f);
    r.SetMaskID(3);
    r.PaintAt(edge, 5.5f / k_maskSide, false, 0);
    r.PaintMask();
    paintVisible(false, edge, 5.5f / k_maskSide, 3);
    ExpectModel("visible sphere");

    // Strokes: bit 12 paints everywhere, without it only the visible part.
    const glm::vec3 other(20.0f / k_maskSide, 8.0f / k_maskSide, 8.0f / k_maskSide);
    r.QueuePaintStroke(Stroke(other, 4.5f / k_maskSide, 0x1000 | 5, false));
    r.QueuePaintStroke(Stroke(k_cubeCentre, k_cubeRadius, 6, true));
    r.ProcessPaintQueue();
    ModelPaint(false, other, 4.5f / k_maskSide, [](uint16_t) { return uint16_t(5); });
    paintVisible(true, k_cubeCentre, k_cubeRadius, 6);
    ExpectModel("strokes");

    // Erasing reaches hidden voxels too.
    r.QueuePaintStroke(Stroke(other, 3.5f / k_maskSide, 0x200 | 5, false));
    r.ProcessPaintQueue();
    ModelPaint(false, other, 3.5f / k_maskSide, [](uint16_t) { return uint16_t(0); });
    ExpectModel("erase");

    // With the visibility off (the draw's "maskBlank" on) the brush paints all it covers.
    r.GetCarveShader()->Use();
    KZ::ProgramUniforms(*r.GetCarveShader()).Int("u_paintVisible", 0);
    r.SetMaskID(7);
    r.PaintAt(edge, 2.5f / k_maskSide, false, 0);
    r.PaintMask();
    ModelPaint(false, edge, 2.5f / k_maskSide, [](uint16_t) { return uint16_t(7); });
    ExpectModel("blank");
}

TEST_F(MaskPaintingTest, DilationGrowsOneVoxelPerCycleInsideTheThresholds) {
    DenseVoxelRenderer& r = *m_renderer;
    // Data: bright where x < 20, dark elsewhere.
    std::vector<uint8_t> data(k_voxels, 0);
    ForEachVoxel([&](int x, int, int, int i) { data[i] = x < 20 ? 255 : 0; });
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_3D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, k_maskSide, k_maskSide, k_maskSide, 0, GL_RED, GL_UNSIGNED_BYTE, data.data());
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_3D, 0);

    // Seed: a small cube of id 4 next to the boundary.
    r.SetMaskID(4);
    const glm::vec3 seed(18.0f / k_maskSide);
    r.PaintAt(seed, 1.0f / k_maskSide, false, 1);
    r.PaintMask();
    ModelPaint(true, seed, 1.0f / k_maskSide, [](uint16_t) { return uint16_t(4); });
    ExpectModel("seed");

    r.StartDilation(0, glm::vec2(0.5f, 1.0f));
    r.AllowDilation(true);
    r.SetDilationSources({DilationSource{glm::vec3(0.0f), glm::vec3(1.0f), texture}});
    auto grow = [&] {
        const Mask old = m_model;
        ForEachVoxel([&](int x, int y, int z, int i) {
            if (old[i] != 0 || data[i] == 0) return;
            const int n[6][3] = {{x - 1, y, z}, {x + 1, y, z}, {x, y - 1, z}, {x, y + 1, z}, {x, y, z - 1}, {x, y, z + 1}};
            for (const auto& q : n) {
                if (q[0] < 0 || q[1] < 0 || q[2] < 0 || q[0] >= k_maskSide || q[1] >= k_maskSide || q[2] >= k_maskSide) continue;
                if (const uint16_t w = old[Index(q[0], q[1], q[2])]; w != 0) {
                    m_model[i] = w;
                    return;
                }
            }
        });
    };
    for (int cycle = 0; cycle < 3; ++cycle) {
        EXPECT_EQ(r.GetDilationState(), 1);
        r.PaintMask();
        EXPECT_EQ(r.GetDilationState(), 2);
        r.PaintMask();
        EXPECT_EQ(r.GetDilationState(), 3);
        r.PaintMask();
        grow();
        ExpectModel("dilation cycle");
    }
    // The recount after each cycle matches the grown mask.
    uint32_t fours = 0;
    for (uint16_t v : m_model) fours += v == 4;
    EXPECT_EQ(r.GetMaskCounts()[4], fours);
    EXPECT_GT(fours, 27u);

    // A disallowed dilation ends at the next frame and changes nothing more.
    r.AllowDilation(false);
    r.PaintMask();
    EXPECT_EQ(r.GetDilationState(), 0);
    r.PaintMask();
    ExpectModel("stopped");
    glDeleteTextures(1, &texture);
}

TEST_F(MaskPaintingTest, BlocksOutsideTheBrushAndOctreeFlags) {
    DenseVoxelRenderer& r = *m_renderer;
    r.PaintAt(glm::vec3(0.5f), 0.1f, false, 0);
    const float inside[6] = {0.45f, 0.45f, 0.45f, 0.55f, 0.55f, 0.55f};
    const float near[6] = {0.6f, 0.45f, 0.45f, 0.7f, 0.55f, 0.55f};  // within r * sqrt 2
    const float far[6] = {0.7f, 0.45f, 0.45f, 0.8f, 0.55f, 0.55f};
    EXPECT_FALSE(r.IsBlockOutsideBrush(inside));
    EXPECT_FALSE(r.IsBlockOutsideBrush(near));
    EXPECT_TRUE(r.IsBlockOutsideBrush(far));
    r.SetOctreeAllBlocks(true);
    EXPECT_FALSE(r.IsBlockOutsideBrush(far));
    r.SetOctreeDone(true);
    EXPECT_TRUE(r.IsOctreeDone());
    EXPECT_TRUE(r.IsBlockOutsideBrush(inside));
    // Switching the all-blocks flag off also drops a pending clear.
    r.ClearMaskValue(2);
    r.SetOctreeAllBlocks(false);
    r.SetOctreeDone(false);
    r.PaintMask();  // paints value 1 with the sphere rather than clearing
    ModelPaint(false, glm::vec3(0.5f), 0.1f, [](uint16_t) { return uint16_t(1); });
    ExpectModel("paint after a dropped clear");
}

// In octree-mask mode a queued stroke is the brush of one draw: its mask value, erase flag
// and reach hold until the draw ends, then the renderer's own come back; a PaintAt request
// is taken by one draw too.
TEST_F(MaskPaintingTest, AnOctreeStrokeIsTheBrushOfOneDraw) {
    DenseVoxelRenderer& r = *m_renderer;
    r.SetOctreeMaskMode(true);
    r.SetMaskID(5);
    const uint16_t own = r.GetMaskValue();
    EXPECT_FALSE(r.BeginOctreeStroke()) << "nothing queued or pending";
    PaintStroke first;
    first.centre = glm::vec3(0.25f);
    first.radius = 0.1f;
    first.flags = 2u | 0x200u | 0x1000u;
    PaintStroke second = first;
    second.flags = 3u;
    r.QueuePaintStroke(first);
    r.QueuePaintStroke(second);
    ASSERT_TRUE(r.BeginOctreeStroke());
    EXPECT_EQ(r.GetMaskValue(), 2);
    EXPECT_TRUE(r.IsOctreeStrokeUnrestricted());
    EXPECT_TRUE(r.HasQueuedPaintStrokes()) << "one stroke per draw";
    const float near[6] = {0.2f, 0.2f, 0.2f, 0.3f, 0.3f, 0.3f};
    const float far[6] = {0.7f, 0.7f, 0.7f, 0.8f, 0.8f, 0.8f};
    EXPECT_FALSE(r.IsBlockOutsideBrush(near));
    EXPECT_TRUE(r.IsBlockOutsideBrush(far));
    r.EndOctreeStroke();
    EXPECT_EQ(r.GetMaskValue(), own);
    EXPECT_FALSE(r.IsOctreeStrokeUnrestricted());
    ASSERT_TRUE(r.BeginOctreeStroke());
    EXPECT_EQ(r.GetMaskValue(), 3);
    EXPECT_FALSE(r.IsOctreeStrokeUnrestricted());
    r.EndOctreeStroke();
    EXPECT_FALSE(r.BeginOctreeStroke());

    r.PaintAt(glm::vec3(0.75f), 0.1f, false, 0);
    ASSERT_TRUE(r.BeginOctreeStroke());
    EXPECT_FALSE(r.IsPaintPending()) << "the draw took it";
    EXPECT_TRUE(r.IsBlockOutsideBrush(near));
    r.EndOctreeStroke();
    EXPECT_FALSE(r.BeginOctreeStroke());
    r.SetOctreeMaskMode(false);
}

}  // namespace

namespace {

// One 8^3 block of the mask octree covering voxels 8 to 15 of a 32^3 volume.
TEST_F(MaskPaintingTest, OctreeBlockPassPaintsProbesAndKeepsToTheRegion) {
    DenseVoxelRenderer& r = *m_renderer;
    constexpr int k_block = 8;
    VoxelTexture block;
    block.Create();
    block.Upload(Raster::ConstructEmpty(Raster::R16, glm::ivec3(k_block)));
    auto read = [&] {
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        Mask values(k_block * k_block * k_block, 0xFFFF);
        glGetTextureImage(block.GetID(), 0, GL_RED, GL_UNSIGNED_SHORT, static_cast<GLsizei>(values.size() * 2),
                          values.data());
        return values;
    };
    const float blockBox[6] = {8, 8, 8, 16, 16, 16};
    const float volumeBox[6] = {0, 0, 0, 32, 32, 32};
    const float roiBox[6] = {0.7f, 0, 0, 10, 32, 32};  // the minimum is floored to 0
    const glm::vec3 centre(12.0f / k_maskSide);
    const float radius = 3.5f / k_maskSide;
    r.SetMaskID(6);
    r.PaintAt(centre, radius, false, 0);
    glBindImageTexture(0, block.GetID(), 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
    EXPECT_FALSE(r.PaintMaskBlock(blockBox, volumeBox, roiBox));
    Mask expected(k_block * k_block * k_block, 0);
    int painted = 0;
    for (int z = 0; z < k_block; ++z)
        for (int y = 0; y < k_block; ++y)
            for (int x = 0; x < k_block; ++x) {
                if (x + 8 <= 9 && InSphere(centre, radius, x + 8, y + 8, z + 8)) {
                    expected[(z * k_block + y) * k_block + x] = 6;
                    ++painted;
                }
            }
    ASSERT_GT(painted, 0);
    EXPECT_EQ(read(), expected);

    // A probe evaluates, names the value under the brush and changes nothing.
    r.RequestProbe(centre, radius, 0);
    glBindImageTexture(0, block.GetID(), 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
    EXPECT_TRUE(r.PaintMaskBlock(blockBox, volumeBox, roiBox));
    EXPECT_EQ(r.GetProbedMaskID(), 6);
    EXPECT_FALSE(r.IsProbeRequested());
    EXPECT_EQ(read(), expected);

    // A probe of kind 2 ends the frame's block loop and clears the value in every block.
    r.RequestProbe(centre, radius, 2);
    EXPECT_TRUE(r.PaintMaskBlock(blockBox, volumeBox, roiBox));
    EXPECT_TRUE(r.IsOctreeDone());
    r.SetOctreeAllBlocks(true);
    r.PaintMaskBlock(blockBox, volumeBox, roiBox);
    EXPECT_EQ(read(), Mask(expected.size(), 0));
    r.SetOctreeAllBlocks(false);

    // Keeping to the visible volume: the node's own data block (8^3) on unit 0, shown where
    // its x < 4 only.
    std::vector<uint8_t> blockData(k_block * k_block * k_block, 10);
    for (size_t i = 0; i < blockData.size(); ++i)
        if (int(i % k_block) < 4) blockData[i] = 200;
    ShowVolume(r.GetMaskOctreePaintShader(), blockData, 0.2f, 0.9f);
    const float wideRoi[6] = {0, 0, 0, 32, 32, 32};
    r.SetMaskID(2);
    r.PaintAt(centre, radius, false, 0);
    glBindImageTexture(0, block.GetID(), 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
    EXPECT_FALSE(r.PaintMaskBlock(blockBox, volumeBox, wideRoi));
    Mask visibleOnly(expected.size(), 0);
    int shown = 0, hidden = 0;
    for (int z = 0; z < k_block; ++z)
        for (int y = 0; y < k_block; ++y)
            for (int x = 0; x < k_block; ++x) {
                if (!InSphere(centre, radius, x + 8, y + 8, z + 8)) continue;
                if (x < 4) {
                    visibleOnly[(z * k_block + y) * k_block + x] = 2;
                    ++shown;
                } else {
                    ++hidden;
                }
            }
    ASSERT_GT(shown, 0);
    ASSERT_GT(hidden, 0);
    EXPECT_EQ(read(), visibleOnly);
    r.GetMaskOctreePaintShader()->Use();
    KZ::ProgramUniforms(*r.GetMaskOctreePaintShader()).Int("u_paintVisible", 0);
    glBindImageTexture(0, 0, 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
}

}  // namespace

namespace {

// A probe of kind 1 names the second mask of a pair over two frames and paints nothing.
TEST_F(MaskPaintingTest, ProbeOfKindOneNamesThePairOverTwoFrames) {
    DenseVoxelRenderer& r = *m_renderer;
    r.SetMaskID(3);
    r.PaintAt(k_middle, k_bigRadius, false, 0);
    r.PaintMask();
    r.SetMaskID(5);
    const glm::vec3 corner(6.0f / k_maskSide);
    r.PaintAt(corner, k_cubeRadius, false, 1);
    r.PaintMask();
    ModelPaint(false, k_middle, k_bigRadius, [](uint16_t) { return uint16_t(3); });
    ModelPaint(true, corner, k_cubeRadius, [](uint16_t) { return uint16_t(5); });

    r.RequestProbe(k_middle, 2.5f / k_maskSide, 0);
    r.PaintMask();
    ASSERT_EQ(r.GetProbedMaskID(), 3);
    r.RequestProbe(corner, 1.5f / k_maskSide, 1);
    r.PaintMask();
    EXPECT_EQ(r.GetProbedMaskIDs(), glm::ivec2(5, 3));
    EXPECT_TRUE(r.IsProbeRequested());  // the second frame runs with the pair
    r.PaintMask();
    EXPECT_FALSE(r.IsProbeRequested());
    EXPECT_EQ(r.GetProbedMaskIDs(), glm::ivec2(5, 3));
    ExpectModel("probes paint nothing");
    r.ClearProbedMaskIDs();
    EXPECT_EQ(r.GetProbedMaskIDs(), glm::ivec2(0, 0));
}

}  // namespace
