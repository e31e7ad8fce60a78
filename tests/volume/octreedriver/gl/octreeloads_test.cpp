// Loads in flight, synchronous reads and a real converted project.
#include <gtest/gtest.h>

#include <chrono>

#include "configsettings/configmanager.h"
#include "storage/conversiondriver/conversiondriver.h"
#include "storage/conversiondriver/syntheticsource.h"
#include "voxels/imarisfixture.h"
#include "volume/octreedriver/octreedriver.h"
#include "octreefakes.h"
#include "projectfileio/projectio.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"
#include "support/openedproject.h"

namespace {

using QvTest::BoxTransformation;
using QvTest::FakeHost;
using QvTest::FakeProject;

const aabbf k_loadBox{glm::vec3(-0.5f), glm::vec3(0.5f)};

// blockStop and maxLevel are process-wide settings, so the fixture saves them, sets values under
// which the tests expect the whole tree to be requested, and restores the old ones; left behind,
// its own would change the streaming of later tests.
class OctreeLoadsTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        m_blockStop = ConfigManager::GetFloatVariable("blockStop");
        m_maxLevel = ConfigManager::GetIntVariable("maxLevel");
        ConfigManager::SetFloatVariable("blockStop", 1e9f);
        ConfigManager::SetIntVariable("maxLevel", 0);
    }
    void TearDown() override {
        ConfigManager::SetFloatVariable("blockStop", m_blockStop);
        ConfigManager::SetIntVariable("maxLevel", m_maxLevel);
        QvTest::GLTest::TearDown();
    }
    // May be called again on a driver already bound, as the rebinding test does. The driver gets
    // pointers to the fixture's transformation and host, so it must be a local of the test body,
    // which goes before they do. Streaming and reads need no render schemes or renderer, hence the
    // two nulls.
    void Bind(OctreeDriver& driver, ProjectIO::Project project) {
        driver.Init(project, &m_transformation, nullptr, nullptr, &m_host, false);
        driver.SetUseFakeHeadPosition(true);
        driver.SetFakeHeadPosition(glm::vec3(0.0f, -3.0f, 0.0f));
        driver.SetDrawEyePosition(glm::vec3(0.0f, -3.0f, 0.0f));
    }

    BoxTransformation m_transformation{k_loadBox};
    FakeHost m_host;
    float m_blockStop = 0.0f;
    int m_maxLevel = 0;
};

TEST_F(OctreeLoadsTest, DestroyingOrRebindingWithLoadsInFlightDropsThem) {
    auto fake = std::make_shared<FakeProject>(8, 2, glm::ivec3(8), ProjectIO::UINT16, 1);
    fake->SetHeld(true);
    {
        OctreeDriver driver;
        Bind(driver, FakeProject::Handle(fake));
        driver.Update();
        // The root and its eight children; the 64 grandchildren are requested only after these
        // have arrived.
        ASSERT_EQ(fake->Queued(), 9u);
    }
    // The driver is gone: the checks of its queued loads answer "not needed".
    fake->SetHeld(false);
    ASSERT_TRUE(fake->WaitIdle());
    EXPECT_EQ(fake->Skipped(), 8);  // the root is loaded unconditionally
    EXPECT_EQ(fake->Loaded(), 1);

    fake->Forget();
    OctreeDriver driver;
    Bind(driver, FakeProject::Handle(fake));
    fake->SetHeld(true);
    driver.Update();
    // The project is the same one, so it is the new binding alone that makes the queued loads
    // stale.
    Bind(driver, FakeProject::Handle(fake));  // a new binding while its loads wait
    fake->SetHeld(false);
    ASSERT_TRUE(fake->WaitIdle());
    // The count runs on from the first half: 8 dropped there, and 8 of the nine queued before the
    // second binding.
    EXPECT_EQ(fake->Skipped(), 16);
}

