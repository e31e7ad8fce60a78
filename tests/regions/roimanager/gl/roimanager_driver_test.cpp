// The octree driver's fixed-level streaming hands its edited mask blocks to the project's
// region-of-interest manager, which reads them back from the mask textures and writes them
// on its tasks; a driver destroyed, or a manager destroyed, while a save runs loses nothing
// and touches nothing freed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "volume/octreedriver/gl/octreefakes.h"
#include "volume/octreedriver/masktestsupport.h"
#include "configsettings/configmanager.h"
#include "regions/roimanager/roimanager.h"
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/maskblockholder.h"
#include "volume/octreedriver/maskoctree.h"
#include "volume/octreedriver/octreedriver.h"
#include "support/gltestsupport.h"
#include "support/testsupport.h"

namespace {

using QvTest::FakeProject;
using QvTest::MaskBlock;
using QvTest::SameMask;

const aabbf k_unitBox{glm::vec3(-0.5f), glm::vec3(0.5f)};
const glm::ivec3 k_block(8);

bool PumpUntil(const std::function<void()>& frame, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        frame();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class ROIManagerDriverTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        m_fake = std::make_shared<FakeProject>(8, 1, k_block, ProjectIO::UINT8, 1);
        m_fake->m_qvgPath = m_dir / "fake.qvg";
    }
    void TearDown() override {
        EXPECT_TRUE(m_fake->WaitIdle());
        m_fake.reset();
        QvTest::GLTest::TearDown();
    }
    void Bind(OctreeDriver& driver, DenseVoxelRenderer& renderer) {
        driver.Init(FakeProject::Handle(m_fake), &m_transformation, nullptr, &renderer, &m_host, false);
        driver.SetResolutionMode(2);
    }
    // Blocks painted into the driver's mask textures and scheduled for saving.
    static void Edit(OctreeDriver& driver, const std::vector<int>& nodes, int seed) {
        for (int node : nodes) {
            driver.GetMaskBlocks()->Hold(node, MaskBlock(k_block, node + seed));
            driver.GetMaskOctree()->MarkMaskBlockUpdated(node);
        }
        driver.GetMaskOctree()->SaveUpdatedMaskBlocks(*driver.GetMaskBlocks());
    }
    void ExpectStored(const std::vector<int>& nodes, int seed) {
        MaskOctree reopened(m_dir / "fake.qvk", MaskOctreeLayout{k_block, 8, 1, 1});
        for (int node : nodes)
            EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, node), MaskBlock(k_block, node + seed))) << node;
    }

    QvTest::ScratchDir m_dir;
    std::shared_ptr<FakeProject> m_fake;
    QvTest::BoxTransformation m_transformation{k_unitBox};
    QvTest::FakeHost m_host;
};

TEST_F(ROIManagerDriverTest, TheFixedLevelStreamingSavesEditedBlocksThroughTheManager) {
    QvTest::LogRecorder log;
    ROIManager roi;
    OctreeDriver driver;
    DenseVoxelRenderer renderer;
    Bind(driver, renderer);
    roi.SetOctreeDriver(&driver);
    Edit(driver, {1, 2, 3}, 0);
    MaskOctree& file = *driver.GetMaskOctree();
    // One Update hands one block; the next waits while it is saving.
    driver.Update();
    EXPECT_TRUE(file.IsSavingMaskBlock());
    ASSERT_TRUE(PumpUntil(
        [&] {
            driver.Update();
            roi.Update();
        },
        [&] { return !file.IsSavingMaskBlock() && file.HasRecord(0, 1) && file.HasRecord(0, 2) && file.HasRecord(0, 3); }));
    EXPECT_EQ(file.GetNextMaskBlockToSave(false), -1);
    EXPECT_TRUE(log.Contains("Mask raster saved."));
    ExpectStored({1, 2, 3}, 0);
    EXPECT_TRUE(driver.GetMaskBlocks()->HoldsBlock(2));  // still painted, now also on file

    // In the view-dependent mode nothing is handed out.
    driver.SetResolutionMode(0);
    Edit(driver, {4}, 0);
    driver.Update();
    EXPECT_FALSE(file.IsSavingMaskBlock());
    EXPECT_EQ(file.GetNextMaskBlockToSave(false), 4);
    file.SetIsSavingMaskBlock(false);
}

// The driver goes (destroyed, or bound anew) while a save runs: the save lands, the edited
// rest is written and rebuilt up to the root, and the completion that runs later touches
// only the file it holds.
TEST_F(ROIManagerDriverTest, ADriverClosingWhileASaveRunsWritesEverything) {
    for (int round = 0; round < 5; ++round) {
        QvTest::LogRecorder log;
        ROIManager roi;
        {
            OctreeDriver driver;
            DenseVoxelRenderer renderer;
            Bind(driver, renderer);
            roi.SetOctreeDriver(&driver);
            Edit(driver, {1, 2, 3, 4, 5, 6, 7, 8}, round);
            driver.Update();  // the first block is on its way
            if (round % 2 == 1) {
                // Bound anew: the old binding's blocks are written first.
                Bind(driver, renderer);
                ExpectStored({1, 2, 3, 4, 5, 6, 7, 8}, round);
            }
        }
        for (int i = 0; i < 5; ++i) roi.Update();
        ExpectStored({1, 2, 3, 4, 5, 6, 7, 8}, round);
        MaskOctree reopened(m_dir / "fake.qvk", MaskOctreeLayout{k_block, 8, 1, 1});
        EXPECT_TRUE(reopened.HasRecord(0, 0));  // rebuilt up to the root
    }
}

// The manager goes first while a save runs: the save lands, the edited blocks are written,
// and the driver streams on without a saver (keeping what it cannot hand out).
TEST_F(ROIManagerDriverTest, AManagerClosingWhileASaveRunsLeavesTheDriverSound) {
    OctreeDriver driver;
    DenseVoxelRenderer renderer;
    Bind(driver, renderer);
    {
        ROIManager roi;
        roi.SetOctreeDriver(&driver);
        Edit(driver, {1, 2, 3, 4}, 7);
        driver.Update();
    }
    ExpectStored({1, 2, 3, 4}, 7);
    EXPECT_FALSE(driver.GetMaskOctree()->IsSavingMaskBlock());
    Edit(driver, {5}, 7);
    driver.Update();  // nobody to hand it to: it stays edited
    EXPECT_FALSE(driver.GetMaskOctree()->IsSavingMaskBlock());
    EXPECT_EQ(driver.GetMaskOctree()->GetUpdatedMaskIDs(), std::set<int>{5});
}

}  // namespace
