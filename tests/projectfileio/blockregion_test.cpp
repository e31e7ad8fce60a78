/*
 * Reads boxes, single blocks and maxima from a converted project and compares them with values
 * worked out apart from the reader. The fixture converts a synthetic volume whose voxels can be
 * computed at each position, then opens the result as a new project. The tests cover boxes across
 * and beyond blocks, a walk that can be cut short, and asynchronous reads, including one of a
 * damaged record. The maximum search at the end needs no project and uses small rasters made in
 * place.
 */
#include "projectfileio/blockregion.h"

#include <gtest/gtest.h>

#include <fstream>

#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/syntheticsource.h"
#include "voxels/rastertestutil.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/projectio.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

// A converted project of 64 x 48 x 48 voxels in blocks of 16 x 12 x 12 (height 2).
class BlockRegionTest : public ::testing::Test {
protected:
    // Any failure here is fatal to the test, since its expected numbers rest on this block size
    // and pyramid height.
    void SetUp() override {
        m_source = std::make_shared<QvTest::SyntheticSource>(glm::ivec3(64, 48, 48), 1, ProjectIO::UINT16, true);
        {
            ConversionDriver driver;
            // The limit of 2304 voxels forces the split: four blocks along each axis give 64 / 4 =
            // 16 and 48 / 4 = 12. Four is 2 * 2, hence a height of 2, with level 2 at full
            // resolution.
            driver.SetMaxBlockVoxels(16 * 12 * 12);
            driver.SetInput(DataProvider(m_source));
            driver.SetOutput(QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "p")));
            (void)driver.Start();
            ASSERT_FALSE(!driver.GetOutcome().IsOk()) << driver.GetOutcome().GetMessage();
        }
        m_project = QvTest::OpenProjectLogged(m_dir / "p");
        ASSERT_EQ(m_project.GetStatus(), ProjectIO::PS_VALID);
        ASSERT_EQ(m_project.GetBlockSize(), glm::ivec3(16, 12, 12));
        ASSERT_EQ(m_project.GetPyramidHeight(), 2);
    }
    // The expected value at a full-resolution position, taken from the source and not from the
    // stored project.
    uint16_t Voxel(int x, int y, int z) const { return uint16_t(m_source->Value(x, y, z, 0)); }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
    std::shared_ptr<QvTest::SyntheticSource> m_source;
    // Starts without a store; SetUp assigns the opened project.
    ProjectIO::Project m_project{std::shared_ptr<ProjectIO::ProjectImplInterface>()};
};

TEST_F(BlockRegionTest, CustomBlocksEqualTheSourceWhereverTheBoxLies) {
    struct Case {
        glm::vec3 origin;
        glm::vec3 size;
    };
    const Case cases[] = {
        {{0, 0, 0}, {64, 48, 48}},     // the whole level
        {{3, 5, 7}, {9, 4, 2}},        // inside one block
        {{8, 0, 0}, {32, 12, 12}},     // half, whole, half a block along x
        {{13, 11, 9}, {30, 20, 25}},   // across blocks on every axis
        {{50.5f, 0, 0}, {10, 3, 3}},   // fractional origin: voxels from 50 on
    };
    for (const Case& c : cases) {
        // Level 2 has the source's own resolution, so the result can be compared voxel by voxel
        // without any averaging.
        const Raster r = ProjectIO::GetCustomBlock(m_project, 0, 2, c.origin, c.size, true);
        ASSERT_EQ(r.GetSize(), glm::ivec3(c.size));
        // The conversion cuts off the fraction, so an origin of 50.5 compares from voxel 50.
        const glm::ivec3 o(c.origin);
        for (int z = 0; z < int(c.size.z); ++z)
            for (int y = 0; y < int(c.size.y); ++y)
                for (int x = 0; x < int(c.size.x); ++x)
                    ASSERT_EQ(QvTest::Sample<uint16_t>(r, x, y, z), Voxel(o.x + x, o.y + y, o.z + z))
                        << c.origin.x << " at " << x << ", " << y << ", " << z;
    }
    // Sizes are cut off as well, not rounded: 10.9 gives 10 and 1.5 gives 1.
    EXPECT_EQ(ProjectIO::GetCustomBlock(m_project, 0, 2, glm::vec3(0), glm::vec3(10.9f, 10.9f, 1.5f)).GetSize(),
              glm::ivec3(10, 10, 1));
}