TEST_F(OctreeLoadsTest, ARequestNoLongerNeededIsDroppedAndTheMissingCountStaysSane) {
    auto fake = std::make_shared<FakeProject>(8, 2, glm::ivec3(8), ProjectIO::UINT16, 1);
    OctreeDriver driver;
    Bind(driver, FakeProject::Handle(fake));
    driver.Update();
    ASSERT_TRUE(fake->WaitIdle());
    driver.Update();  // root and its children arrive
    // Held only now, so that the first nine blocks could load while the 64 requests of the next
    // update stay queued.
    fake->SetHeld(true);
    driver.Update();  // 64 grandchildren are requested
    const int missing = driver.GetCountOfMissingBlock();
    ASSERT_EQ(missing, 64);
    // Turn round: nothing of the volume is in view any more when the loader checks.
    driver.SetFakeHeadPosition(glm::vec3(0.0f, 3.0f, 0.0f));
    driver.SetCutPlanes({glm::vec4(0, 0, 1, -10.0f)}, 1);  // keeps z >= 10: none of the volume
    // This update works out anew what is needed. It has to run before the hold is lifted, or the
    // loader would still find the 64 blocks wanted.
    driver.Update();
    fake->SetHeld(false);
    ASSERT_TRUE(fake->WaitIdle());
    EXPECT_EQ(fake->Skipped(), 64);
    // Requests the loader drops have to leave the count as well, which must neither stay at 64 nor
    // fall below zero.
    EXPECT_EQ(driver.GetCountOfMissingBlock(), 0);
}

TEST_F(OctreeLoadsTest, ValueAtPositionAgreesWithThePhantomInBothTreeKinds) {
    for (const int K : {8, 4}) {
        SCOPED_TRACE(K);
        const glm::ivec3 block = K == 8 ? glm::ivec3(8) : glm::ivec3(8, 8, 5);
        auto fake = std::make_shared<FakeProject>(K, 2, block, ProjectIO::UINT16, 2, ProjectIO::TwoChannels);
        OctreeDriver driver;
        driver.Init(FakeProject::Handle(fake), &m_transformation, nullptr, nullptr, nullptr, false);
        const glm::ivec3 extent = block * glm::ivec3(4, 4, K == 8 ? 4 : 1);
        const glm::ivec3 points[] = {{0, 0, 0}, {31, 31, extent.z - 1}, {9, 17, 3}, {16, 15, 4}, {25, 2, extent.z / 2}};
        for (const glm::ivec3& v : points)
            for (int frame = 0; frame < 2; ++frame)
                for (int channel = 0; channel < 2; ++channel) {
                    // Positions are in voxels from the volume's centre, not in units of the box:
                    // voxel 0 of 32 has its centre at 0.5 - 16 = -15.5. No Update runs in this
                    // test, so the reads themselves bring the blocks in.
                    const glm::vec3 position = glm::vec3(v) + 0.5f - glm::vec3(extent) * 0.5f;
                    EXPECT_EQ(driver.GetValueAtPosition(frame, channel, position),
                              int(QvTest::PhantomValue(v.x, v.y, v.z, frame) + uint32_t(channel)))
                        << v.x << " " << v.y << " " << v.z;
                }
        // Outside the volume, another frame or channel: 0 without waiting.
        const glm::vec3 half = glm::vec3(extent) * 0.5f;
        EXPECT_EQ(driver.GetValueAtPosition(0, 0, glm::vec3(half.x + 1.0f, 0.0f, 0.0f)), 0);
        // Half a voxel below the low face is voxel coordinate -0.5, which a cast to int would turn
        // into 0, a voxel inside; it has to be rounded down to count as outside.
        EXPECT_EQ(driver.GetValueAtPosition(0, 0, glm::vec3(-half.x - 0.5f, 0.0f, 0.0f)), 0);
        EXPECT_EQ(driver.GetValueAtPosition(2, 0, glm::vec3(0.0f)), 0);
        EXPECT_EQ(driver.GetValueAtPosition(0, 2, glm::vec3(0.0f)), 0);
    }
}

