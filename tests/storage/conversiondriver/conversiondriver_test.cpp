#include "storage/conversiondriver/conversiondriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "voxels/channelfilters.h"
#include "voxels/imagefixtures.h"
#include "voxels/tiffreader.h"
#include "projectfileio/blockregion.h"
#include "projectfileio/projectio.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "syntheticsource.h"
#include "support/openedproject.h"

namespace {

using QvTest::Level;
using QvTest::ReferencePyramid;
using QvTest::SyntheticSource;

// Every voxel of one level of a project, as numbers.
Level ReadLevel(ProjectIO::Project& project, int frame, int level) {
    const glm::ivec3 extent = project.GetBlockSize() * (1 << level);
    const Raster r = ProjectIO::GetCustomBlock(project, frame, level, glm::vec3(0.0f), glm::vec3(extent), true);
    Level out;
    out.size = extent;
    out.values.assign(size_t(extent.x) * extent.y * extent.z, 0);
    if (!r.Valid()) return out;
    const size_t bytes = r.GetBytesPerVoxel();
    for (int z = 0; z < extent.z; ++z)
        for (int y = 0; y < extent.y; ++y)
            for (int x = 0; x < extent.x; ++x) {
                uint32_t v = 0;
                std::memcpy(&v, r.GetScanLinePtr(y, z) + bytes * x, bytes);
                out.At(x, y, z) = v;
            }
    return out;
}

// The first voxel where two levels differ, as text; empty when they are equal.
std::string FirstDifference(const Level& expected, const Level& actual) {
    if (expected.size != actual.size) return "sizes differ";
    for (int z = 0; z < expected.size.z; ++z)
        for (int y = 0; y < expected.size.y; ++y)
            for (int x = 0; x < expected.size.x; ++x)
                if (expected.At(x, y, z) != actual.At(x, y, z))
                    return "(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) +
                           "): expected " + std::to_string(expected.At(x, y, z)) + ", got " +
                           std::to_string(actual.At(x, y, z));
    return {};
}

struct Converted {
    bool failed = false;
    std::string failure;
    float percentage = 0.0f;
};

Converted Convert(const std::filesystem::path& folder, const std::string& name, DataProvider source,
                   uint64_t maxBlockVoxels, bool majority = false,
                   const std::function<void(ProjectIO::Project&)>& prepare = {}) {
    ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(folder, name));
    if (prepare) prepare(project);
    ConversionDriver driver(majority);
    driver.SetMaxBlockVoxels(maxBlockVoxels);
    driver.SetInput(source);
    driver.SetOutput(project);
    (void)driver.Start();
    return {!driver.GetOutcome().IsOk(), driver.GetOutcome().GetMessage(), driver.GetPercentage()};
}

struct PyramidCase {
    const char* name;
    glm::ivec3 size;
    int frames;
    ProjectIO::DataType type;
    bool arbitrary;
    uint64_t maxBlockVoxels;
    bool majority;
    int labels;
    bool to8Bit;
    bool noise = false;
};

