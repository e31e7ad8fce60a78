/*
 * Runs the GPU analysis passes on two small blocks of known voxels and compares their raw counters
 * with counts made by plain CPU loops. Sample, FullResVoxel and MaskId define the data once: the
 * fixture uploads textures from them, and the tests compute their expected values from them. Each
 * block carries its box within the volume and a weight, the number of full-resolution voxels one
 * of its voxels stands for. The passes count unweighted voxels per block, except the intensity
 * profile, which takes integer weights itself; the fold functions then apply the weights. The
 * fixture leaves the mask texture bound for the passes to read.
 */
#include "volume/octreedriver/analysispasses.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "volume/octreedriver/densevoxelrenderer.h"
#include "voxels/raster.h"
#include "rendering/kzshader/kzshader.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "rendering/kztexture/kztexturemanager.h"
#include "support/gltestsupport.h"

namespace {

using AnalysisPasses::Block;
using AnalysisPasses::CommonUniforms;

// A multiple of 4, so that no voxel lies past the last whole four and the passes count all 512
// voxels of a block.
constexpr int k_side = 8;
const glm::ivec3 k_blockSize(k_side);
// The volume is 24 x 16 x 16 full-resolution voxels: block A holds x 0..8, y and z 0..8 at
// full resolution; block B holds x 8..24, y and z 0..16 at half resolution (weight 8).
const aabbf k_volume{{0.0f, 0.0f, 0.0f}, {24.0f, 16.0f, 16.0f}};
const aabbf k_boxes[2] = {{{0.0f, 0.0f, 0.0f}, {8.0f, 8.0f, 8.0f}}, {{8.0f, 0.0f, 0.0f}, {24.0f, 16.0f, 16.0f}}};
// One mask texel for each full-resolution voxel of k_volume.
const glm::ivec3 k_maskSize(24, 16, 16);

// Mask id of a full-resolution voxel: regions on even borders, so a half-resolution voxel
// never straddles two.
uint16_t MaskId(int x, int y, int) { return uint16_t(x / 4 + 1 + (y >= 8 ? 10 : 0)); }

// Two channels of pseudo-random bytes with plenty of zeros in both.
uint8_t Sample(int block, int x, int y, int z, int ch) {
    // Numbers the voxels of both blocks in one run, so block 1 starts at 512 and does not repeat
    // block 0. The result depends on the arguments alone, which lets the upload and the expected
    // counts call it separately.
    uint32_t n = uint32_t(((block * 8 + z) * 8 + y) * 8 + x) * 2654435761u + uint32_t(ch) * 40503u;
    n ^= n >> 13;
    n *= 0x5bd1e995u;
    n ^= n >> 15;
    const uint8_t v = uint8_t(n & 0xFF);
    // Bits 8 and 9 decide on the zero and bits 0 to 7 give the value, so about a quarter of the
    // samples become zero whatever their value was.
    return (n >> 8) % 4 == 0 ? 0 : v;
}

// The full-resolution voxel a block voxel starts at.
glm::ivec3 FullResVoxel(int block, int x, int y, int z) {
    // Block 1 takes steps of two from its origin: its voxel (1, 0, 0) starts at full-resolution
    // voxel (10, 0, 0).
    const int step = block == 0 ? 1 : 2;
    const glm::ivec3 origin(k_boxes[block].min);
    return origin + glm::ivec3(x, y, z) * step;
}

// Owns the renderer with its programs, the two blocks, their weights and the mask. The base SetUp
// has to run first and the base TearDown last, because the textures and programs in between need
// its GL context.
class AnalysisPassesTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // The managers are singletons, so both folders are set before the renderer is initialised
        // and set again in TearDown for the tests that follow.
        KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
        KZ::TextureManager::GetInstance().SetSearchPath("Textures/");
        m_renderer = std::make_unique<DenseVoxelRenderer>();
        m_renderer->Init(100, 100);
        for (int b = 0; b < 2; ++b) {
            Raster raster = Raster::ConstructEmpty(Raster::RG8, k_blockSize);
            for (int z = 0; z < k_side; ++z)
                for (int y = 0; y < k_side; ++y) {
                    unsigned char* line = raster.GetScanLinePtr(y, z);
                    for (int x = 0; x < k_side; ++x)
                        for (int ch = 0; ch < 2; ++ch) line[x * 2 + ch] = Sample(b, x, y, z, ch);
                }
            Block block;
            block.texture.Create();
            block.texture.Upload(raster);
            // Boxes are handed over as fractions of the volume: block B starts at x 8 of 24, which
            // is 1/3.
            AnalysisPasses::NormalisedBox(k_volume, k_boxes[b], block.bbMin, block.bbMax);
            m_blocks.push_back(block);
            // Box volume over voxel count: 8^3 / 8^3 = 1 for block A and 16^3 / 8^3 = 8 for block
            // B.
            m_weights.push_back(AnalysisPasses::BlockWeight(k_boxes[b], k_blockSize));
        }
        Raster mask = Raster::ConstructEmpty(Raster::R16, k_maskSize);
        for (int z = 0; z < k_maskSize.z; ++z)
            for (int y = 0; y < k_maskSize.y; ++y) {
                auto* line = reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(y, z));
                for (int x = 0; x < k_maskSize.x; ++x) line[x] = MaskId(x, y, z);
            }
        m_mask.Create();
        m_mask.Upload(mask);
        // The mask stays on unit 6 for the whole test. The histogram call receives a switch and an
        // id for it but no texture, so it depends on this binding.
        m_mask.Bind(6);
        // Later calls that work on the active unit, such as texture uploads, should not hit the
        // mask's unit.
        glActiveTexture(GL_TEXTURE0);
    }
    void TearDown() override {
        m_mask.Unbind();
        glUseProgram(0);
        // This static outlives the test. Left alone, it could still name a program of the renderer
        // destroyed below.
        KZ::Shader::s_currentProgram = -1;
        m_blocks.clear();
        m_renderer.reset();
        KZ::ShaderManager::GetInstance().SetShaderFolder("");
        KZ::TextureManager::GetInstance().SetSearchPath("");
        GLTest::TearDown();
    }

    // Calls f(block, x, y, z, v0, v1, maskId) for every voxel of both blocks.
    template <class F>
    void ForEachVoxel(F f) const {
        for (int b = 0; b < 2; ++b)
            for (int z = 0; z < k_side; ++z)
                for (int y = 0; y < k_side; ++y)
                    for (int x = 0; x < k_side; ++x) {
                        // The mask id is taken at the voxel's first full-resolution corner. Voxel
                        // (2, 4, 0) of block B starts at (12, 8, 0), so its id is 12 / 4 + 1 + 10
                        // = 14.
                        const glm::ivec3 full = FullResVoxel(b, x, y, z);
                        f(b, Sample(b, x, y, z, 0), Sample(b, x, y, z, 1), MaskId(full.x, full.y, full.z));
                    }
    }

    std::unique_ptr<DenseVoxelRenderer> m_renderer;
    std::vector<Block> m_blocks;
    std::vector<float> m_weights;
    VoxelTexture m_mask;
};