TEST_F(OctreeLoadsTest, ValueAtPositionWaitsOnlyForALoadUnderWay) {
    // A stalled loader is waited for up to the block wait; a load that fails, or a block
    // that does not exist, answers at once.
    enum Fault { Stalled, Failing, Absent };
    for (const Fault fault : {Stalled, Failing, Absent}) {
        SCOPED_TRACE(int(fault));
        auto fake = std::make_shared<FakeProject>(8, 1, glm::ivec3(8), ProjectIO::UINT8, 1);
        for (int id = 0; id < 9; ++id) (fault == Absent ? fake->m_absent : fake->m_neverDelivered).insert(id);
        // Stalled and Failing blocks are both never delivered; the hold sets them apart, as it
        // keeps the load queued instead of letting it end in failure.
        fake->SetHeld(fault == Stalled);
        OctreeDriver driver;
        driver.Init(FakeProject::Handle(fake), &m_transformation, nullptr, nullptr, nullptr, false);
        // The cases that must answer at once get a wait of 5 s, so one that waited in error would
        // overshoot the 1 s limit below; 50 ms keeps the stalled case short.
        driver.SetBlockWaitMs(fault == Stalled ? 50 : 5000);
        QvTest::LogRecorder log;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(driver.GetValueAtPosition(0, 0, glm::vec3(0.0f)), 0);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (fault == Stalled) {
            EXPECT_GE(elapsed, std::chrono::milliseconds(50));
            EXPECT_TRUE(log.Contains("did not arrive within 50 ms"));
        } else {
            EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
            EXPECT_FALSE(log.Contains("did not arrive"));
        }
        fake->SetHeld(false);
    }
}

class ConvertedProjectTest : public OctreeLoadsTest {
protected:
    QvTest::ScratchHome m_home;
    QvTest::ScratchDir m_dir;
};

TEST_F(ConvertedProjectTest, APhantomStreamsIntoTheCacheAndReadsBackItsVoxels) {
    auto synthetic = std::make_shared<QvTest::SyntheticSource>(glm::ivec3(256), 1, ProjectIO::UINT16, true);
    {
        ProjectIO::Project project = QvTest::CreatedOrRefused(ProjectIO::CreateProject(m_dir.Path(), "phantom"));
        ConversionDriver conversion(false);
        // At most 64^3 voxels a block cuts 256 into 4 blocks an axis, which is 2^2 and so gives
        // height 2.
        conversion.SetMaxBlockVoxels(64 * 64 * 64);
        conversion.SetInput(DataProvider(synthetic));
        conversion.SetOutput(project);
        (void)conversion.Start();
        ASSERT_FALSE(!conversion.GetOutcome().IsOk()) << conversion.GetOutcome().GetMessage();
    }
    ProjectIO::Project project = QvTest::OpenProjectLogged(m_dir / "phantom");
    ASSERT_FALSE(project.IsEmpty());
    // The figures further down rest on this shape: 1 + 8 + 64 = 73 blocks, each 64^3 * 2 bytes =
    // 512 KiB.
    ASSERT_EQ(project.GetBlockSize(), glm::ivec3(64));
    ASSERT_EQ(project.GetPyramidHeight(), 2);
    ASSERT_EQ(project.GetTreeK(), 8);

    OctreeDriver driver;
    Bind(driver, project);
    // A forced figure of 16 MiB of video memory in all: the budget is 80 % of it (25 blocks
    // of 512 KiB), and loads stop while fewer than eight blocks' worth stay free.
    m_host.m_isFree = false;
    m_host.m_kib = 16 * 1024;
    // One deadline serves both streaming loops, so a loader that stops delivering ends in a failed
    // count check and not in a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Loads arrive at the loader's pace: stream until more than eight blocks are in, then
    // some more frames, in which the cache must stay within its budget.
    while (driver.GetCachedBlockCount() <= 8 && std::chrono::steady_clock::now() < deadline) {
        driver.Update();
        std::this_thread::yield();
    }
    for (int i = 0; i < 200; ++i) driver.Update();
    EXPECT_GT(driver.GetCachedBlockCount(), 8);
    EXPECT_LE(driver.GetCachedBlockCount(), 25);
    EXPECT_TRUE(driver.GetBlockSlots()[0].loaded);

    // With room for everything the whole tree streams in.
    m_host.m_kib = 4 << 20;
    // All 73 blocks take 36.5 MiB, far less than 80 % of the 4 GiB now reported (4 << 20 KiB).
    while (driver.GetCachedBlockCount() < 73 && std::chrono::steady_clock::now() < deadline) {
        driver.Update();
        std::this_thread::yield();
    }
    ASSERT_EQ(driver.GetCachedBlockCount(), 73);

    // Back to 16 MiB: one frame evicts down to the budget, least recently used first.
    m_host.m_kib = 16 * 1024;
    // A single update without a loop: eviction must be complete within the frame that sees the
    // smaller figure.
    driver.Update();
    EXPECT_LE(driver.GetCachedBlockCount() * driver.GetBlockBytes(), driver.GetStreamingBudget());
    EXPECT_LE(driver.GetCachedBlockCount(), 25);
    EXPECT_TRUE(driver.GetBlockSlots()[0].loaded);
    // Each starts at the extreme that a real stamp replaces. At most 25 blocks are kept, so at
    // least 48 of the 73 feed the evicted side.
    int64_t newestEvicted = INT64_MIN, oldestKept = INT64_MAX;
    for (int id = 0; id < 73; ++id) {
        const int64_t stamp = driver.GetLastUse()[size_t(id)];
        if (driver.GetBlockSlots()[size_t(id)].loaded)
            oldestKept = std::min(oldestKept, stamp);
        else
            newestEvicted = std::max(newestEvicted, stamp);
    }
    // Strict, so an evicted block may not even share its stamp with one that was kept.
    EXPECT_LT(newestEvicted, oldestKept);

    // Coordinates on both sides of block faces: (63, 64, 65) lies in the first block along x and
    // in the second along y and z. Most finest blocks have just been evicted, so a read may have
    // to load its block again.
    const glm::ivec3 points[] = {{0, 0, 0}, {255, 255, 255}, {63, 64, 65}, {128, 7, 200}, {191, 192, 1}};
    for (const glm::ivec3& v : points) {
        const glm::vec3 position = glm::vec3(v) + 0.5f - glm::vec3(128.0f);
        EXPECT_EQ(driver.GetValueAtPosition(0, 0, position), int(synthetic->Value(v.x, v.y, v.z, 0)))
            << v.x << " " << v.y << " " << v.z;
    }
}