class ConversionPyramid : public ::testing::TestWithParam<PyramidCase> {
protected:
    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

TEST_P(ConversionPyramid, ReopensWithEveryLevelEqualToAnIndependentReference) {
    const PyramidCase& c = GetParam();
    auto synthetic = std::make_shared<SyntheticSource>(c.size, c.frames, c.type, c.arbitrary, c.labels);
    synthetic->m_noise = c.noise;
    DataProvider source(synthetic);
    if (c.to8Bit) source = ConvertTo8Bit(source);

    const Converted result = Convert(m_dir.Path(), "p", source, c.maxBlockVoxels, c.majority);
    ASSERT_FALSE(result.failed) << result.failure;
    EXPECT_EQ(result.percentage, 100.0f);

    ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "p");
    ASSERT_FALSE(project.IsEmpty());
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_EQ(project.GetFrameCount(), c.frames);
    EXPECT_EQ(project.GetDataType(), c.to8Bit ? ProjectIO::UINT8 : c.type);
    const int levels = project.GetPyramidHeight();
    for (int f = 0; f < c.frames; ++f) {
        // The expected finest level comes from the source itself, read plane by plane.
        Level planes;
        planes.size = c.size;
        for (int z = 0; z < c.size.z; ++z) {
            const Raster plane = source.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(c.size.x, c.size.y, 1), f);
            for (int y = 0; y < c.size.y; ++y)
                for (int x = 0; x < c.size.x; ++x) {
                    uint32_t v = 0;
                    std::memcpy(&v, plane.GetScanLinePtr(y, 0) + plane.GetBytesPerVoxel() * x, plane.GetBytesPerVoxel());
                    planes.values.push_back(v);
                }
        }
        const ReferencePyramid reference([&](int x, int y, int z) { return planes.At(x, y, z); }, c.size,
                                         project.GetBlockSize(), levels, c.majority);
        for (int l = levels; l >= 0; --l)
            EXPECT_EQ(FirstDifference(reference.At(l), ReadLevel(project, f, l)), "") << "frame " << f << " level " << l;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ConversionPyramid,
    ::testing::Values(
        // Sizes that are no multiples of 4, two frames, three levels, planes and arbitrary reads.
        PyramidCase{"PlaneWise16Bit", {37, 45, 23}, 2, ProjectIO::UINT16, false, 2000, false, 0, false},
        PyramidCase{"Arbitrary16Bit", {37, 45, 23}, 2, ProjectIO::UINT16, true, 2000, false, 0, false},
        PyramidCase{"MajorityLabels", {30, 26, 18}, 1, ProjectIO::UINT16, true, 1500, true, 5, false},
        PyramidCase{"ReducedTo8Bit", {21, 19, 9}, 1, ProjectIO::UINT16, false, 500, false, 0, true},
        // One block: planes 10 and 11 are padding.
        PyramidCase{"SingleBlock", {100, 100, 10}, 1, ProjectIO::UINT16, false, uint64_t(1) << 26, false, 0, false},
        // Noise: no piece compresses below its raw size, so each is compressed with the
        // compressor's full bound and the blocks are stored as they are.
        PyramidCase{"PlaneWiseNoise", {37, 45, 23}, 1, ProjectIO::UINT16, false, 2000, false, 0, false, true}),
    [](const ::testing::TestParamInfo<PyramidCase>& info) { return std::string(info.param.name); });

// Blocks compressed in pieces of a few planes: the pieces of a child land in two pieces of
// its parent when the parent's pieces do not line up with them (6 planes of 8, the last piece
// shorter), and in one when they do (2 and 4). Every level must still equal the reference,
// with either rule, and whether the source gives whole planes or each strip only its own
// band of rows (the last band cut short by the source's edge), and whether the pieces are read
// all at once or one after another, a row per read.
TEST_F(ConversionPyramid, BlocksOfSeveralPiecesGiveTheSamePyramid) {
    const glm::ivec3 size(37, 45, 23);
    for (const int mode : {0, 1, 2}) {
        const bool majority = mode == 1;
        const bool rows = mode == 2;
        auto synthetic = std::make_shared<SyntheticSource>(size, 1, ProjectIO::UINT16, false, majority ? 5 : 0);
        synthetic->m_rowReads = rows;
        std::atomic<int> bandReads{0};
        synthetic->m_onRead = [&](glm::ivec3 offset, int) {
            if (offset.y != 0) ++bandReads;
        };
        DataProvider source(synthetic);
        Level planes;
        planes.size = size;
        for (int z = 0; z < size.z; ++z) {
            const Raster plane = source.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), 0);
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    uint16_t v = 0;
                    std::memcpy(&v, plane.GetScanLinePtr(y, 0) + 2 * x, 2);
                    planes.values.push_back(v);
                }
        }
        for (const int piecePlanes : {2, 4, 6}) {
            const std::string name = (majority ? "majority" : rows ? "rows" : "mean") + std::to_string(piecePlanes);
            glm::ivec3 blockSize;
            {
                ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), name));
                ConversionDriver driver(majority);
                driver.SetMaxBlockVoxels(2000);
                driver.SetInput(source);
                driver.SetOutput(project);
                // The block is 12 x 12 x 8 voxels (checked below): a plane is 288 bytes.
                driver.SetPieceTargetBytes(uint64_t(piecePlanes) * 12 * 12 * 2);
                // Pieces one at a time, read a row per chunk: the same blocks as all at once.
                if (piecePlanes != 2) driver.SetReadBudgetBytes(1, 1);
                (void)driver.Start();
                ASSERT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();
                blockSize = project.GetBlockSize();
            }
            ASSERT_EQ(blockSize, glm::ivec3(12, 12, 8));
            ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / name);
            ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
            const int levels = project.GetPyramidHeight();
            ASSERT_GE(levels, 2);
            const ReferencePyramid reference([&](int x, int y, int z) { return planes.At(x, y, z); }, size,
                                             project.GetBlockSize(), levels, majority);
            for (int l = levels; l >= 0; --l)
                EXPECT_EQ(FirstDifference(reference.At(l), ReadLevel(project, 0, l)), "") << name << " level " << l;
        }
        // Bands were asked for exactly when the source reads them.
        EXPECT_EQ(bandReads.load() > 0, rows);
        // A source without row reads still answers a band: cut from the whole plane.
        const Raster band = source.ReadRows(5, 7, 3, 0);
        ASSERT_TRUE(band.Valid());
        ASSERT_EQ(band.GetSize(), glm::ivec3(size.x, 7, 1));
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < size.x; ++x) {
                uint16_t v = 0;
                std::memcpy(&v, band.GetScanLinePtr(y, 0) + 2 * x, 2);
                EXPECT_EQ(v, planes.At(x, 5 + y, 3)) << x << " " << y;
            }
        EXPECT_FALSE(source.ReadRows(40, 6, 3, 0).Valid());  // past the last row
    }
}