TEST_F(AnalysisPassesTest, BlockWeightsScaleToFullResolution) {
    EXPECT_EQ(m_weights, (std::vector<float>{1.0f, 8.0f}));
    EXPECT_EQ(m_blocks[1].bbMin, glm::vec3(1.0f / 3.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_blocks[1].bbMax, glm::vec3(1.0f));
    // A block without voxels weighs nothing; the division by its voxel count must not come through
    // as infinity.
    EXPECT_EQ(AnalysisPasses::BlockWeight(k_boxes[0], glm::ivec3(0)), 0.0f);
}

struct HistogramCase {
    const char* name;
    float thresholdLow;  // in all channels
    int useMask;
    uint32_t maskID;
};

TEST_F(AnalysisPassesTest, HistogramEqualsTheCpuHistogramPerBlockAndWeighted) {
    const HistogramCase cases[] = {
        {"neutral", 0.0f, 0, 1},
        {"threshold empties the lower half", 0.5f, 0, 1},
        {"locked region counts mask 14 only", 0.0f, 1, 14},
    };
    for (const HistogramCase& c : cases) {
        SCOPED_TRACE(c.name);
        CommonUniforms common;
        common.thresholdLow = glm::vec4(c.thresholdLow);
        common.useMask = c.useMask;
        common.maskID = c.maskID;
        const int bins = 256;
        const std::vector<uint32_t> counters =
            AnalysisPasses::RunHistogram(m_renderer->GetHistogramShader(), m_blocks, k_blockSize, common, 2, bins);
        // The bins come first, ordered by block, then channel, then bin; one extra counter per
        // block follows. Here that is 2 * 2 * 256 + 2 = 1026, with the extras at 1024 and 1025.
        ASSERT_EQ(counters.size(), size_t(2 * (2 * bins + 1)));

        std::vector<uint32_t> expected(counters.size(), 0u);
        ForEachVoxel([&](int b, uint8_t v0, uint8_t v1, uint16_t id) {
            // Voxels outside the locked region leave no trace, not even in bin 0 or the extra
            // counter. Mask 14 covers x 2 to 3 and y 4 to 7 of block B at every z, so 64 voxels
            // remain.
            if (c.useMask != 0 && id != c.maskID) return;
            const uint8_t v[2] = {v0, v1};
            for (int ch = 0; ch < 2; ++ch) {
                // A sample below the threshold moves to bin 0 instead of being dropped, so each
                // channel still adds up to the number of voxels. At 0.5, byte 127 (0.498) moves
                // and byte 128 (0.502) stays.
                const int bin = float(v[ch]) / 255.0f >= c.thresholdLow ? v[ch] : 0;
                ++expected[size_t((b * 2 + ch) * bins + bin)];
            }
            // The extra counter holds the voxels whose first channel ended up in bin 0, whether by
            // the threshold or by being zero.
            if (!(float(v0) / 255.0f >= c.thresholdLow) || v0 == 0) ++expected[size_t(2 * 2 * bins + b)];
        });
        EXPECT_EQ(counters, expected);
        // The locked case still counts something: block B holds mask 14.
        EXPECT_GT(std::accumulate(expected.begin(), expected.end(), 0u), 0u);

        const AnalysisPasses::HistogramSums sums = AnalysisPasses::FoldHistogram(counters, m_weights, 2, bins);
        ASSERT_EQ(sums.histogram.size(), size_t(bins));
        glm::vec4 totals(0.0f);
        float extra = 0.0f;
        for (int b = 0; b < 2; ++b) {
            extra += float(expected[size_t(4 * bins + b)]) * m_weights[size_t(b)];
            for (int ch = 0; ch < 2; ++ch)
                for (int v = 0; v < bins; ++v) totals[ch] += float(expected[size_t((b * 2 + ch) * bins + v)]) * m_weights[size_t(b)];
        }
        // Exact comparison of floats works because all sums are whole numbers of at most 512 * 1 +
        // 512 * 8 = 4608.
        EXPECT_EQ(sums.totals, totals);
        EXPECT_EQ(sums.extra, extra);
        // Bin 5 of the first channel: index 5 in block A, and 2 * 256 + 5 = 517 in block B.
        const float b0 = float(expected[5]) * m_weights[0] + float(expected[size_t(2 * bins + 5)]) * m_weights[1];
        EXPECT_EQ(sums.histogram[5].x, b0);
    }
}

struct HistogramShapeCase {
    const char* name;
    glm::ivec3 size;  // of the block and its texture
    int channels;
    int bins;
};

// The histogram walks columns in groups of 8x8 and counts into a shared table of up to four
// channels of 256 bins; sizes that are no multiple of 8 (or of 4: the voxels past the last
// whole four stay uncounted, as in every pass), three or four channels and the intensity
// list's 65536 bins (counted past the table) give the same counters as the CPU.
TEST_F(AnalysisPassesTest, HistogramCountsTheSameVoxelsAtAnyBlockSizeChannelAndBinCount) {
    const HistogramShapeCase cases[] = {
        {"12^3, one channel", {12, 12, 12}, 1, 256},
        {"13 x 6 x 9, three channels", {13, 6, 9}, 3, 256},
        {"20 x 8 x 5, four channels", {20, 8, 5}, 4, 256},
        {"12^3, 65536 bins", {12, 12, 12}, 1, 65536},
        {"9 x 12 x 4, two channels, 65536 bins", {9, 12, 4}, 2, 65536},
    };
    const Raster::DataType types[] = {Raster::R8, Raster::RG8, Raster::RGB8, Raster::RGBA8};
    for (const HistogramShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Raster raster = Raster::ConstructEmpty(types[c.channels - 1], c.size);
        for (int z = 0; z < c.size.z; ++z)
            for (int y = 0; y < c.size.y; ++y) {
                unsigned char* line = raster.GetScanLinePtr(y, z);
                for (int x = 0; x < c.size.x; ++x)
                    for (int ch = 0; ch < c.channels; ++ch) line[x * c.channels + ch] = Sample(0, x, y, z, ch);
            }
        // Both blocks hold the same voxels, so the second must repeat the first one's counts in
        // its own range; a wrong block offset would show.
        std::vector<Block> blocks(2);
        for (Block& block : blocks) {
            block.texture.Create();
            block.texture.Upload(raster);
        }
        const std::vector<uint32_t> counters = AnalysisPasses::RunHistogram(
            m_renderer->GetHistogramShader(), blocks, c.size, CommonUniforms(), c.channels, c.bins);

        const size_t perBlock = size_t(c.channels) * size_t(c.bins);
        std::vector<uint32_t> expected(2 * perBlock + 2, 0u);
        // Rounds down to whole fours: 13 x 6 x 9 counts as 12 x 4 x 8, or 384 voxels.
        const glm::ivec3 counted = (c.size / 4) * 4;
        // 255 divides 65535: value v falls in bin v * 257 of the fine histogram.
        const int scale = (c.bins - 1) / 255;
        for (int b = 0; b < 2; ++b)
            for (int z = 0; z < counted.z; ++z)
                for (int y = 0; y < counted.y; ++y)
                    for (int x = 0; x < counted.x; ++x) {
                        for (int ch = 0; ch < c.channels; ++ch)
                            ++expected[size_t(b) * perBlock + size_t(ch * c.bins + Sample(0, x, y, z, ch) * scale)];
                        if (Sample(0, x, y, z, 0) == 0) ++expected[2 * perBlock + size_t(b)];
                    }
        EXPECT_EQ(counters, expected);
    }
}

TEST_F(AnalysisPassesTest, ColocalisationCountsBothChannelsAndEachAlone) {
    const std::vector<uint32_t> counters =
        AnalysisPasses::RunColocal(m_renderer->GetColocalShader(), m_blocks, k_blockSize, CommonUniforms(), 0, 1);
    // Three counters per block: voxels non-zero in both channels, in the first, and in the second.
    // Block B's begin at index 3.
    std::vector<uint32_t> expected(6, 0u);
    ForEachVoxel([&](int b, uint8_t v0, uint8_t v1, uint16_t) {
        if (v0 > 0 && v1 > 0) ++expected[size_t(3 * b)];
        if (v0 > 0) ++expected[size_t(3 * b + 1)];
        if (v1 > 0) ++expected[size_t(3 * b + 2)];
    });
    EXPECT_EQ(counters, expected);
    const double s0 = expected[0] * 1.0 + expected[3] * 8.0;
    const double s1 = expected[1] * 1.0 + expected[4] * 8.0;
    const double s2 = expected[2] * 1.0 + expected[5] * 8.0;
    // x is the share of the first channel's non-zero voxels where the second is non-zero too, y
    // the same seen from the second channel. The weights go into the sums before the division, so
    // block B counts eightfold.
    const glm::vec2 coefficients = AnalysisPasses::FoldColoc(counters, m_weights);
    EXPECT_FLOAT_EQ(coefficients.x, float(s0 / s1));
    EXPECT_FLOAT_EQ(coefficients.y, float(s0 / s2));
    // Nothing counted gives zeros, not a division by zero.
    EXPECT_EQ(AnalysisPasses::FoldColoc(std::vector<uint32_t>(6, 0u), m_weights), glm::vec2(0.0f));
}

TEST_F(AnalysisPassesTest, CountVolumeEqualsTheWeightedCpuCountPerMaskValue) {
    const std::vector<uint32_t> counters =
        AnalysisPasses::RunCount(m_renderer->GetCountShader(), m_blocks, k_blockSize, CommonUniforms());
    // Each block has a slot for every possible 16-bit mask id, so ids index the counters directly.
    ASSERT_EQ(counters.size(), size_t(2 * 65536));
    std::vector<uint32_t> expected(counters.size(), 0u);
    std::vector<float> volumes(65536, 0.0f);
    ForEachVoxel([&](int b, uint8_t, uint8_t, uint16_t id) {
        ++expected[size_t(65536 * b + id)];
        volumes[id] += m_weights[size_t(b)];
    });
    EXPECT_EQ(counters, expected);
    // Starting from -1 exposes any entry the fold leaves unwritten, since ids without voxels are
    // expected to be 0.
    std::vector<float> folded(65536, -1.0f);
    AnalysisPasses::FoldCount(counters, m_weights, folded.data());
    EXPECT_EQ(folded, volumes);
    // Every full-resolution voxel of the volume is counted once.
    float total = 0.0f;
    for (float v : folded) total += v;
    // The sum equals the volume of the two block boxes, 512 + 4096 = 4608: 512 voxels of weight 1
    // and 512 of weight 8.
    EXPECT_EQ(total, 8.0f * 8.0f * 8.0f + 16.0f * 16.0f * 16.0f);
}

// Covers three reasons for an empty result: no blocks, a null program and a block size of zero.
TEST_F(AnalysisPassesTest, NoBlocksOrNoProgramGiveNoCounters) {
    EXPECT_TRUE(AnalysisPasses::RunHistogram(m_renderer->GetHistogramShader(), {}, k_blockSize, CommonUniforms(), 1, 256)
                    .empty());
    EXPECT_TRUE(AnalysisPasses::RunCount(nullptr, m_blocks, k_blockSize, CommonUniforms()).empty());
    EXPECT_TRUE(AnalysisPasses::RunColocal(m_renderer->GetColocalShader(), m_blocks, glm::ivec3(0), CommonUniforms(), 0, 1)
                    .empty());
}

}  // namespace

