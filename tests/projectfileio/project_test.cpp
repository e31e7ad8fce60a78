/*
 * These tests drive Project handles over scratch containers, each made with a fresh metadata
 * database. They cover what copies of a handle share, what remains after Close, what is archived
 * on disk and read back, and how derived values follow from block size, tree height and voxel
 * size. Handles are locals of each test body, so they are gone before the fixture removes its
 * scratch folders. Where a block is read back or hashed, it has to be added first, and Wait called
 * before the hash is made.
 */
#include "projectfileio/project.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "blockstoretestsupport.h"
#include "kzframework/sha256.h"
#include "projectfileio/dbvalues.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using ProjectIO::Project;
using QvTest::Standard;

// A standard project in a scratch folder with a fresh metadata database; blocks optional.
class ProjectTest : public ::testing::Test {
protected:
    // A failed database creation is recorded with EXPECT, which does not stop the test, so the
    // project is returned either way.
    Project Make(const std::string& name, glm::ivec3 blockSize = glm::ivec3(16), int height = 1) {
        Project project = QvTest::CreateContainer(m_dir.Path(), name, blockSize, 1, height);
        EXPECT_TRUE(Standard(project).CreateDatabase());
        return project;
    }

    // Members are destroyed in reverse order, so the scratch folder goes before the scratch home,
    // and both outlive the projects opened in a test body.
    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

TEST_F(ProjectTest, CopiesShareTheStoreAndCloseTerminatesItForAll) {
    Project project = Make("shared");
    // Copying the handle copies no data: the unit set through one handle is read back through the
    // other.
    Project copy = project;
    copy.SetVoxelUnit("mm");
    EXPECT_EQ(project.GetVoxelUnit(), "mm");
    project.Close();
    EXPECT_TRUE(project.IsEmpty());
    ASSERT_FALSE(copy.IsEmpty());
    // Closing through one handle empties only that handle. The copy still reports the converting
    // state although the store is terminated, so this status alone does not tell whether blocks
    // are accepted.
    EXPECT_EQ(copy.GetStatus(), ProjectIO::PS_CONVERTING);
    const Raster block = QvTest::RandomBlock(glm::ivec3(16), 1, true);
    EXPECT_FALSE(copy.AddBlock(block, 0, 0, MemoryReservation(), false).IsOk()) << "a terminated store takes no blocks";

    // The move must leave the source empty, so reading it afterwards is deliberate, and metadata
    // must still be readable through the new handle after the termination.
    Project moved = std::move(copy);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(moved.GetVoxelUnit(), "mm");
}

// A host keeps its handle after Close (the C exports, the Python module): every member then
// answers a zero result and says in the log that the handle is closed, instead of reaching
// through the emptied implementation pointer.
TEST_F(ProjectTest, EveryMemberOfAClosedHandleAnswersZeroAndSaysSo) {
    // The experiment and label exist before Close, so the empty GetLabels answer below comes from
    // the closed handle and not from a lack of data.
    Project project = Make("closed");
    project.AddExperiment("exp");
    ASSERT_TRUE(project.CreateLabel("exp", "kept"));
    project.Close();
    ASSERT_TRUE(project.IsEmpty());
    QvTest::LogRecorder log;
    struct Case {
        const char* member;
        std::function<bool(Project&)> answersZero;
    };
    // The member text is also part of the expected log line, so it must match the method's
    // spelling exactly. Entries for void methods return true because only their log line can be
    // checked.
    const Case cases[] = {
        {"GetStatus", [](Project& p) { return p.GetStatus() == ProjectIO::PS_INVALID; }},
        {"GetFrameCount", [](Project& p) { return p.GetFrameCount() == 0; }},
        {"GetBlockSize", [](Project& p) { return p.GetBlockSize() == glm::ivec3(0); }},
        {"GetBlock", [](Project& p) { return !p.GetBlock(0, 0, true).Valid(); }},
        {"GetBlockSynchronous", [](Project& p) { return !p.GetBlockSynchronous(0, 0, MemoryReservation(), true).Valid(); }},
        {"RequestBlock", [](Project& p) { return p.RequestBlock(0, 0).GetState() == ProjectIO::BlockTicket::State::Failed; }},
        {"AddBlock", [](Project& p) { return !p.AddBlock(QvTest::RandomBlock(glm::ivec3(16), 1, true), 0, 0, MemoryReservation(), false).IsOk(); }},
        {"GetCacheSize", [](Project& p) { return p.GetCacheSize() == 0; }},
        {"GetProjectDimensions", [](Project& p) { return p.GetProjectDimensions() == glm::vec3(0.0f); }},
        {"GetProjectName", [](Project& p) { return p.GetProjectName().empty(); }},
        {"GetLabels", [](Project& p) { return p.GetLabels("exp").empty(); }},
        {"CreateLabel", [](Project& p) { return !p.CreateLabel("exp", "new"); }},
        {"GetCitation", [](Project& p) { return p.GetCitation().empty(); }},
        {"SetCitation", [](Project& p) { p.SetCitation("text"); return true; }},
        {"GetNumberOfCounts", [](Project& p) { return p.GetNumberOfCounts("exp") == 0; }},
        {"ImportCountCSVFromVaa3D", [](Project& p) { return !p.ImportCountCSVFromVaa3D("exp", "x.csv", glm::vec3(1.0f)); }},
        {"GetLiveFilesPerImage", [](Project& p) { return p.GetLiveFilesPerImage() == 0; }},
        {"FinilizeConversion", [](Project& p) { p.FinilizeConversion(); return true; }},
        {"Wait", [](Project& p) { p.Wait(); return true; }},
    };
    for (const Case& c : cases) {
        // Clearing first ties the message to this call, so a line left by an earlier case cannot
        // satisfy the check.
        log.Clear();
        EXPECT_TRUE(c.answersZero(project)) << c.member;
        EXPECT_TRUE(log.Contains(std::string("Project::") + c.member + ": the project handle is closed")) << log.Text();
    }
    // Closing again, and the members built on the database, stay quiet failures too.
    project.Close();
    project.SetVoxelUnit("mm");
    EXPECT_TRUE(project.GetProjectCreationTime().empty());
}

TEST_F(ProjectTest, ClosingArchivesTheDatabaseBesideTheContainer) {
    {
        // This handle lives in its own scope because its end is what closes the project; the
        // archive is looked for only after that.
        Project project = Make("archived");
        project.SetVoxelSize(glm::vec3(0.5f, 0.5f, 2.0f));
        project.SetVoxelUnit("\xB5m");
        const Raster root = QvTest::RandomBlock(glm::ivec3(16), 3, true);
        ASSERT_TRUE(project.AddBlock(root, 0, 0, MemoryReservation(), false).IsOk());
    }
    EXPECT_TRUE(fs::exists(m_dir / "archived.qvm"));
    Project project = QvTest::OpenContainer(m_dir.Path(), "archived");
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID);
    // Opening the container does not stand in for opening the database here: this call comes
    // before any metadata is read.
    ASSERT_TRUE(Standard(project).OpenDatabase());
    EXPECT_EQ(project.GetVoxelSize(), glm::vec3(0.5f, 0.5f, 2.0f));
    // The unit comes back in a different byte form from the one stored: two bytes went in and
    // three are expected, so a plain round-trip comparison would fail.
    EXPECT_EQ(project.GetVoxelUnit(), "\xCE\xBCm");
}