// Strips of one row of leaves: each plane is read once per strip, the strips below the source
// are padding only, and the inner blocks are built from leaves of different strips. Every
// level must still equal the reference, with either down-sampling rule.
TEST_F(ConversionPyramid, StripsOfOneLeafRowGiveTheSamePyramid) {
    for (const bool majority : {false, true}) {
        const glm::ivec3 size(45, 20, 23);
        auto synthetic = std::make_shared<SyntheticSource>(size, 2, ProjectIO::UINT16, false, majority ? 5 : 0);
        DataProvider source(synthetic);
        const std::string name = majority ? "majority" : "mean";
        {
            ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), name));
            ConversionDriver driver(majority);
            driver.SetMaxBlockVoxels(2000);
            driver.SetStripTargetBytes(1);
            driver.SetInput(source);
            driver.SetOutput(project);
            (void)driver.Start();
            ASSERT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();
        }
        ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / name);
        ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
        const int levels = project.GetPyramidHeight();
        ASSERT_GE(levels, 2);
        for (int f = 0; f < 2; ++f) {
            Level planes;
            planes.size = size;
            for (int z = 0; z < size.z; ++z) {
                const Raster plane = source.ReadBlock(glm::ivec3(0, 0, z), glm::ivec3(size.x, size.y, 1), f);
                for (int y = 0; y < size.y; ++y)
                    for (int x = 0; x < size.x; ++x) {
                        uint16_t v = 0;
                        std::memcpy(&v, plane.GetScanLinePtr(y, 0) + 2 * x, 2);
                        planes.values.push_back(v);
                    }
            }
            const ReferencePyramid reference([&](int x, int y, int z) { return planes.At(x, y, z); }, size,
                                             project.GetBlockSize(), levels, majority);
            for (int l = levels; l >= 0; --l)
                EXPECT_EQ(FirstDifference(reference.At(l), ReadLevel(project, f, l)), "")
                    << name << " frame " << f << " level " << l;
        }
    }
}