namespace {

TEST_F(AnalysisPassesTest, IntensityAlongRaysFallsIntoPlanePixelsAndIntervals) {
    // The sampling box is the volume's own box: plane pixels along x and z, intervals along y.
    AnalysisPasses::ProfileSetup setup;
    setup.intervals = 4;
    setup.planeResolution = glm::vec2(3.0f, 2.0f);
    setup.objectDimensions = k_volume.max - k_volume.min;
    setup.boxInverse = glm::mat4(1.0f);
    // Scales object coordinates to the unit box. No shift is needed because k_volume starts at the
    // origin.
    for (int a = 0; a < 3; ++a) setup.boxInverse[a][a] = 1.0f / setup.objectDimensions[a];
    EXPECT_EQ(AnalysisPasses::ChannelWeights(2), glm::vec4(0.5f, 0.5f, 0.0f, 0.0f));
    EXPECT_EQ(AnalysisPasses::ChannelWeights(3), glm::vec4(glm::vec3(1.0f / 3.0f), 0.0f));
    // One channel keeps every sum an exact count of bytes.
    setup.weights = AnalysisPasses::ChannelWeights(1);
    EXPECT_EQ(setup.weights, glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    // The same weights as m_weights but as integers, because this pass adds them into its counters
    // on the GPU.
    const std::vector<uint32_t> voxelWeights{1, 8};
    const std::vector<uint32_t> counters = AnalysisPasses::RunIntensityVsDistance(
        m_renderer->GetIntenVsDisShader(), m_blocks, k_blockSize, CommonUniforms(), setup, voxelWeights);
    // The buffer has 144 counters, twice the 4 intervals * 6 pixels * 3 values = 72 that are
    // filled here.
    ASSERT_EQ(counters.size(), size_t(4 * 3 * 2 * 2 * 3));

    std::vector<uint32_t> expected(counters.size(), 0u);
    for (int b = 0; b < 2; ++b) {
        const int step = b == 0 ? 1 : 2;
        for (int z = 0; z < k_side; ++z)
            for (int y = 0; y < k_side; ++y)
                for (int x = 0; x < k_side; ++x) {
                    // Centre of the voxel in the volume's unit box.
                    const glm::vec3 p = (k_boxes[b].min + (glm::vec3(x, y, z) + 0.5f) * float(step)) /
                                        (k_volume.max - k_volume.min);
                    // Pixels run along x first, in rows of 3, with z choosing the row; y chooses
                    // the interval. The first voxel of block B has its centre at (9, 1, 1), which
                    // gives pixel 1, interval 0 and counter 12. Centres do not fall on a pixel or
                    // interval border, so rounding cannot move a voxel to a neighbour.
                    const int q = int(p.z * 2.0f) * 3 + int(p.x * 3.0f);
                    const int k = int(p.y * 4.0f);
                    const uint32_t value = Sample(b, x, y, z, 0);
                    const size_t cell = size_t(q * 4 + k) * 3;
                    // The three values of a cell are the weighted sum of intensities, the weight
                    // of all voxels, and the weight of the non-zero ones.
                    expected[cell] += value * voxelWeights[size_t(b)];
                    expected[cell + 1] += voxelWeights[size_t(b)];
                    if (value > 0) expected[cell + 2] += voxelWeights[size_t(b)];
                }
    }
    // Only the first p x d x 3 counters are used; the rest stay zero.
    EXPECT_EQ(counters, expected);
    // With valid blocks and program, a default setup alone is enough to give no counters.
    EXPECT_TRUE(AnalysisPasses::RunIntensityVsDistance(m_renderer->GetIntenVsDisShader(), m_blocks, k_blockSize,
                                                       CommonUniforms(), AnalysisPasses::ProfileSetup{}, voxelWeights)
                    .empty());
}

}  // namespace

namespace {

TEST_F(AnalysisPassesTest, CullWritesTheValueWhereTheFirstChannelPassesTheThresholds) {
    // A zero dense mask over the volume; block A alone (full resolution, one texel per voxel).
    VoxelTexture mask;
    mask.Create();
    // Starting from zero lets a texel the pass left alone be told from one that received the value
    // 3.
    mask.Upload(Raster::ConstructEmpty(Raster::R16, k_maskSize));
    AnalysisPasses::CullSetup setup;
    setup.rasterSize = k_blockSize;
    setup.cullValue = 3;
    // Both limits are inclusive and apply to the first channel: bytes 128 (0.502) to 229 (0.898)
    // pass.
    setup.nativeLow = glm::vec4(0.5f);
    setup.nativeHigh = glm::vec4(0.9f);
    ASSERT_TRUE(AnalysisPasses::RunCull(m_renderer->GetMaskShader(), {m_blocks[0]}, k_blockSize, CommonUniforms(), setup,
                                        mask));

    // The fill is neither 0 nor 3, so a readback that delivers nothing fails instead of looking
    // like an empty mask.
    std::vector<uint16_t> texels(size_t(k_maskSize.x) * k_maskSize.y * k_maskSize.z, 0xFFFF);
    // glGetTexImage reads the texture bound to the active unit, so the mask is bound to unit 0,
    // which SetUp made active.
    mask.Bind(0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RED, GL_UNSIGNED_SHORT, texels.data());
    mask.Unbind();
    size_t written = 0;
    for (int z = 0; z < k_maskSize.z; ++z)
        for (int y = 0; y < k_maskSize.y; ++y)
            for (int x = 0; x < k_maskSize.x; ++x) {
                bool pass = false;
                // The mask spans the whole volume, the block just its first 8^3 texels; all texels
                // beyond must stay zero.
                if (x < k_side && y < k_side && z < k_side) {
                    const float v = float(Sample(0, x, y, z, 0)) / 255.0f;
                    pass = v >= 0.5f && v <= 0.9f;
                }
                const uint16_t texel = texels[(size_t(z) * k_maskSize.y + size_t(y)) * k_maskSize.x + size_t(x)];
                ASSERT_EQ(texel, pass ? 3 : 0) << x << ", " << y << ", " << z;
                written += pass ? 1 : 0;
            }
    EXPECT_GT(written, 0u);
    EXPECT_FALSE(AnalysisPasses::RunCull(nullptr, m_blocks, k_blockSize, CommonUniforms(), setup, mask));
}

}  // namespace