TEST_F(ProjectTest, DerivedValues) {
    Project project = Make("derived", glm::ivec3(64, 64, 32), 3);
    EXPECT_EQ(project.GetVoxelUnit(), "??");
    project.SetVoxelUnit("mm");
    EXPECT_EQ(project.GetVoxelUnit(), "mm");

    // Each of the three levels below the root doubles every axis: 64 * 2^3 = 512 and 32 * 2^3 =
    // 256.
    EXPECT_EQ(project.GetProjectDimensionsInUnitVoxels(), glm::ivec3(512, 512, 256));
    EXPECT_EQ(project.GetProjectDimensions(), glm::vec3(512, 512, 256));
    project.SetVoxelSize(glm::vec3(0.5f, 0.5f, 2.0f));
    // Dimensions scale with the voxel size, 512 * 0.5 = 256 and 256 * 2 = 512, while the count in
    // unit voxels stays as it was.
    EXPECT_EQ(project.GetProjectDimensions(), glm::vec3(256, 256, 512));
    EXPECT_EQ(project.GetProjectDimensionsInUnitVoxels(), glm::ivec3(512, 512, 256));
    EXPECT_EQ(project.GetTreeK(), 8);
    EXPECT_EQ(project.GetProjectHash(), std::string(256, '\0'));
    EXPECT_EQ(project.GetSWCTransform(), glm::mat4(1.0f));

    EXPECT_EQ(project.GetProjectCreationTime(), "");
    project.SetProjectCreationTime();
    const std::string stamp = project.GetProjectCreationTime();
    // The expected shape is YYYY-MM-DDTHH:MM:SSZ, 20 characters with T at index 10, the first
    // colon at 13 and Z at 19. The size is asserted because the indexing below relies on it.
    ASSERT_EQ(stamp.size(), 20u) << stamp;
    EXPECT_EQ(stamp.substr(0, 2), "20");
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[13], ':');
    EXPECT_EQ(stamp[19], 'Z');

    EXPECT_TRUE(project.GetRoiIDList().empty());
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    // Key order and id order differ on purpose, and id 2 appears twice: the list must come back
    // sorted by id with duplicates kept, so 7, 2, 5, 2 becomes 2, 2, 5, 7.
    for (const auto& [key, id] : std::vector<std::pair<std::string, int>>{{"a", 7}, {"b", 2}, {"c", 5}, {"d", 2}}) {
        ProjectIO::RoiMeta roi;
        roi.id = id;
        db.WriteValue("default::roiMeta::" + key, roi);
    }
    EXPECT_EQ(project.GetRoiIDList(), (std::vector<int>{2, 2, 5, 7}));

    Project source = Make("source");
    source.GetDBAccessor().PutString("default::activeRenderer", "mip");
    project.CopyShaderSettingsFromProject(source);
    std::string palette;
    ASSERT_TRUE(db.Get("default::palette", palette));
    // The palette must be present after the copy, although this test sets only the renderer in the
    // source. The count constructor is needed because a literal would end at its first zero byte.
    EXPECT_EQ(palette, std::string(4, '\0'));
    EXPECT_EQ(db.GetString("default::activeRenderer"), "mip");
}