class ConversionDriverTest : public ::testing::Test {
protected:
    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

TEST_F(ConversionDriverTest, MultiPageTiffConvertsPlaneWise) {
    std::vector<QvTest::TiffPage> pages;
    for (int z = 0; z < 7; ++z) pages.push_back(QvTest::MakePage(23, 17, 1, 16, z));
    const auto file = (m_dir / "stack.tif").string();
    ASSERT_TRUE(QvTest::WriteTiff(file, pages));
    DataProvider tiff = OpenTIFF(file).ValueOr({});
    ASSERT_TRUE(tiff.Valid());
    ASSERT_FALSE(tiff.HasSupportOfArbitraryReads());

    const Converted result = Convert(m_dir.Path(), "tiff", tiff, 300);
    ASSERT_FALSE(result.failed) << result.failure;
    ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "tiff" / "tiff.qvg");
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    ASSERT_GE(project.GetPyramidHeight(), 1);
    const Raster whole = ProjectIO::GetCustomBlock(project, 0, project.GetPyramidHeight(), glm::vec3(0.0f),
                                                   glm::vec3(23, 17, 7), true);
    for (int z = 0; z < 7; ++z)
        for (int y = 0; y < 17; ++y)
            ASSERT_EQ(std::memcmp(whole.GetScanLinePtr(y, z), pages[z].data.data() + size_t(y) * 23 * 2, 23 * 2), 0)
                << "plane " << z << " row " << y;
    // Every level, padding included, equals the reference; the second run takes the buffers the
    // first left behind, so padding that a read left unwritten would show.
    const glm::ivec3 size(23, 17, 7);
    const ReferencePyramid reference(
        [&](int x, int y, int z) {
            uint16_t v = 0;
            std::memcpy(&v, pages[size_t(z)].data.data() + (size_t(y) * 23 + size_t(x)) * 2, 2);
            return uint32_t(v);
        },
        size, project.GetBlockSize(), project.GetPyramidHeight(), false);
    ASSERT_FALSE(Convert(m_dir.Path(), "again", tiff, 300).failed);
    for (const char* name : {"tiff", "again"}) {
        ProjectIO::Project converted = QvTest::OpenProjectLogged(m_dir / name / (std::string(name) + ".qvg"));
        for (int l = converted.GetPyramidHeight(); l >= 0; --l)
            EXPECT_EQ(FirstDifference(reference.At(l), ReadLevel(converted, 0, l)), "") << name << " level " << l;
    }
}

// 10^8 voxels with arbitrary reads: one halving to blocks of 500 x 500 x 52. The leaves must
// equal the source and the root the mean, with the four padded planes kept out of it.
TEST_F(ConversionDriverTest, LargeArbitrarySourceKeepsPaddingOutOfTheRoot) {
    const glm::ivec3 size(1000, 1000, 100);
    auto synthetic = std::make_shared<SyntheticSource>(size, 1, ProjectIO::UINT16, true);
    const Converted result = Convert(m_dir.Path(), "big", DataProvider(synthetic), uint64_t(1) << 26);
    ASSERT_FALSE(result.failed) << result.failure;

    ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "big");
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    ASSERT_EQ(project.GetBlockSize(), glm::ivec3(500, 500, 52));
    ASSERT_EQ(project.GetPyramidHeight(), 1);
    auto value = [&](int x, int y, int z) { return z < size.z ? synthetic->Value(x, y, z, 0) : 0u; };
    for (int leaf = 0; leaf < 8; ++leaf) {
        const glm::ivec3 origin = glm::ivec3(leaf & 1, (leaf >> 1) & 1, leaf >> 2) * glm::ivec3(500, 500, 52);
        const Raster block = ProjectIO::GetBlockByPoint(project, 0, 1, glm::vec3(origin), true).raster;
        ASSERT_TRUE(block.Valid());
        for (int z = 0; z < 52; ++z)
            for (int y = 0; y < 500; ++y) {
                const auto* line = reinterpret_cast<const uint16_t*>(block.GetScanLinePtr(y, z));
                for (int x = 0; x < 500; ++x)
                    ASSERT_EQ(line[x], value(origin.x + x, origin.y + y, origin.z + z))
                        << "leaf " << leaf << " at " << x << ", " << y << ", " << z;
            }
    }
    // The upper leaves reach 4 planes past the source: root planes 48 and up take only their
    // first source plane.
    const Raster root = ProjectIO::GetBlockByPoint(project, 0, 0, glm::vec3(0.0f), true).raster;
    ASSERT_TRUE(root.Valid());
    for (int z = 0; z < 52; ++z)
        for (int y = 0; y < 500; ++y) {
            const auto* line = reinterpret_cast<const uint16_t*>(root.GetScanLinePtr(y, z));
            const int z1 = z < 48 ? 2 * z + 1 : 2 * z;
            for (int x = 0; x < 500; ++x) {
                uint32_t sum = 0;
                for (int k = 0; k < 8; ++k)
                    sum += value(2 * x + (k & 1), 2 * y + ((k >> 1) & 1), (k >> 2) ? z1 : 2 * z);
                ASSERT_EQ(line[x], (sum + 4) / 8) << x << ", " << y << ", " << z;
            }
        }
}

