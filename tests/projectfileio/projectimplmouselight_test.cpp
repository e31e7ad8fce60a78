/*
 * Builds small tile sets on disk, opens them as projects and checks what block reads return. The
 * fixture writes one raster per octree path and a JSON description; voxel values are computed from
 * path and position, so tests keep no copies. Reads are asynchronous: a first ask queues the load
 * and returns an invalid raster, Wait lets the loads end, and a second ask gives the tile or shows
 * it absent. Other tests alter files, descriptions or links before the open and look for an empty
 * project and a matching log message.
 */
#include "projectfileio/projectimplmouselight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "voxels/rastertestutil.h"
#include "projectfileio/projectio.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

namespace fs = std::filesystem;
using ProjectIO::ProjectImplMouselight;

constexpr int k_blockCount = 73;  // levels 2: 1 + 8 + 64
const glm::ivec3 k_tileSize(8, 6, 4);

// The sum wraps at 256: path 72 at (5, 4, 3) gives 504 + 5 + 8 + 9 = 526, stored as 14. Since 7 is
// odd, two paths less than 256 apart never share a value at the same voxel, so a tile served for
// the wrong path shows.
uint8_t TileValue(int path, int x, int y, int z) { return uint8_t(path * 7 + x + 2 * y + 3 * z); }

class MouselightProjectTest : public ::testing::Test {
protected:
    // A two-level tile set whose tiles `missing` are left out.
    fs::path MakeTree(const std::vector<int>& missing, const std::string& json = {}) {
        const fs::path root = m_dir / "tiles";
        for (int path = 0; path < k_blockCount; ++path) {
            // A left-out path writes no file, but its folder still appears if a child tile needs
            // it: folder 3 exists without a tile, because paths 25 to 32 lie below it, while leaf
            // path 40 gets no folder 4/8.
            if (std::find(missing.begin(), missing.end(), path) != missing.end()) continue;
            const std::string folder = ProjectImplMouselight::TileFolder(path);
            const fs::path dir = folder.empty() ? root : root / folder;
            fs::create_directories(dir);
            const Raster tile = QvTest::MakeRaster<uint8_t>(
                Raster::R8, k_tileSize, 1, [path](int x, int y, int z, int) { return TileValue(path, x, y, z); });
            EXPECT_TRUE(tile.Export((dir / "default.raw").string()));
        }
        const fs::path description = root / "brain.json";
        QvTest::WriteFileBytes(description, json.empty() ? R"({"voxelsize_used_um": [0.5, 0.5, 2.0],
            "origin_um": [10, 20, 30], "swc_offset_um": [1, 2, 3], "swc": "traced.swc",
            "levels": 2, "block_filename": "default.raw"})"
                                                         : json);
        return description;
    }

    static ProjectImplMouselight& Impl(const ProjectIO::Project& p) {
        return dynamic_cast<ProjectImplMouselight&>(*p.GetImpl());
    }

    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

// The children of path p are 8p + 1 to 8p + 8, so 10 = 8 * 1 + 2 is folder 1/2. Path 73 = 8 * 9 +
// 1 lies a level below this file's tile sets: the name comes from the path alone, whatever the
// depth.
TEST_F(MouselightProjectTest, TilePathsFollowTheOctreeDigits) {
    const struct {
        int path;
        const char* folder;
    } cases[] = {{0, ""}, {1, "1"}, {8, "8"}, {9, "1/1"}, {72, "8/8"}, {73, "1/1/1"}, {10, "1/2"}};
    for (const auto& c : cases) EXPECT_EQ(ProjectImplMouselight::TileFolder(c.path), c.folder) << c.path;
}