TEST_F(ProjectTest, BlockHashIsTheSha256OfTheFirstBlock) {
    Project project = Make("hashed");
    const Raster root = QvTest::RandomBlock(glm::ivec3(16), 5, true);
    ASSERT_TRUE(project.AddBlock(root, 0, 0, QvTest::ReserveForWrite(project, root), false).IsOk());
    // AddBlock may return before the block is stored, so the pending work is finished before the
    // hash reads it back.
    project.Wait();
    project.CreateBlockHash();
    EXPECT_EQ(project.GetBlockHash(), sha256(root.GetBuffer().get(), root.GetDataSize()));

    // A first block that was never written gives up at once, storing nothing.
    Project unwritten = Make("unwritten");
    // The block size is valid here but block 0 was never added, so the time limit catches a hash
    // that waits for a block that will not come.
    const auto start = std::chrono::steady_clock::now();
    unwritten.CreateBlockHash();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(unwritten.GetBlockHash(), "");

    // A store without blocks (block size 0) stores no hash.
    Project empty;
    // The paths are set first because the database is created in the folder they name.
    Standard(empty).SetPaths(m_dir.Path(), "empty");
    ASSERT_TRUE(Standard(empty).CreateDatabase());
    empty.CreateBlockHash();
    EXPECT_EQ(empty.GetBlockHash(), "");
}

TEST_F(ProjectTest, OtherKindsStartUnbound) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    Project imaris = Project::CreateImaris();
    ASSERT_FALSE(imaris.IsEmpty());
    // This is the value before any file is bound; opening a thin stack can change it to 4.
    EXPECT_EQ(imaris.GetTreeK(), 8);
    Project mouselight = Project::CreateMouselight();
    ASSERT_FALSE(mouselight.IsEmpty());
    EXPECT_EQ(mouselight.GetStatus(), ProjectIO::PS_INVALID);
    {
        // No tree yet: the state is reported and nothing is served.
        QvTest::LogRecorder log;
        EXPECT_FALSE(mouselight.GetBlock(0, 0, true).Valid());
        EXPECT_TRUE(log.Contains("Project is not in correct state for getting block"));
    }
    Project test = Project::CreateTestProject();
    EXPECT_EQ(test.GetStatus(), ProjectIO::PS_INVALID);
    EXPECT_FALSE(test.GetBlock(0, 0, true).Valid());
}

}  // namespace

namespace {

TEST_F(ProjectTest, MasksAreStoredAtTheBlockSize) {
    Project project = Make("masked", glm::ivec3(8, 4, 2));
    Raster mask = Raster::ConstructEmpty(Raster::R16, {2, 2, 1});
    // The mask is enlarged by 4, 2 and 2 along x, y and z. The element at x 1, y 1, z 0 therefore
    // covers x 4 to 7, y 2 to 3 and z 0 to 1, and the far corner checked below (7, 3, 1) must hold
    // its 5.
    reinterpret_cast<uint16_t*>(mask.GetScanLinePtr(1, 0))[1] = 5;
    ASSERT_TRUE(project.SetMaskRaster(mask, 1, "default"));
    const Raster full = project.GetMaskRaster("default", {8, 4, 2}, 1);
    ASSERT_TRUE(full.Valid());
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(full.GetScanLinePtr(3, 1))[7], 5);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(full.GetScanLinePtr(0, 0))[0], 0);
}

}  // namespace