TEST_F(ConversionDriverTest, AddTimepointAppendsAFrameToAnOpenProject) {
    const glm::ivec3 size(37, 45, 23);
    for (const bool arbitrary : {true, false}) {
        const std::string name = arbitrary ? "blocks" : "planes";
        auto first = std::make_shared<SyntheticSource>(size, 1, ProjectIO::UINT16, true);
        ASSERT_FALSE(Convert(m_dir.Path(), name, DataProvider(first), 2000).failed);
        // The live builder's sources: a plane-wise one is a fresh single-frame source (its
        // frame 0 is read), one with arbitrary reads is asked for the new frame itself.
        auto next = std::make_shared<SyntheticSource>(size, 2, ProjectIO::UINT16, arbitrary, arbitrary ? 0 : 9);
        const int sourceFrame = arbitrary ? 1 : 0;
        {
            ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / name);
            ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
            ConversionDriver driver;
            driver.SetInput(DataProvider(next));
            driver.SetOutput(project);
            (void)driver.AddTimepoint();
            ASSERT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();
            EXPECT_EQ(driver.GetPercentage(), 100.0f);
        }
        ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / name);
        ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
        ASSERT_EQ(project.GetFrameCount(), 2);
        const int levels = project.GetPyramidHeight();
        const ReferencePyramid reference([&](int x, int y, int z) { return next->Value(x, y, z, sourceFrame); }, size,
                                         project.GetBlockSize(), levels, false);
        for (int l = levels; l >= 0; --l)
            EXPECT_EQ(FirstDifference(reference.At(l), ReadLevel(project, 1, l)), "") << name << " level " << l;
        const ReferencePyramid old([&](int x, int y, int z) { return first->Value(x, y, z, 0); }, size,
                                   project.GetBlockSize(), levels, false);
        EXPECT_EQ(FirstDifference(old.At(0), ReadLevel(project, 0, 0)), "") << name;
    }
}

TEST_F(ConversionDriverTest, SourceThatStopsDeliveringEndsInAFailureAndAProjectMarkedUnfinished) {
    struct Case {
        const char* name;
        bool arbitrary;
        // The frame that breaks part-way: the second, after the first is complete, or the
        // first, before any root block is written (the open then still names the failure).
        int frame;
    };
    for (const Case c : {Case{"blocks", true, 1}, Case{"planes", false, 1}, Case{"rootless", true, 0}}) {
        auto synthetic = std::make_shared<SyntheticSource>(glm::ivec3(37, 45, 23), 2, ProjectIO::UINT16, c.arbitrary);
        synthetic->m_fail = [&c](glm::ivec3 offset, int frame) { return frame == c.frame && offset.z >= 16; };
        synthetic->m_failReason = "frame " + std::to_string(c.frame) + " is cut short";
        const Converted result = Convert(m_dir.Path(), c.name, DataProvider(synthetic), 2000);
        EXPECT_TRUE(result.failed) << c.name;
        EXPECT_NE(result.failure.find("did not deliver"), std::string::npos) << result.failure;
        // The reader's own reason reaches the failure text.
        EXPECT_NE(result.failure.find(": " + synthetic->m_failReason + "."), std::string::npos) << result.failure;
        EXPECT_EQ(result.percentage, 100.0f);
        QvTest::LogRecorder log;
        EXPECT_TRUE(QvTest::OpenProjectLogged(m_dir / c.name).IsEmpty()) << c.name;
        EXPECT_TRUE(log.Contains("did not finish")) << c.name << ": " << log.Text();
    }
}

TEST_F(ConversionDriverTest, StoreThatRefusesBlocksEndsInAFailure) {
    auto synthetic = std::make_shared<SyntheticSource>(glm::ivec3(37, 45, 23), 1, ProjectIO::UINT16, true);
    std::weak_ptr<ProjectIO::ProjectImplInterface> store;
    std::atomic<int> reads{0};
    synthetic->m_onRead = [&](glm::ivec3, int) {
        // The store stops taking blocks part-way through the leaves.
        if (++reads == 5)
            if (auto impl = store.lock()) impl->Terminate();
    };
    const Converted result = Convert(m_dir.Path(), "refused", DataProvider(synthetic), 2000, false,
                                      [&](ProjectIO::Project& p) { store = p.GetImpl(); });
    EXPECT_TRUE(result.failed);
    EXPECT_NE(result.failure.find("refused"), std::string::npos) << result.failure;
    EXPECT_EQ(result.percentage, 100.0f);
}

