// What the running application wires into the project it opens: a live project's data
// frames drop the blocks its renderer cached, and the region reader made from Core reads
// the open project.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "application/core/core.h"
#include "application/services/projects/coreprojectextractor.h"
#include "application/core/executiondriver.h"
#include "storage/conversiondriver/liveprojectbuilder.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "projectfileio/blockregion.h"
#include "projects/voxelproject/gl/projecttestsupport.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/testsupport.h"
#include "taskmanager/taskmanager.h"

namespace {

// A fixture makes a small project on disk, starts the engine, aims the camera and opens the
// project, so that each test begins with an open project on a running engine. One test turns it
// live, feeds a data frame to its builder and follows the count of cached blocks across the
// hand-over to the frame thread. The other compares a box read through Core with the same box read
// from the project file.
class OpenedProjectSeams : public ::testing::Test {
protected:
    void SetUp() override {
        m_made = QvTest::MakeProject(m_dir.Path(), "grey", 1, 1);
        ASSERT_TRUE(m_made);
        ASSERT_EQ(m_driver.Initialize(false), 0);
        m_core = m_driver.GetApp()->GetCorePointer();
        // In front of the room's centre, looking along +y at the fitted project.
        m_core->GetCamera()->SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
        // The yaw is the angle of the direction just set: atan2(y, x) for (0, 1) is pi/2.
        m_core->GetVRWorldTransform()->SetRotation(std::atan2(1.0f, 0.0f));
        m_core->GetVRWorldTransform()->SetOffset(glm::vec3(0.0f, -1.5f, 1.5f));
        ASSERT_TRUE(m_driver.GetApp()->OpenProjectByPath((m_dir / "grey" / "grey.qvg").string()));
        m_project = BaseProject::ToVoxelProject(m_core->GetProject());
        ASSERT_NE(m_project, nullptr);
    }
    void TearDown() override {
        // gtest calls this even after a failed ASSERT in SetUp, so the application may not exist
        // yet.
        if (m_driver.GetApp()) (void)m_driver.GetApp()->CloseOpenedProject();
    }

    // Runs frames until the view asks for no more blocks (at most 60 seconds).
    bool StreamFrames() {
        OctreeDriver& octree = m_project->GetOctreeDriver();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Counts settled frames in a row. One frame with a missing block or an open request sets
        // it back to 0, so four settled frames and a busy one start the count anew.
        int quiet = 0;
        while (quiet < 5 && std::chrono::steady_clock::now() < deadline) {
            m_driver.Update();
            const bool streamed = octree.GetCountOfMissingBlock() == 0 && octree.GetRequests().empty();
            quiet = streamed ? quiet + 1 : 0;
        }
        // False when the deadline came first.
        return quiet >= 5;
    }

    QvTest::ScratchDir m_dir;
    bool m_made = false;
    // Declared after m_dir, so it is destroyed before it.
    ExecutionDriver m_driver;
    Core* m_core = nullptr;
    VoxelProject* m_project = nullptr;
};

TEST_F(OpenedProjectSeams, ALiveDataFrameDropsTheBlocksTheProjectsRendererCached) {
    m_project->MakeLiveProject();
    const std::shared_ptr<LiveProjectBuilder> builder = m_project->GetLiveProjectBuilder();
    ASSERT_TRUE(builder);
    ASSERT_TRUE(StreamFrames());
    OctreeDriver& octree = m_project->GetOctreeDriver();
    ASSERT_GT(octree.GetCachedBlockCount(), 0) << "the view streamed blocks of the project";

    // 512 bytes, one per voxel. The frame holds a bare pointer to them, so the vector has to live
    // until the builder is no longer busy.
    std::vector<uint8_t> voxels(8 * 8 * 8, 200);
    LiveProjectBuilder::DataFrame frame;
    frame.data = voxels.data();
    frame.dataSize = glm::ivec3(8);
    frame.channels = {0};
    bool copied = false;
    builder->AddDataFrame(frame, &copied);
    // The limit turns a builder that never finishes into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (builder->IsBusy() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_FALSE(builder->IsBusy());
    EXPECT_TRUE(copied);
    // No driver frame runs between the wait and this check, so the blocks can only be those
    // streamed before.
    EXPECT_GT(octree.GetCachedBlockCount(), 0) << "nothing is dropped before the frame thread runs";
    // The frame thread's share of the finished frame.
    TaskManager::GetInstance().ProcessMainThreadTasks();
    EXPECT_EQ(octree.GetCachedBlockCount(), 0);
    // The rewritten blocks stream in again.
    ASSERT_TRUE(StreamFrames());
    EXPECT_GT(octree.GetCachedBlockCount(), 0);
}

TEST_F(OpenedProjectSeams, TheRegionReaderOfCoreReadsTheOpenProject) {
    // No region is shown: the region is the whole volume.
    DataProvider region = GetProjectExtractorDataProvider(m_core);
    ASSERT_EQ(region.GetSize(), glm::ivec3(64));
    EXPECT_EQ(region.GetFrameCount(), 1);
    // Offset and size differ on every axis, so swapped axes would show in the size or the bytes.
    const Raster box = region.ReadBlock(glm::ivec3(20, 4, 9), glm::ivec3(8, 6, 4), 0);
    ASSERT_TRUE(box.Valid());
    ProjectIO::Project store = m_project->GetProjectFile();
    const Raster expected = ProjectIO::GetCustomBlock(store, 0, store.GetPyramidHeight(), glm::vec3(20, 4, 9),
                                                      glm::vec3(8, 6, 4), true);
    ASSERT_TRUE(expected.Valid());
    ASSERT_EQ(box.GetSize(), expected.GetSize());
    // Goes row by row through the scan line pointers, 24 rows of 8 bytes, so the layout between
    // rows does not matter.
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 6; ++y)
            EXPECT_EQ(std::memcmp(box.GetScanLinePtr(y, z), expected.GetScanLinePtr(y, z), 8), 0) << y << "," << z;

    (void)m_driver.GetApp()->CloseOpenedProject();
    // Core outlives the project it had open, so the same pointer is asked again.
    EXPECT_EQ(GetProjectExtractorDataProvider(m_core).GetSize(), glm::ivec3(0)) << "no project is open";
    EXPECT_EQ(GetProjectExtractorDataProvider(nullptr).GetSize(), glm::ivec3(0));
}

}  // namespace