// The box covers x from 8 to 40 and so meets the blocks starting at 0, 16 and 32, with pieces 8,
// 16 and 8 wide. Along y and z it fits one block exactly.
TEST_F(BlockRegionTest, RegionWalkVisitsEachOverlappingBlockOnceWithItsPiece) {
    std::vector<int> widths;
    const bool done = ProjectIO::ForEachBlockInRegion(
        m_project, 0, 2, glm::vec3(8, 0, 0), glm::vec3(32, 12, 12), true,
        [&](const ProjectIO::Block&, const Raster& piece, const glm::vec3&, const glm::vec3&, const glm::vec3&) {
            widths.push_back(piece.GetSize().x);
            return true;
        });
    EXPECT_TRUE(done);
    EXPECT_EQ(widths, (std::vector<int>{8, 16, 8}));
    int visits = 0;
    // The callback returns true on its first call and false on its second. That ends the walk, and
    // the walk itself returns false to say it was not completed.
    EXPECT_FALSE(ProjectIO::ForEachBlockInRegion(m_project, 0, 2, glm::vec3(0), glm::vec3(64, 48, 48), true,
                                                 [&](auto&&...) { return ++visits < 2; }));
    EXPECT_EQ(visits, 2);
}

TEST_F(BlockRegionTest, BoxBeyondTheLevelKeepsZerosThere) {
    // Level 0 is a single block of 16 x 12 x 12, so a box of 20 x 20 x 10 from (10, 10, 5) reaches
    // past it on each axis.
    const Raster r = ProjectIO::GetCustomBlock(m_project, 0, 0, glm::vec3(10, 10, 5), glm::vec3(20, 20, 10), true);
    ASSERT_EQ(r.GetSize(), glm::ivec3(20, 20, 10));
    const ProjectIO::Block root = ProjectIO::GetBlockByPoint(m_project, 0, 0, glm::vec3(0), true);
    // Box position (5, 1, 4) plus the origin is (15, 11, 9), the last column and row that the root
    // block has.
    EXPECT_EQ(QvTest::Sample<uint16_t>(r, 5, 1, 4), QvTest::Sample<uint16_t>(root.raster, 15, 11, 9));
    EXPECT_EQ(QvTest::Sample<uint16_t>(r, 6, 0, 0), 0);   // x = 16: past the root block
    EXPECT_EQ(QvTest::Sample<uint16_t>(r, 0, 0, 7), 0);   // z = 12
}

TEST_F(BlockRegionTest, AsynchronousBlockEqualsTheSynchronousOne) {
    // The points are the first voxel, one inside the grid and the last voxel of the volume.
    for (const glm::vec3 point : {glm::vec3(0), glm::vec3(17, 13, 11), glm::vec3(63, 47, 47)}) {
        const ProjectIO::Block a = ProjectIO::GetBlockByPoint(m_project, 0, 2, point, false);
        const ProjectIO::Block s = ProjectIO::GetBlockByPoint(m_project, 0, 2, point, true);
        ASSERT_TRUE(a.raster.Valid());
        EXPECT_TRUE(QvTest::SameBytes(a.raster, s.raster));
        EXPECT_EQ(a.offset, s.offset);
        // The offset is the block's corner, not the point: (17, 13, 11) lies in block (1, 1, 0),
        // which starts at (16, 12, 0).
        EXPECT_EQ(a.offset, glm::floor(point / glm::vec3(16, 12, 12)) * glm::vec3(16, 12, 12));
    }
    // Level 3 is below the leaves, and timepoint 1 is past the only one; both give an invalid
    // raster.
    EXPECT_FALSE(ProjectIO::GetBlockByPoint(m_project, 0, 3, glm::vec3(0), false).raster.Valid());
    EXPECT_FALSE(ProjectIO::GetBlockByPoint(m_project, 1, 0, glm::vec3(0), false).raster.Valid());
}