TEST_F(ConversionDriverTest, BudgetTooSmallForOneTaskFailsInsteadOfWaiting) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    auto synthetic = std::make_shared<SyntheticSource>(glm::ivec3(37, 45, 23), 1, ProjectIO::UINT16, true);
    // The cache is capped far below what one down-sampling step takes at once.
    const Converted result = Convert(m_dir.Path(), "tight", DataProvider(synthetic), 2000, false,
                                      [](ProjectIO::Project& p) { p.SetMaxCacheSize(1); });
    EXPECT_TRUE(result.failed);
    EXPECT_NE(result.failure.find("memory budget"), std::string::npos) << result.failure;
}

TEST_F(ConversionDriverTest, MissingSourceOrProjectIsAFailureNotACrash) {
    ConversionDriver noSource;
    noSource.SetOutput(QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "nosource")));
    (void)noSource.Start();
    EXPECT_TRUE(!noSource.GetOutcome().IsOk());
    EXPECT_EQ(noSource.GetPercentage(), 100.0f);
    EXPECT_EQ(noSource.GetRAMLimit(), 0u);

    ConversionDriver noProject;
    noProject.SetInput(DataProvider(std::make_shared<SyntheticSource>(glm::ivec3(8), 1, ProjectIO::UINT16, true)));
    (void)noProject.Start();
    EXPECT_TRUE(!noProject.GetOutcome().IsOk());
    EXPECT_NE(noProject.GetOutcome().GetMessage().find("no project"), std::string::npos);
}

TEST_F(ConversionDriverTest, AsynchronousRunReportsRisingProgressUntilDone) {
    auto synthetic = std::make_shared<SyntheticSource>(glm::ivec3(37, 45, 23), 2, ProjectIO::UINT16, true);
    ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "async"));
    ConversionDriver driver;
    driver.SetMaxBlockVoxels(2000);
    driver.SetInput(DataProvider(synthetic));
    driver.SetOutput(project);
    EXPECT_GT(driver.GetMinimalNeededRAM(), 0u);
    driver.StartAsynchronous();
    float last = 0.0f;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // One reading per round: the run may finish between two readings.
    for (float now = driver.GetPercentage(); now < 100.0f; now = driver.GetPercentage()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the conversion never finished";
        EXPECT_GE(now, last);
        EXPECT_LE(now, 98.0f);
        EXPECT_GE(driver.GetRemainingTime(), 0.0f);
        last = now;
        std::this_thread::yield();
    }
    EXPECT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();
    EXPECT_GE(driver.GetElapsedTime(), 0.0f);
    // A copy shares the conversion; destroying both while idle is clean.
    ConversionDriver copy(driver, true);
    EXPECT_EQ(copy.GetPercentage(), 100.0f);
}

// A holder of the project (its owner closing it, say) can ask whether a conversion still
// writes it: from the call on, through every handle of the conversion, until the run ends.
TEST_F(ConversionDriverTest, TellsWhileItWritesWhichProject) {
    auto synthetic = std::make_shared<SyntheticSource>(glm::ivec3(16, 12, 8), 1, ProjectIO::UINT16, true);
    std::promise<void> reading;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    synthetic->m_onRead = [&](glm::ivec3, int) {
        if (!first.exchange(false)) return;
        reading.set_value();
        released.wait();
    };
    ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "told"));
    ConversionDriver driver;
    EXPECT_TRUE(driver.GetOutput().IsEmpty());
    driver.SetInput(DataProvider(synthetic));
    driver.SetOutput(project);
    EXPECT_EQ(driver.GetOutput().GetImpl(), project.GetImpl());
    EXPECT_FALSE(driver.IsConverting());

    driver.StartAsynchronous();
    const ConversionDriver copy(driver);
    EXPECT_TRUE(driver.IsConverting());
    reading.get_future().wait();
    EXPECT_TRUE(copy.IsConverting());
    release.set_value();
    while (driver.GetPercentage() < 100.0f) (void)driver.WaitForProgress(driver.GetPercentage(), 1000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (copy.IsConverting() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_FALSE(copy.IsConverting());
    EXPECT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();

    // A run on the calling thread counts while it lasts, and not after.
    std::atomic<bool> seenDuring{false};
    synthetic->m_onRead = [&](glm::ivec3, int) { seenDuring = seenDuring || copy.IsConverting(); };
    driver.SetOutput(QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "told again")));
    (void)driver.Start();
    EXPECT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();
    EXPECT_TRUE(seenDuring.load());
    EXPECT_FALSE(driver.IsConverting());
}

}  // namespace