TEST_F(MouselightProjectTest, OpensFromItsDescriptionAndMissingTilesReadAsAbsent) {
    const fs::path description = MakeTree({3, 40});
    ProjectIO::Project p = QvTest::OpenProjectLogged(description);
    ASSERT_FALSE(p.IsEmpty());
    EXPECT_EQ(p.GetStatus(), ProjectIO::PS_VALID);
    EXPECT_EQ(p.GetBlockSize(), k_tileSize);
    EXPECT_EQ(p.GetPyramidHeight(), 2);
    EXPECT_EQ(p.GetTreeK(), 8);
    EXPECT_EQ(p.GetFrameCount(), 1);
    EXPECT_EQ(p.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(p.GetChannelCount(), ProjectIO::SingleChannel);
    EXPECT_EQ(p.GetProjectName(), "brain");
    EXPECT_EQ(p.GetVoxelSize(), glm::vec3(0.5f, 0.5f, 2.0f));
    // Two levels double each side twice: 4 * (8, 6, 4) = (32, 24, 16) voxels.
    EXPECT_EQ(p.GetProjectDimensionsInUnitVoxels(), 4 * k_tileSize);
    // The relative name is resolved against the description's folder. MakeTree writes no
    // traced.swc, so the path is reported without the file being there.
    EXPECT_EQ(Impl(p).GetSkeletonPath(), fs::absolute(m_dir / "tiles" / "traced.swc"));
    // Minus half the extent in micrometres, plus the skeleton offset, minus the origin.
    const glm::mat4 t = p.GetSWCTransform();
    // The extent is (32 * 0.5, 24 * 0.5, 16 * 2) = (16, 12, 32) micrometres, half of it (8, 6,
    // 16), which makes the column (-17, -24, -43). These values are exact in float, so plain
    // equality holds.
    EXPECT_EQ(glm::vec3(t[3]), glm::vec3(-8.0f + 1 - 10, -6.0f + 2 - 20, -16.0f + 3 - 30));

    for (int b = 0; b < k_blockCount; ++b) EXPECT_FALSE(p.GetBlock(0, b, true).Valid());
    p.Wait();
    for (int b = 0; b < k_blockCount; ++b) {
        const bool missing = b == 3 || b == 40;
        EXPECT_EQ(p.DoesBlockExist(0, b), !missing) << b;
        const Raster got = p.GetBlock(0, b, true);
        if (missing) {
            EXPECT_FALSE(got.Valid());
            // Not looked for again.
            EXPECT_EQ(Impl(p).GetUseStamp(0, b), ProjectIO::k_stampLoadQueued);
            continue;
        }
        ASSERT_TRUE(got.Valid()) << b;
        ASSERT_EQ(got.GetSize(), k_tileSize);
        // Three different coordinates with weights 1, 2 and 3 show swapped axes: (5, 4, 3) adds 22
        // to path * 7, but (4, 5, 3) adds 23.
        EXPECT_EQ(QvTest::Sample<uint8_t>(got, 5, 4, 3), TileValue(b, 5, 4, 3)) << b;
        EXPECT_EQ(QvTest::Sample<uint8_t>(got, 0, 0, 0), TileValue(b, 0, 0, 0)) << b;
    }
    EXPECT_EQ(Impl(p).GetCachedBlockCount(), size_t(k_blockCount - 2));
}

TEST_F(MouselightProjectTest, DamagedAndMisshapenTilesReadAsAbsent) {
    const fs::path description = MakeTree({});
    // Four kinds of damage, one per tile: a file cut short by 10 bytes, text in place of a raster,
    // a whole raster of (9, 7, 5) voxels and one with 16-bit voxels. The root tile stays intact,
    // so the open itself succeeds.
    const fs::path cut = m_dir / "tiles" / "2" / "default.raw";
    fs::resize_file(cut, fs::file_size(cut) - 10);
    QvTest::WriteFileBytes(m_dir / "tiles" / "1" / "3" / "default.raw", "not a raster");
    const Raster other = QvTest::MakeRaster<uint8_t>(Raster::R8, k_tileSize + glm::ivec3(1), 1,
                                                     [](int, int, int, int) { return uint8_t(1); });
    ASSERT_TRUE(other.Export((m_dir / "tiles" / "5" / "default.raw").string()));
    const Raster wider = Raster::ConstructEmpty(Raster::R16, k_tileSize);
    ASSERT_TRUE(wider.Export((m_dir / "tiles" / "6" / "default.raw").string()));
    ProjectIO::Project p = QvTest::OpenProjectLogged(description);
    ASSERT_FALSE(p.IsEmpty());
    for (int b = 0; b < k_blockCount; ++b) EXPECT_FALSE(p.GetBlock(0, b, true).Valid());
    p.Wait();
    const std::vector<int> bad{2, 11, 5, 6};  // "1/3" is path 11
    for (int b = 0; b < k_blockCount; ++b) {
        const bool isBad = std::find(bad.begin(), bad.end(), b) != bad.end();
        EXPECT_EQ(p.DoesBlockExist(0, b), !isBad) << b;
        EXPECT_EQ(p.GetBlock(0, b, false).Valid(), !isBad) << b;
    }
}

TEST_F(MouselightProjectTest, TilesLoadInParallel) {
    ProjectIO::Project p = QvTest::OpenProjectLogged(MakeTree({}));
    ASSERT_FALSE(p.IsEmpty());
    // Each read waits (bounded) until another read is running too.
    std::mutex lock;
    std::condition_variable changed;
    int running = 0;
    int most = 0;
    // Called for each read. The first read waits, with the lock released, until a second one
    // enters and lifts both counts to 2. If reads ran one at a time, each would wait out its 5
    // seconds and most would stay 1, so the test would fail after about 40 seconds instead of
    // hanging.
    auto wanted = [&] {
        std::unique_lock<std::mutex> guard(lock);
        most = std::max(most, ++running);
        changed.notify_all();
        // most is tested as well as running: the second read may already have left and lowered
        // running to 1 before the first one wakes.
        changed.wait_for(guard, std::chrono::seconds(5), [&] { return running >= 2 || most >= 2; });
        --running;
        return true;
    };
    for (int b = 1; b <= 8; ++b) p.GetBlock(0, b, true, wanted);
    // The callbacks hold references to the locals above, so the loads must end before this scope
    // does.
    p.Wait();
    EXPECT_GE(most, 2);
    for (int b = 1; b <= 8; ++b) EXPECT_TRUE(p.GetBlock(0, b, false).Valid()) << b;
}

TEST_F(MouselightProjectTest, BadDescriptionsAreRefusedClearly) {
    // 1/../../x.swc goes down one folder and up two, so it ends one above the tiles. The tile name
    // 1 exists, but as the folder of path 1. In the last row the description is good, and the loop
    // damages the tile instead.
    const struct {
        const char* name;
        const char* json;
        const char* message;
    } cases[] = {
        {"climbing tile name", R"({"levels": 2, "block_filename": "../default.raw"})", "leaves the tile folder"},
        {"absolute tile name", R"({"levels": 2, "block_filename": "/etc/hostname"})", "leaves the tile folder"},
        {"climbing skeleton", R"({"levels": 2, "block_filename": "default.raw", "swc": "1/../../x.swc"})",
         "leaves the tile folder"},
        {"levels beyond the tiles", R"({"levels": 3, "block_filename": "default.raw"})", "tile folders end at depth 2"},
        {"negative levels", R"({"levels": -1, "block_filename": "default.raw"})", "outside"},
        {"levels not a number", R"({"levels": "two", "block_filename": "default.raw"})", "not an integer"},
        {"bad voxel size", R"({"levels": 2, "block_filename": "default.raw", "voxelsize_used_um": [1, 2]})",
         "three numbers"},
        {"malformed", R"({"levels": 2, "block_filename": )", "Error parsing json file"},
        {"no tile name", R"({"levels": 2})", "block_filename"},
        {"missing root tile", R"({"levels": 2, "block_filename": "other.raw"})", "root tile"},
        {"tile name is a folder", R"({"levels": 2, "block_filename": "1"})", "root tile"},
        {"damaged root tile", R"({"levels": 2, "block_filename": "default.raw"})", "root tile"},
    };
    for (const auto& c : cases) {
        // A new tree for each case, so that the tile cut in one cannot affect another.
        fs::remove_all(m_dir / "tiles");
        const fs::path description = MakeTree({}, c.json);
        if (std::string(c.name) == "damaged root tile")
            fs::resize_file(m_dir / "tiles" / "default.raw", fs::file_size(m_dir / "tiles" / "default.raw") / 2);
        QvTest::LogRecorder log;
        ProjectIO::Project p = ProjectIO::OpenMouselight(description).ValueOr(ProjectIO::Project(nullptr));
        EXPECT_TRUE(p.IsEmpty()) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
        EXPECT_FALSE(fs::exists(m_dir / "tiles" / ".brain_meta")) << c.name;
    }
    QvTest::LogRecorder log;
    EXPECT_TRUE(ProjectIO::OpenMouselight(m_dir / "nothing.json").ValueOr(ProjectIO::Project(nullptr)).IsEmpty());
    EXPECT_TRUE(log.Contains("Missing file:"));
}

TEST_F(MouselightProjectTest, MetadataIsKeptBesideTheTiles) {
    const fs::path description = MakeTree({});
    {
        ProjectIO::Project p = ProjectIO::OpenMouselight(description).ValueOr(ProjectIO::Project(nullptr));
        ASSERT_FALSE(p.IsEmpty());
        // Both metadata names come from the description's stem: brain.json gives .brain_meta and
        // brain.qvm.
        EXPECT_TRUE(fs::is_directory(m_dir / "tiles" / ".brain_meta"));
        p.SetCitation("cited");
    }
    EXPECT_TRUE(fs::exists(m_dir / "tiles" / "brain.qvm"));
    ProjectIO::Project p = ProjectIO::OpenMouselight(description).ValueOr(ProjectIO::Project(nullptr));
    ASSERT_FALSE(p.IsEmpty());
    EXPECT_EQ(p.GetCitation(), "cited");
}

// Read-only opens (describe-project) change nothing in the tile folder, first or later.
TEST_F(MouselightProjectTest, ReadOnlyOpensLeaveTheTileFolderAsItWas) {
    const fs::path description = MakeTree({});
    const auto before = QvTest::FolderContents(m_dir / "tiles");
    for (int open = 0; open < 2; ++open) {
        ProjectIO::Project p;
        ASSERT_TRUE(ProjectIO::OpenProject(description, ProjectIO::OpenMode::ReadOnly, p).IsOk());
        EXPECT_EQ(p.GetMetadataOrigin(), ProjectIO::MetadataOrigin::Unknown);
        p.SetCitation("cited");
        // The project is let go before the comparison, so that anything written on closing would
        // show as well.
        p = ProjectIO::Project();
        EXPECT_EQ(QvTest::FolderContents(m_dir / "tiles"), before) << "open " << open;
    }
}

// A tile folder or root tile that links outside the tile set is no part of it; a description
// nested past the parser's depth is refused, never thrown out of the open.
TEST_F(MouselightProjectTest, LinksOutOfTheFolderAndDeepNestingAreRefused) {
    const fs::path description = MakeTree({});
    const fs::path outside = m_dir / "outside";
    fs::create_directories(outside);
    // The link leads to the same intact tile, so where it points is the only reason to refuse.
    fs::rename(m_dir / "tiles" / "default.raw", outside / "default.raw");
    fs::create_symlink(outside / "default.raw", m_dir / "tiles" / "default.raw");
    {
        QvTest::LogRecorder log;
        EXPECT_TRUE(ProjectIO::OpenMouselight(description).ValueOr(ProjectIO::Project(nullptr)).IsEmpty());
        EXPECT_TRUE(log.Contains("links outside the tile folder")) << log.Text();
    }
    fs::remove(m_dir / "tiles" / "default.raw");
    fs::rename(outside / "default.raw", m_dir / "tiles" / "default.raw");
    // A child folder that links elsewhere: its tiles are not read.
    fs::rename(m_dir / "tiles" / "3", outside / "3");
    fs::create_directory_symlink(outside / "3", m_dir / "tiles" / "3");
    {
        ProjectIO::Project p = ProjectIO::OpenMouselight(description).ValueOr(ProjectIO::Project(nullptr));
        ASSERT_FALSE(p.IsEmpty());
        p.GetBlock(0, 3, true);
        // Tile 2 is the control: the rest of the set still loads.
        p.GetBlock(0, 2, true);
        p.Wait();
        EXPECT_FALSE(p.GetBlock(0, 3, true).Valid());
        EXPECT_TRUE(p.GetBlock(0, 2, true).Valid());
    }
    // The brackets are balanced, so the text is well-formed JSON; 300 levels make 600 bytes.
    for (int depth : {300, 1001}) {
        const fs::path deep = m_dir / "tiles" / "deep.json";
        QvTest::WriteFileBytes(deep, std::string(size_t(depth), '[') + std::string(size_t(depth), ']'));
        QvTest::LogRecorder log;
        EXPECT_TRUE(ProjectIO::OpenMouselight(deep).ValueOr(ProjectIO::Project(nullptr)).IsEmpty()) << depth;
        EXPECT_TRUE(log.Contains("is not a MouseLight description")) << log.Text();
    }
}

}  // namespace