TEST_F(BlockRegionTest, AsynchronousReadOfABrokenBlockGivesUp) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    // Damage the record of block 9 (the first leaf) behind the open store's back.
    auto& store = static_cast<ProjectIO::ProjectImplStandard&>(*m_project.GetImpl());
    // The root and its eight children take the paths 0 to 8, so path 9 is the first block of level
    // 2, the one that holds the origin.
    const uint64_t offset = store.GetRecordOffset(0, 9);
    ASSERT_GT(offset, 0u);
    {
        // Opening for input and output keeps the contents; output alone would empty the file. The
        // scope closes the stream, so the damage is written out before the read.
        std::fstream file(m_project.GetPathToQvgFile(), std::ios::in | std::ios::out | std::ios::binary);
        // The start marker: the record can no longer be found.
        file.seekp(std::streamoff(offset));
        const std::string garbage(4, '\xff');
        file.write(garbage.data(), std::streamsize(garbage.size()));
    }
    QvTest::DialogScript answers;
    // A steady clock, so a change of the system time cannot affect the limit below.
    const auto start = std::chrono::steady_clock::now();
    const ProjectIO::Block block = ProjectIO::GetBlockByPoint(m_project, 0, 2, glm::vec3(0), false);
    EXPECT_FALSE(block.raster.Valid());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Loads asked for again may still be queued; they must end before the test does.
    m_project.Wait();
}

TEST(GetMaxValue, ReadsSamplesOfTheRastersOwnTypeWithinItsBounds) {
    // The largest sample is 4 + 30 + 100 = 134, which still fits 8 bits, and each position in the
    // box has a value that shows which corner was reached.
    Raster r8 = QvTest::MakeRaster<uint8_t>(Raster::R8, {5, 4, 3}, 1, [](int x, int y, int z, int) { return uint8_t(x + 10 * y + 50 * z); });
    EXPECT_EQ(ProjectIO::GetMaxValue(r8, {0, 0, 0}, {5, 4, 3}), 4 + 30 + 100);
    // The upper corner is exclusive: x is 1 or 2, while y and z are 1, which gives 62.
    EXPECT_EQ(ProjectIO::GetMaxValue(r8, {1, 1, 1}, {3, 2, 2}), 2 + 10 + 50);
    // Equal corners make an empty box, whose maximum is 0.
    EXPECT_EQ(ProjectIO::GetMaxValue(r8, {2, 2, 2}, {2, 2, 2}), 0);
    // Boxes past the raster are clipped to it.
    EXPECT_EQ(ProjectIO::GetMaxValue(r8, {-5, -5, -5}, {100, 100, 100}), 134);

    // The largest sample has a low byte of 0 and the others are 255, so a search byte by byte
    // would give the wrong answer.
    Raster r16 = QvTest::MakeRaster<uint16_t>(Raster::R16, {3, 2, 2}, 1, [](int x, int y, int z, int) { return uint16_t(x == 1 && z == 1 ? 0x1200 : 0xff); });
    EXPECT_EQ(ProjectIO::GetMaxValue(r16, {0, 0, 0}, {3, 2, 2}), 0x1200);

    Raster rgb = QvTest::MakeRaster<uint16_t>(Raster::RGB16, {2, 2, 1}, 3, [](int x, int, int, int c) { return uint16_t(c == 2 && x == 1 ? 900 : 5); });
    // The 900 lies at x = 1, just outside this box; the next box takes it in and finds it in the
    // third channel.
    EXPECT_EQ(ProjectIO::GetMaxValue(rgb, {0, 0, 0}, {1, 2, 1}), 5);
    EXPECT_EQ(ProjectIO::GetMaxValue(rgb, {0, 0, 0}, {2, 2, 1}), 900);

    // With negative samples alone the maximum is -0.25, so the search must start from a sample and
    // not from 0.
    Raster rf = QvTest::MakeRaster<float>(Raster::RF, {2, 1, 1}, 1, [](int x, int, int, int) { return x ? -1.5f : -0.25f; });
    EXPECT_EQ(ProjectIO::GetMaxValue(rf, {0, 0, 0}, {2, 1, 1}), -0.25);
    EXPECT_EQ(ProjectIO::GetMaxValue(Raster(), {0, 0, 0}, {1, 1, 1}), 0);
}

}  // namespace