TEST_F(ConvertedProjectTest, AFlatImarisStackStreamsAsAQuadtreeAndReadsBackItsVoxels) {
    QvTest::ImarisFixture fixture;
    fixture.size = {256, 256, 4};
    fixture.levels = 3;
    fixture.frames = 1;
    fixture.channels = 1;
    fixture.sampleType = H5T_STD_U16LE;
    fixture.histogramTop = -1;
    fixture.extMax = {256.0f, 256.0f, 4.0f};
    const std::filesystem::path file = m_dir / "flat.ims";
    fixture.Write(file.string());
    ProjectIO::Project project = QvTest::OpenProjectLogged(file);
    ASSERT_FALSE(project.IsEmpty());
    ASSERT_EQ(project.GetTreeK(), 4);
    ASSERT_EQ(project.GetBlockSize(), glm::ivec3(64, 64, 4));
    ASSERT_EQ(project.GetPyramidHeight(), 2);

    OctreeDriver driver;
    Bind(driver, project);
    // Four children a node, as z is not split: 1 + 4 + 16 = 21.
    ASSERT_EQ(driver.GetNodeCount(), 21);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The host's memory figure keeps its default here, under which the whole tree is expected to
    // fit.
    while (driver.GetCachedBlockCount() < 21 && std::chrono::steady_clock::now() < deadline) {
        driver.Update();
        std::this_thread::yield();
    }
    EXPECT_EQ(driver.GetCachedBlockCount(), 21);

    const glm::ivec3 points[] = {{0, 0, 0}, {255, 255, 3}, {63, 64, 1}, {130, 7, 2}, {191, 192, 0}};
    for (const glm::ivec3& v : points) {
        const glm::vec3 position = glm::vec3(v) + 0.5f - glm::vec3(128.0f, 128.0f, 2.0f);
        EXPECT_EQ(driver.GetValueAtPosition(0, 0, position), int(QvTest::ImarisFixture::Value(0, 0, 0, v.x, v.y, v.z)))
            << v.x << " " << v.y << " " << v.z;
    }
}

}  // namespace
