#include "projectfileio/projectimplimaris.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <filesystem>
#include <limits>
#include <fstream>

#include "../foundation/voxels/imarisfixture.h"
#include "../foundation/voxels/rastertestutil.h"
#include "foundation/voxels/hdf5reader.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using QvTest::ImarisFixture;

class ImarisProjectTest : public ::testing::Test {
protected:
    fs::path Write(const ImarisFixture& fixture, const std::string& name = "scan") {
        const fs::path path = m_dir / (name + ".ims");
        fixture.Write(path.string());
        return path;
    }

    static ProjectIO::ProjectImplImaris& Imaris(const ProjectIO::Project& p) {
        return dynamic_cast<ProjectIO::ProjectImplImaris&>(*p.GetImpl());
    }

    // Requests every block of every frame, waits for the reads and checks each block
    // against the same box read straight from the file, and channel 0 against the
    // fixture's formula.
    template <typename T>
    void ExpectStreamsEqualToSource(ProjectIO::Project& p, const fs::path& file, const ImarisFixture& fixture) {
        ProjectIO::ProjectImplImaris& impl = Imaris(p);
        const int blocks = impl.GetBlocksPerFrame();
        for (int t = 0; t < p.GetFrameCount(); ++t)
            for (int b = 0; b < blocks; ++b) EXPECT_FALSE(p.GetBlock(t, b, true).Valid());
        p.Wait();
        DataProvider direct = OpenHDF5(file.string());
        const glm::ivec3 block = p.GetBlockSize();
        for (int t = 0; t < p.GetFrameCount(); ++t)
            for (int b = 0; b < blocks; ++b) {
                const Raster got = p.GetBlock(t, b, false);
                ASSERT_TRUE(got.Valid()) << "frame " << t << " block " << b;
                ASSERT_EQ(got.GetSize(), block);
                const glm::ivec4 pos = impl.GetBlockPosition(b);
                const int level = p.GetPyramidHeight() - pos.w;
                const glm::ivec3 offset = glm::ivec3(pos) * block;
                const Raster source = direct.ReadBlockAtResolution(offset, block, t, level);
                ASSERT_TRUE(QvTest::SameBytes(got, source)) << "frame " << t << " block " << b;
                const glm::ivec3 stored = ImarisFixture::LevelSize(fixture.size, level);
                for (int z = 0; z < block.z; ++z)
                    for (int y = 0; y < block.y; ++y)
                        for (int x = 0; x < block.x; ++x) {
                            const glm::ivec3 q = offset + glm::ivec3(x, y, z);
                            const bool inside = q.x < stored.x && q.y < stored.y && q.z < stored.z;
                            // HDF5 saturates the fixture's values to the stored type.
                            const uint32_t v = ImarisFixture::Value(level, t, 0, q.x, q.y, q.z);
                            const T expected = inside ? T(std::min<uint32_t>(v, std::numeric_limits<T>::max())) : T(0);
                            ASSERT_EQ(QvTest::Sample<T>(got, x, y, z), expected)
                                << "frame " << t << " block " << b << " voxel " << x << "," << y << "," << z;
                        }
            }
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

TEST_F(ImarisProjectTest, OctreeFileOpensAndStreamsEveryBlock) {
    ImarisFixture fixture;
    fixture.size = {64, 48, 32};
    fixture.levels = 3;
    fixture.frames = 2;
    fixture.channels = 2;
    fixture.sampleType = H5T_STD_U16LE;
    fixture.extMax = {32.0f, 24.0f, 64.0f};
    const fs::path file = Write(fixture);
    ProjectIO::Project p = ProjectIO::OpenProject(file);
    ASSERT_FALSE(p.IsEmpty());
    EXPECT_EQ(p.GetTreeK(), 8);
    EXPECT_EQ(p.GetBlockSize(), glm::ivec3(16, 12, 8));
    EXPECT_EQ(p.GetPyramidHeight(), 2);
    EXPECT_EQ(Imaris(p).GetBlocksPerFrame(), 73);
    EXPECT_EQ(Imaris(p).GetProjectExtent(), glm::ivec3(64, 48, 32));
    EXPECT_EQ(p.GetFrameCount(), 2);
    EXPECT_EQ(p.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_EQ(p.GetPathToQvgFile(), fs::absolute(file));
    EXPECT_EQ(p.GetVoxelSize(), glm::vec3(0.5f, 0.5f, 2.0f));
    EXPECT_EQ(p.GetProjectName(), "scan");
    EXPECT_TRUE(p.DoesBlockExist(0, 5));
    ExpectStreamsEqualToSource<uint16_t>(p, file, fixture);

    // The data is never written, and a second open of the same file shares the project.
    EXPECT_FALSE(p.AddBlock(Raster::ConstructEmpty(Raster::R8, glm::ivec3(1)), 0, 0, MemoryReservation(), false));
    EXPECT_FALSE(p.GetBlockSynchronous(0, 0, MemoryReservation(), false).Valid());
    ProjectIO::Project again = ProjectIO::OpenProject(m_dir.Path());
    EXPECT_EQ(again.GetImpl(), p.GetImpl());
}

TEST_F(ImarisProjectTest, ThinStackIsCutAsQuadtreeOfFullDepthBlocks) {
    ImarisFixture fixture;
    fixture.size = {128, 96, 6};
    fixture.levels = 4;
    fixture.frames = 1;
    fixture.channels = 1;
    fixture.sampleType = H5T_STD_U8LE;
    fixture.histogramTop = -1;
    const fs::path file = Write(fixture);
    ProjectIO::Project p = ProjectIO::OpenProject(file);
    ASSERT_FALSE(p.IsEmpty());
    EXPECT_EQ(p.GetTreeK(), 4);
    EXPECT_EQ(p.GetBlockSize(), glm::ivec3(16, 12, 6));
    EXPECT_EQ(p.GetPyramidHeight(), 3);
    EXPECT_EQ(Imaris(p).GetBlocksPerFrame(), 85);
    EXPECT_EQ(Imaris(p).GetProjectExtent(), glm::ivec3(128, 96, 6));
    EXPECT_EQ(p.GetProjectDimensionsInUnitVoxels(), glm::ivec3(128, 96, 6));
    ExpectStreamsEqualToSource<uint8_t>(p, file, fixture);
}

TEST_F(ImarisProjectTest, SpotsAndFilamentsAreReadAtOpenAndVoxelSizeIsSeeded) {
    ImarisFixture fixture;
    fixture.levels = 2;
    fixture.frames = 1;
    fixture.channels = 1;
    fixture.spots = {{{1.0f, 2.0f, 3.0f, 0.5f}, {4.0f, 5.0f, 6.0f, 0.5f}}, {{7.0f, 8.0f, 9.0f, 1.0f}}};
    fixture.filaments = {{{{0, 0, 0, 1, 9}, {1, 0, 0, 2, 9}}, {{0, 1}}, true}};
    const fs::path file = Write(fixture);
    {
        ProjectIO::Project p = ProjectIO::OpenProject(file);
        ASSERT_FALSE(p.IsEmpty());
        const auto counts = Imaris(p).GetCounts();
        ASSERT_EQ(counts.size(), 2u);
        ASSERT_EQ(counts[0].size(), 2u);
        EXPECT_EQ(counts[0][1], glm::vec3(4.0f, 5.0f, 6.0f));
        EXPECT_EQ(counts[1].size(), 1u);
        const SWCP::Graph graph = Imaris(p).GetSWCGraph();
        EXPECT_EQ(graph.vertices.size(), 2u);
        EXPECT_EQ(graph.edges.size(), 1u);
        // Seeded from the file once; a stored size is left alone by later selections.
        EXPECT_EQ(p.GetDBAccessor().ReadValue("voxelSize", glm::vec3(0.0f)), glm::vec3(1.0f));
        EXPECT_EQ(p.GetVoxelUnit(), "\xCE\xBCm");
        p.GetDBAccessor().WriteValue("voxelSize", glm::vec3(3.0f));
        p.SetExperiment("anything");
        EXPECT_EQ(p.GetDBAccessor().ReadValue("voxelSize", glm::vec3(0.0f)), glm::vec3(3.0f));
        EXPECT_EQ(p.GetImpl()->GetCoordinateFrame().GetOrigin(), ProjectIO::CoordinateFrame::BottomLeft);
    }
    // Closing archived the metadata beside the file, which was left untouched.
    EXPECT_TRUE(fs::exists(m_dir / "scan.qvm"));
}

TEST_F(ImarisProjectTest, MissingTruncatedAndForeignFilesAreRefusedClearly) {
    ImarisFixture fixture;
    fixture.levels = 2;
    fixture.frames = 1;
    const fs::path good = Write(fixture, "good");
    const auto bytes = fs::file_size(good);
    fs::copy_file(good, m_dir / "cut.ims");
    fs::resize_file(m_dir / "cut.ims", bytes / 2);
    QvTest::WriteFileBytes(m_dir / "text.ims", "this is not an HDF5 file");
    fixture.omit = {"DataSet"};
    Write(fixture, "nodata");
    for (const char* name : {"absent.ims", "cut.ims", "text.ims", "nodata.ims"}) {
        QvTest::LogRecorder log;
        ProjectIO::Project p = ProjectIO::OpenProject(m_dir / name);
        EXPECT_TRUE(p.IsEmpty()) << name;
        EXPECT_NE(log.Text().find("cannot be opened"), std::string::npos) << name << ": " << log.Text();
    }
}

TEST_F(ImarisProjectTest, UnwantedReadLeavesTheBlockUncachedAndAskableAgain) {
    ImarisFixture fixture;
    fixture.levels = 2;
    fixture.frames = 1;
    fixture.channels = 1;
    ProjectIO::Project p = ProjectIO::OpenProject(Write(fixture));
    ASSERT_FALSE(p.IsEmpty());
    // A second request while the first is queued queues nothing.
    // The read waits (bounded) until the second request has been made.
    std::atomic<int> asked{0};
    std::promise<void> secondMade;
    std::shared_future<void> second = secondMade.get_future().share();
    auto counted = [&asked, second] {
        ++asked;
        second.wait_for(std::chrono::seconds(5));
        return false;
    };
    EXPECT_FALSE(p.GetBlock(0, 1, true, counted).Valid());
    EXPECT_FALSE(p.GetBlock(0, 1, true, counted).Valid());
    secondMade.set_value();
    p.Wait();
    EXPECT_EQ(asked.load(), 1);
    EXPECT_EQ(Imaris(p).GetUseStamp(0, 1), ProjectIO::k_stampNotCached);
    EXPECT_FALSE(p.GetBlock(0, 1, true).Valid());
    p.Wait();
    EXPECT_TRUE(p.GetBlock(0, 1, false).Valid());
    EXPECT_EQ(Imaris(p).GetCachedBlockCount(), 1u);
    // Eviction takes the block back out of the budget.
    p.GetImpl()->FreeBlock();
    EXPECT_EQ(Imaris(p).GetCachedBlockCount(), 0u);
}

}  // namespace
