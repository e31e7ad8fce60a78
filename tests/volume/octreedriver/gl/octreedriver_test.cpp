/*
 * Runs the octree driver against an in-memory project and a fake host, and checks which blocks it
 * requests, uploads, evicts and paints. A test shapes the fake and the configuration first, binds
 * a driver, then alternates Update with waiting for the loader: what one Update requests can only
 * be uploaded by a later one. Results are read back from the driver's slots, request list, use
 * stamps and budgets. The configuration values are shared by the whole process, so the fixture
 * saves them, sets its own and restores the old ones. The mask tests add a dense renderer and
 * compare texture contents voxel by voxel.
 */
#include "volume/octreedriver/densevoxelrenderer.h"
#include "volume/octreedriver/maskblockholder.h"
#include "volume/octreedriver/maskoctree.h"
#include "volume/octreedriver/octreedriver.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>

#include "configsettings/configmanager.h"
#include "rendering/kzshader/kzshadermanager.h"
#include "octreefakes.h"
#include "support/gltestsupport.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using QvTest::BoxTransformation;
using QvTest::FakeHost;
using QvTest::FakeProject;

const aabbf k_unitBox{glm::vec3(-0.5f), glm::vec3(0.5f)};

class OctreeDriverTest : public QvTest::GLTest {
protected:
    void SetUp() override {
        QvTest::GLTest::SetUp();
        // Saved before anything is overwritten. The box flag is saved too although SetUp leaves it
        // alone, because one test turns it on.
        m_blockStop = ConfigManager::GetFloatVariable("blockStop");
        m_maxLevel = ConfigManager::GetIntVariable("maxLevel");
        m_boxes = ConfigManager::GetBoolVariable("showSubBoundBoxs");
        // Refine wherever the view reaches, down to the finest level.
        ConfigManager::SetFloatVariable("blockStop", 1e9f);
        ConfigManager::SetIntVariable("maxLevel", 0);
    }
    // GoogleTest runs this after a fatal assertion in the test body as well, so a test that stops
    // early still does not leak its settings into the next one.
    void TearDown() override {
        ConfigManager::SetFloatVariable("blockStop", m_blockStop);
        ConfigManager::SetIntVariable("maxLevel", m_maxLevel);
        ConfigManager::SetBoolVariable("showSubBoundBoxs", m_boxes);
        QvTest::GLTest::TearDown();
    }

    // The height counts the levels below the root: K = 8 and height 2 give 1 + 8 + 64 = 73 nodes,
    // ids 0 to 72, and height 1 gives 9.
    std::shared_ptr<FakeProject> MakeFake(int K, int height, glm::ivec3 block = glm::ivec3(8),
                                          ProjectIO::DataType type = ProjectIO::UINT16, int frames = 1) {
        return std::make_shared<FakeProject>(K, height, block, type, frames);
    }
    // The viewer 3 units in front of the unit box, looking at it.
    void Bind(OctreeDriver& driver, const std::shared_ptr<FakeProject>& fake) {
        // The fourth argument is the dense renderer; without one the driver has no mask textures
        // and no mask file. The host is passed by address and consulted again in later Updates,
        // which is how a test changes the memory figure after binding.
        driver.Init(FakeProject::Handle(fake), &m_transformation, nullptr, nullptr, &m_host, false);
        driver.SetUseFakeHeadPosition(true);
        driver.SetFakeHeadPosition(glm::vec3(0.0f, -3.0f, 0.0f));
        driver.SetDrawEyePosition(glm::vec3(0.0f, -3.0f, 0.0f));
    }
    // Frames of Update, each followed by the loader finishing what it was asked.
    static void Stream(OctreeDriver& driver, FakeProject& fake, int frames) {
        // The wait comes after Update, so blocks that finish in the last round are loaded in the
        // fake but not yet uploaded by the driver. A fatal assertion leaves only this helper, not
        // the calling test, so the checks after a Stream call still run.
        for (int i = 0; i < frames; ++i) {
            driver.Update();
            ASSERT_TRUE(fake.WaitIdle());
        }
    }
    // Ids come out in ascending order, which lets tests compare the result with a literal list and
    // read the lowest kept id from the front.
    static std::vector<int> LoadedIds(const OctreeDriver& driver) {
        std::vector<int> ids;
        for (int i = 0; i < driver.GetNodeCount(); ++i)
            if (driver.GetBlockSlots()[size_t(i)].loaded) ids.push_back(i);
        return ids;
    }
    // The heap holds exactly the loaded slots, once each, and the count agrees.
    static void ExpectConsistentCache(OctreeDriver& driver) {
        // Sorted as a copy because a heap's own order is not ascending. Both sides are vectors
        // rather than sets, so an id that sits in the heap twice makes the comparison fail.
        std::vector<uint64_t> heap = driver.GetHeapEntries();
        std::sort(heap.begin(), heap.end());
        std::vector<uint64_t> loaded;
        for (int id : LoadedIds(driver)) loaded.push_back(uint64_t(id));
        EXPECT_EQ(heap, loaded);
        EXPECT_EQ(driver.GetCachedBlockCount(), int64_t(loaded.size()));
        for (int id : LoadedIds(driver)) EXPECT_TRUE(driver.GetBlockSlots()[size_t(id)].texture.IsValid()) << id;
    }

    BoxTransformation m_transformation{k_unitBox};
    FakeHost m_host;
    float m_blockStop = 0.0f;
    int m_maxLevel = 0;
    bool m_boxes = false;
};

TEST_F(OctreeDriverTest, InitSizesTheTreeAndTheBudgets) {
    // The budget is 80 % of the reported memory, rounded down, and the block count is that budget
    // divided by the bytes of a block. For the second case a block is 64 x 64 x 1 x 1 = 4,096
    // bytes, and 3,435,973,836 / 4,096 gives 838,860. In the third, 1 KiB would hold no block at
    // all, so the floor of 27 blocks sets the budget instead.
    struct {
        int K, h;
        glm::ivec3 block;
        ProjectIO::DataType type;
        int64_t kib;
        int nodes;
        uint64_t budget;
        int maxBlocks;
    } cases[] = {
        // 2 MiB blocks with 4 GiB reported: 80 % of it, 1,638 blocks.
        {8, 2, glm::ivec3(128, 128, 64), ProjectIO::UINT16, 4194304, 73, 3435973836ull, 1638},
        {4, 2, glm::ivec3(64, 64, 1), ProjectIO::UINT8, 4194304, 21, 3435973836ull, 838860},
        // Little memory: room for at least 27 blocks.
        {8, 0, glm::ivec3(128, 128, 64), ProjectIO::UINT16, 1, 1, 27ull * 2097152, 27},
    };
    for (const auto& c : cases) {
        auto fake = MakeFake(c.K, c.h, c.block, c.type);
        // The figure has to be in place before Bind, because the budgets checked below are read
        // without any Update in between.
        m_host.m_kib = c.kib;
        OctreeDriver driver;
        Bind(driver, fake);
        EXPECT_EQ(driver.GetNodeCount(), c.nodes);
        EXPECT_EQ(driver.GetCacheBudget(), c.budget);
        EXPECT_EQ(driver.GetMaxCachedBlockCount(), c.maxBlocks);
        EXPECT_EQ(driver.GetMaskTextureCount(), 0u);  // no renderer, no mask blocks
        EXPECT_TRUE(driver.GetMaskOctreePath().empty());
        for (int i = 0; i < c.nodes; ++i) ASSERT_FALSE(driver.GetNodeByID(i)->IsValid());
        // Ids run from 0 to the count less one; the first id past the end must give null rather
        // than a node.
        EXPECT_EQ(driver.GetNodeByID(c.nodes), nullptr);
    }
}

TEST_F(OctreeDriverTest, WithARendererMaskBlocksArePaddedAndThePathEndsInQvk) {
    auto fake = MakeFake(8, 1, glm::ivec3(130, 130, 65), ProjectIO::UINT8);
    OctreeDriver driver;
    DenseVoxelRenderer renderer;
    driver.Init(FakeProject::Handle(fake), &m_transformation, nullptr, &renderer, &m_host, false);
    // Each axis is padded and then rounded up to a multiple of 4, giving 132, 132 and 68. The mask
    // bytes further down follow from that size at 2 bytes a voxel: 132 x 132 x 68 x 2 = 2,369,664.
    // The 9 textures are one for each node of the tree.
    EXPECT_EQ(driver.GetPaddedBlockSize(), glm::ivec3(132, 132, 68));
    EXPECT_EQ(renderer.GetVolumeSize(), glm::ivec3(132, 132, 68));  // the block size, rounded up to 4
    EXPECT_EQ(driver.GetMaskBlockBytes(), 2369664);
    EXPECT_EQ(driver.GetMaskTextureCount(), 9u);
    EXPECT_EQ(std::filesystem::path(driver.GetMaskOctreePath()), std::filesystem::path("/nonexistent/fake.qvk"));
    // Painting masks block by block leaves room in the cache for their textures.
    const int64_t dataOnly = driver.GetMaxCachedBlockCount();
    // The limit must follow the mode at once, without a new Init: the same budget is now divided
    // by data bytes plus mask bytes, so fewer blocks fit.
    renderer.SetOctreeMaskMode(true);
    EXPECT_EQ(driver.GetMaxCachedBlockCount(),
              int64_t(driver.GetCacheBudget() / uint64_t(driver.GetBlockBytes() + driver.GetMaskBlockBytes())));
    EXPECT_LT(driver.GetMaxCachedBlockCount(), dataOnly);
}

// The driver opens the .qvk beside the project and binds stored mask blocks into its
// textures; nodes without a record stay on the placeholder.
TEST_F(OctreeDriverTest, StoredMaskBlocksAreBoundIntoTheMaskTextures) {
    QvTest::ScratchDir dir;
    auto fake = MakeFake(8, 1, glm::ivec3(8), ProjectIO::UINT8);
    fake->m_qvgPath = dir / "fake.qvg";
    Raster stored = Raster::ConstructEmpty(Raster::R16, glm::ivec3(8));
    // The pattern has period 5 against rows of 8 voxels, so consecutive rows start with 0, 3, 1,
    // 4, 2. A row stored or read at the wrong place therefore shows up in the byte comparison.
    for (size_t i = 0; i < stored.GetDataSize() / 2; ++i)
        reinterpret_cast<uint16_t*>(stored.GetBuffer().get())[i] = static_cast<uint16_t>(i % 5);
    {
        // Written through a separate object in its own scope, which is destroyed before the driver
        // opens the same file. The record is for frame 0, the frame a freshly initialised driver
        // is expected to show.
        MaskOctree file(dir / "fake.qvk", MaskOctreeLayout{glm::ivec3(8), 8, 1, 1});
        ASSERT_TRUE(file.SaveMaskBlock(0, 3, stored));
    }
    OctreeDriver driver;
    DenseVoxelRenderer renderer;
    driver.Init(FakeProject::Handle(fake), &m_transformation, nullptr, &renderer, &m_host, false);
    ASSERT_NE(driver.GetMaskOctree(), nullptr);
    ASSERT_NE(driver.GetMaskBlocks(), nullptr);
    EXPECT_EQ(driver.GetMaskOctree()->GetMaskOctreePath(), dir / "fake.qvk");
    // Opening the file binds nothing by itself: the block is held only after BindMaskBlock has
    // fetched it.
    EXPECT_FALSE(driver.GetMaskBlocks()->HoldsBlock(3));
    EXPECT_TRUE(driver.BindMaskBlock(3));
    ASSERT_TRUE(driver.GetMaskBlocks()->HoldsBlock(3));
    const Raster bound = driver.GetMaskBlocks()->Fetch(3);
    ASSERT_EQ(bound.GetDataSize(), stored.GetDataSize());
    EXPECT_EQ(std::memcmp(bound.GetBuffer().get(), stored.GetBuffer().get(), stored.GetDataSize()), 0);
    // A valid node without a record still counts as success and simply holds no block. False is
    // kept for ids outside the tree, here 9 and -1 with nodes 0 to 8.
    EXPECT_TRUE(driver.BindMaskBlock(4));
    EXPECT_FALSE(driver.GetMaskBlocks()->HoldsBlock(4));
    EXPECT_FALSE(driver.BindMaskBlock(9));
    EXPECT_FALSE(driver.BindMaskBlock(-1));
}

// Painting block by block: a block the brush reaches is made blank, painted once per pass
// and marked for saving; a block beyond the brush is left alone.
TEST_F(OctreeDriverTest, MaskBlocksThatTheBrushReachesArePaintedOncePerPass) {
    // The test's home ships no textures, so the renderer's look-up of noise.pvr is reported.
    QvTest::ExpectAssertion reported;
    // The shader manager is a single shared instance, so this setting reaches beyond the test;
    // that is why the folder is set again at the end.
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    QvTest::ScratchDir dir;
    auto fake = MakeFake(8, 1, glm::ivec3(8), ProjectIO::UINT8, 2);
    fake->m_qvgPath = dir / "fake.qvg";
    OctreeDriver driver;
    DenseVoxelRenderer renderer;
    renderer.Init(100, 100);
    driver.Init(FakeProject::Handle(fake), &m_transformation, nullptr, &renderer, &m_host, false);
    renderer.SetVoxelScale(glm::vec3(1.0f));
    renderer.SetMaskID(2);
    // Positions are fractions of a 16-voxel volume, two blocks of 8 along each axis. The brush
    // sits at voxel (4, 12, 4) with radius 2.5, so it spans 1.5 to 6.5 in x and z and 9.5 to 14.5
    // in y, wholly inside node 3.
    const glm::vec3 centre(4.0f / 16, 12.0f / 16, 4.0f / 16);
    const float radius = 2.5f / 16;
    renderer.PaintAt(centre, radius, false, 0);
    const float volumeBox[6] = {0, 0, 0, 16, 16, 16};
    // Boxes are min x, y, z followed by max x, y, z, in voxels. Node 3 is child 2 of the root,
    // whose bits (x 0, y 1, z 0) put it in the upper half of y; node 8 is child 7, the upper half
    // of all three axes.
    const float node3[6] = {0, 8, 0, 8, 16, 8};
    const float node8[6] = {8, 8, 8, 16, 16, 16};
    // Starts a pass. Without a reset, a node painted once keeps answering false, as the second
    // call for node 3 shows.
    driver.ResetMaskRasterUpdated(false);
    EXPECT_TRUE(driver.PrepareMaskBlockForPainting(3, node3, volumeBox, volumeBox));
    EXPECT_FALSE(driver.PrepareMaskBlockForPainting(3, node3, volumeBox, volumeBox));  // once per pass
    EXPECT_FALSE(driver.PrepareMaskBlockForPainting(8, node8, volumeBox, volumeBox));
    // An unreached block must not even be given a blank texture, and it must stay out of the ids
    // marked for saving.
    EXPECT_FALSE(driver.GetMaskBlocks()->HoldsBlock(8));
    EXPECT_EQ(driver.GetMaskOctree()->GetUpdatedMaskIDs(), std::set<int>{3});

    const Raster painted = driver.GetMaskBlocks()->Fetch(3);
    ASSERT_EQ(painted.GetSize(), glm::ivec3(8));
    int wrong = 0, count = 0;
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Voxel centres lie half a voxel in, and node 3 starts at y = 8. Measured from the
                // brush centre in voxels, offsets per axis are 0.5, 1.5 or 2.5, so the squared
                // distances nearest to the limit of 6.25 are 4.75 and 6.75. No centre falls on the
                // surface, so rounding cannot tip the result; 56 voxels are inside.
                const glm::vec3 d = (glm::vec3(x, y + 8, z) + 0.5f) / 16.0f - centre;
                const uint16_t expected = glm::dot(d, d) <= radius * radius ? 2 : 0;
                count += expected != 0;
                wrong += reinterpret_cast<const uint16_t*>(painted.GetScanLinePtr(y, z))[x] != expected;
            }
    // Guards against an empty expectation: if no voxel were inside the brush, an unpainted block
    // would pass the comparison.
    EXPECT_GT(count, 0);
    EXPECT_EQ(wrong, 0);

    // Saved, down-sampled to the root, and read back by a driver opened afterwards: node 3 as
    // painted, and the root's octant of it (child 2: upper half in y) the largest value of
    // each 2 x 2 x 2 cell.
    EXPECT_EQ(driver.SaveEditedMaskBlocks(), 1);
    {
        OctreeDriver reopened;
        DenseVoxelRenderer second;
        reopened.Init(FakeProject::Handle(fake), &m_transformation, nullptr, &second, &m_host, false);
        ASSERT_TRUE(reopened.BindMaskBlock(3));
        const Raster stored = reopened.GetMaskBlocks()->Fetch(3);
        ASSERT_EQ(stored.GetDataSize(), painted.GetDataSize());
        EXPECT_EQ(std::memcmp(stored.GetBuffer().get(), painted.GetBuffer().get(), painted.GetDataSize()), 0);
        ASSERT_TRUE(reopened.BindMaskBlock(0));
        const Raster root = reopened.GetMaskBlocks()->Fetch(0);
        ASSERT_EQ(root.GetSize(), glm::ivec3(8));
        int rootWrong = 0;
        for (int z = 0; z < 4; ++z)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    uint16_t largest = 0;
                    // The bits of c pick one of the eight fine voxels under a coarse one: bit 0 is
                    // x, bit 1 is y, bit 2 is z. Coarse voxel (1, 1, 0) covers fine x 2 to 3, y 2
                    // to 3 and z 0 to 1. It is looked up in the root at y + 4, because child 2
                    // fills the upper half of y there.
                    for (int c = 0; c < 8; ++c)
                        largest = std::max(largest, reinterpret_cast<const uint16_t*>(painted.GetScanLinePtr(
                                                        2 * y + (c >> 1 & 1), 2 * z + (c >> 2)))[2 * x + (c & 1)]);
                    rootWrong += reinterpret_cast<const uint16_t*>(root.GetScanLinePtr(y + 4, z))[x] != largest;
                }
        EXPECT_EQ(rootWrong, 0);
    }
    // Mask blocks follow the driver's frame: nothing of the painted one stands in frame 1.
    {
        OctreeDriver other;
        DenseVoxelRenderer third;
        other.Init(FakeProject::Handle(fake), &m_transformation, nullptr, &third, &m_host, false);
        // Changing the frame must let go of what was bound for the old one. BindMaskBlock still
        // succeeds in frame 1, where nothing is stored, and finds the painted block again once
        // frame 0 is back.
        other.SetFrame(1);
        EXPECT_EQ(other.GetMaskOctree()->GetFrame(), 1);
        ASSERT_TRUE(other.BindMaskBlock(3));
        EXPECT_FALSE(other.GetMaskBlocks()->HoldsBlock(3));
        other.SetFrame(0);
        ASSERT_TRUE(other.BindMaskBlock(3));
        EXPECT_TRUE(other.GetMaskBlocks()->HoldsBlock(3));
    }

    driver.ClearMaskNodes();
    EXPECT_FALSE(driver.GetMaskBlocks()->HoldsBlock(3));
    // No new pass was started, so the node still answers false even though its texture has just
    // been dropped.
    EXPECT_FALSE(driver.PrepareMaskBlockForPainting(3, node3, volumeBox, volumeBox));
    // Binding texture 0 detaches whatever the painting left on image unit 0, so GL state does not
    // carry over to later tests.
    glBindImageTexture(0, 0, 0, GL_TRUE, 0, GL_READ_WRITE, GL_R16UI);
    KZ::ShaderManager::GetInstance().SetShaderFolder("");
}

// The draw's dense mask step: a pending paint and a queued stroke reach the mask, and a
// dilation gets one source per drawn block that overlaps the region.
TEST_F(OctreeDriverTest, TheDrawRunsPendingPaintsQueuedStrokesAndDilationSteps) {
    // The test's home ships no textures, so the renderer's look-up of noise.pvr is reported.
    QvTest::ExpectAssertion reported;
    KZ::ShaderManager::GetInstance().SetShaderFolder("shaders/");
    auto fake = MakeFake(8, 1, glm::ivec3(8), ProjectIO::UINT8);
    OctreeDriver driver;
    DenseVoxelRenderer renderer;
    renderer.Init(100, 100);
    driver.Init(FakeProject::Handle(fake), &m_transformation, nullptr, &renderer, &m_host, false);
    renderer.SetVoxelScale(glm::vec3(1.0f));
    renderer.ResetMaskTexture(false);
    const aabbf bounds{glm::vec3(0.0f), glm::vec3(2.0f)};
    auto maskSum = [&] {
        // Image writes made by shaders are not ordered with a later texture read-back by
        // themselves; without the barrier the sum could be taken from old contents. Rows are 8 x 2
        // = 16 bytes, so the default pack alignment of 4 adds no padding.
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        std::vector<uint16_t> mask(8 * 8 * 8, 0);
        glGetTextureImage(renderer.GetMaskTexture().GetID(), 0, GL_RED, GL_UNSIGNED_SHORT,
                          static_cast<GLsizei>(mask.size() * 2), mask.data());
        long sum = 0;
        for (uint16_t v : mask) sum += v;
        return sum;
    };
    renderer.SetMaskID(2);
    // Voxel centres lie at (i + 0.5) / 8, and those between 0.3 and 0.7 are i = 2 to 5, four on
    // each axis. With mask id 2 the sum is 2 x 64 = 128.
    renderer.PaintAt(glm::vec3(0.5f), 0.2f, false, 1);  // cube of 4^3 voxels
    driver.RunDenseMaskPasses(bounds);
    EXPECT_FALSE(renderer.IsPaintPending());
    EXPECT_EQ(maskSum(), 2 * 64);
    PaintStroke stroke;
    stroke.centre = glm::vec3(0.5f);
    // Centre and extent repeat the cube painted before. A sum of 0 means that the corner voxels
    // went too, although they lie 0.1875 off on each axis and about 0.32 from the centre.
    stroke.radius = 0.2f;
    stroke.flags = 0x200 | 2;  // erase
    renderer.QueuePaintStroke(stroke);
    driver.RunDenseMaskPasses(bounds);
    EXPECT_FALSE(renderer.HasQueuedPaintStrokes());
    EXPECT_EQ(maskSum(), 0);

    renderer.AllowDilation(true);
    renderer.StartDilation(0, glm::vec2(0.0f, 1.0f));
    driver.RunDenseMaskPasses(bounds);
    EXPECT_EQ(renderer.GetDilationState(), 2);
    driver.SetRoi(glm::vec3(0.0f), glm::vec3(1.0f));
    // The first box fills the region set above, while the second touches it only at the corner
    // point (1, 1, 1) and shares no volume with it. The first dilation run, made before there was
    // a draw list, expects state 2; this one moves on to 3.
    driver.SetDrawList({{{glm::vec3(0.0f), glm::vec3(1.0f)}, 1}, {{glm::vec3(1.0f), glm::vec3(2.0f)}, 8}});
    driver.RunDenseMaskPasses(bounds);
    EXPECT_EQ(renderer.GetDilationState(), 3);
    renderer.StopDilation();
    KZ::ShaderManager::GetInstance().SetShaderFolder("");
}

// The setting counts levels from 1, and 0 means no limit. In a tree of height 5, 3 gives level 2,
// 1 gives the root, and 9 is clamped to 5. The level is known in the default resolution mode too,
// but only modes 1 and 2 pin the driver to it.
TEST_F(OctreeDriverTest, MaxLevelSetsTheFixedLevel) {
    auto fake = MakeFake(4, 5, glm::ivec3(4, 4, 8));
    for (const auto& [maxLevel, level] : {std::pair{0, 5}, {3, 2}, {9, 5}, {1, 0}}) {
        ConfigManager::SetIntVariable("maxLevel", maxLevel);
        OctreeDriver driver;
        Bind(driver, fake);
        EXPECT_EQ(driver.GetFixedLevel(), level) << maxLevel;
        EXPECT_FALSE(driver.GetIsLevelFixed());
        driver.SetResolutionMode(1);
        EXPECT_TRUE(driver.GetIsLevelFixed());
        driver.SetResolutionMode(2);
        EXPECT_TRUE(driver.GetIsLevelFixed());
    }
}

TEST_F(OctreeDriverTest, RootFirstThenChildrenNearestFirst) {
    for (const int K : {8, 4}) {
        SCOPED_TRACE(K);
        auto fake = MakeFake(K, 2);
        OctreeDriver driver;
        Bind(driver, fake);
        // Held before the Update, so the loader cannot take anything off the queue before it is
        // counted.
        fake->SetHeld(true);
        driver.Update();
        // Nothing is there yet: the root and, since no child is available, the root's children.
        EXPECT_EQ(fake->Queued(), size_t(K + 1));
        const auto& requests = driver.GetRequests();
        // The root is queued but not part of this list, which holds the K children alone. Four of
        // the eight octants are equally far from the eye, so neighbouring distances may tie and
        // the order check allows equality.
        ASSERT_EQ(requests.size(), size_t(K));
        for (size_t i = 0; i < requests.size(); ++i) {
            EXPECT_GE(requests[i].id, 1);
            EXPECT_LE(requests[i].id, K);
            EXPECT_EQ(requests[i].parentBounds, k_unitBox);
            if (i > 0) {
                EXPECT_LE(requests[i - 1].distance, requests[i].distance);
            }
        }
        EXPECT_EQ(driver.GetCountOfMissingBlock(), K + 1);
        fake->SetHeld(false);
        ASSERT_TRUE(fake->WaitIdle());
        driver.Update();
        EXPECT_EQ(driver.GetUploadedThisFrame(), K + 1);
        EXPECT_EQ(LoadedIds(driver).size(), size_t(K + 1));
        // The root is the most recently used block, also after this frame's uploads.
        const auto& stamps = driver.GetLastUse();
        // Evicting by oldest stamp then reaches the root last. If uploading a child stamped it
        // later than the root, the root could be dropped while its children stayed.
        for (int i = 1; i <= K; ++i) EXPECT_GT(stamps[0], stamps[size_t(i)]);
        Stream(driver, *fake, 4);
        EXPECT_EQ(driver.GetCachedBlockCount(), driver.GetNodeCount());
        EXPECT_EQ(driver.GetCountOfMissingBlock(), 0);
        EXPECT_TRUE(driver.CanKeyFramingProceed());
        // Inner nodes whose children all arrived are not leaves of the cut.
        for (int id = 0; id < int(OctreeNodes::FirstNodeOfLevel(K, 2)); ++id) EXPECT_FALSE(driver.IsLeaf(id)) << id;
        ExpectConsistentCache(driver);
    }
}

// Two separate limits on refinement: first blockStop = 0 with no level limit, then a level limit
// with blockStop so large that it cannot be what stops the descent.
TEST_F(OctreeDriverTest, BlockStopZeroKeepsTheRootAloneAndMaxLevelOneStopsThere) {
    auto fake = MakeFake(8, 2);
    ConfigManager::SetFloatVariable("blockStop", 0.0f);
    OctreeDriver driver;
    Bind(driver, fake);
    Stream(driver, *fake, 3);
    EXPECT_EQ(LoadedIds(driver), std::vector<int>{0});
    EXPECT_TRUE(driver.IsLeaf(0));

    ConfigManager::SetFloatVariable("blockStop", 1e9f);
    ConfigManager::SetIntVariable("maxLevel", 1);
    OctreeDriver limited;
    Bind(limited, fake);
    Stream(limited, *fake, 3);
    EXPECT_EQ(LoadedIds(limited), std::vector<int>{0});
}

TEST_F(OctreeDriverTest, EvictionDropsTheLeastRecentlyUsedAndNeverTheRootFirst) {
    auto fake = MakeFake(8, 2, glm::ivec3(64, 64, 64), ProjectIO::UINT8);  // 256 KiB blocks
    // One raster is handed out for all the nodes, so the loader does no per-voxel work; only the
    // block size matters to the budget.
    const Raster shared = Raster::ConstructEmpty(Raster::R8, glm::ivec3(64));
    fake->m_make = [shared](int, int) { return shared; };
    OctreeDriver driver;
    Bind(driver, fake);
    Stream(driver, *fake, 4);
    ASSERT_EQ(driver.GetCachedBlockCount(), 73);
    // Turn away from most of the volume so that stamps differ, then shrink the memory:
    // the budget becomes 80 % of (cached + free).
    driver.SetFakeHeadPosition(glm::vec3(0.3f, -3.0f, 0.3f));
    driver.SetCutPlanes({glm::vec4(1, 0, 0, 0)}, 1);  // keeps x >= 0
    driver.Update();
    // By that rule, 73 blocks of 256 KiB plus 1 KiB free make 18,689 KiB, and 80 % of it is about
    // 14,951 KiB, room for 58 blocks.
    m_host.m_kib = 1;  // next to nothing free any more
    driver.Update();
    const std::vector<int64_t>& after = driver.GetLastUse();
    const std::vector<int> kept = LoadedIds(driver);
    const int64_t budget = driver.GetStreamingBudget();
    EXPECT_LE(driver.GetCachedBlockCount() * driver.GetBlockBytes(), budget);
    EXPECT_LT(kept.size(), 73u);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.front(), 0);  // the root stays while anything does
    // Start values for a maximum and a minimum. The checks above show that some blocks were kept
    // and some dropped, so both are replaced by real stamps and the comparison below is not empty.
    int64_t newestEvicted = INT64_MIN, oldestKept = INT64_MAX;
    for (int id = 0; id < 73; ++id) {
        const bool isKept = std::find(kept.begin(), kept.end(), id) != kept.end();
        if (isKept)
            oldestKept = std::min(oldestKept, after[size_t(id)]);
        else
            newestEvicted = std::max(newestEvicted, after[size_t(id)]);
    }
    // Strictly less: no dropped block may share its stamp with a kept one, or the choice between
    // them would not be by age.
    EXPECT_LT(newestEvicted, oldestKept);
    ExpectConsistentCache(driver);
}

TEST_F(OctreeDriverTest, UploadsStopAfterTheOneThatCrosses128MiBInAFrame) {
    // 4 MiB blocks sharing one buffer: 33 uploads fit a frame (the 33rd crosses 128 MiB).
    auto fake = std::make_shared<FakeProject>(8, 2, glm::ivec3(64), ProjectIO::FLOAT, 1, ProjectIO::FourChannels);
    const Raster shared = Raster::ConstructEmpty(Raster::RGBAF, glm::ivec3(64));
    fake->m_make = [shared](int, int) { return shared; };
    OctreeDriver driver;
    Bind(driver, fake);
    // The largest frame is what counts, since it is not fixed which Update meets the full batch.
    // The 64 finest blocks need two frames at least, 33 and then 31, and the final count shows
    // that those put off are uploaded later.
    int64_t most = 0;
    for (int i = 0; i < 6; ++i) {
        driver.Update();
        ASSERT_TRUE(fake->WaitIdle());
        most = std::max(most, driver.GetUploadedThisFrame());
    }
    EXPECT_EQ(most, 33);
    EXPECT_EQ(driver.GetCachedBlockCount(), 73);
}

TEST_F(OctreeDriverTest, AbsentBlocksAreFlaggedOnceAndNeverAskedForAgain) {
    auto fake = MakeFake(8, 2);
    // Children of node n are 8n + 1 to 8n + 8, so node 1 owns 9 to 16 and node 2 owns 17 to 24.
    // Both sets are filled before the first Update, ahead of any load.
    for (int c = 9; c <= 16; ++c) fake->m_absent.insert(c);  // every child of node 1
    fake->m_neverDelivered.insert(20);                     // a child of node 2
    OctreeDriver driver;
    Bind(driver, fake);
    Stream(driver, *fake, 5);
    for (int c = 9; c <= 16; ++c) EXPECT_TRUE(driver.IsAbsent(c)) << c;
    EXPECT_FALSE(driver.IsAbsent(20));  // it exists; it just never arrives
    EXPECT_FALSE(driver.GetBlockSlots()[20].loaded);
    // Only the undelivered block is missing, and node 2 keeps asking for it.
    driver.Update();
    EXPECT_EQ(driver.GetCountOfMissingBlock(), 1);
    EXPECT_FALSE(driver.CanKeyFramingProceed());
    bool asked = false;
    for (const auto& r : driver.GetRequests()) {
        EXPECT_FALSE(r.id >= 9 && r.id <= 16) << r.id;
        asked = asked || r.id == 20;
    }
    EXPECT_TRUE(asked);
    // A new binding forgets the absences.
    Bind(driver, fake);
    EXPECT_FALSE(driver.IsAbsent(9));
}

TEST_F(OctreeDriverTest, AProjectWithoutFramesOnlyRefreshesTheBudget) {
    auto fake = MakeFake(8, 2, glm::ivec3(8), ProjectIO::UINT16, 0);
    OctreeDriver driver;
    Bind(driver, fake);
    m_host.m_kib = 1000;
    driver.Update();
    // 1,000 KiB is 1,024,000 bytes, and 80 % of that is 819,200. The figure was changed after
    // Bind, so the match shows that Update queried the host again.
    EXPECT_EQ(driver.GetStreamingBudget(), 1000 * 1024 * 80 / 100);
    EXPECT_EQ(fake->Queued(), 0u);
    EXPECT_TRUE(driver.GetRequests().empty());
}

// Streaming keeps a node's children in eight places: a tree of another arity gets no nodes.
TEST_F(OctreeDriverTest, ATreeOfAnotherArityIsRefusedAndStreamsNothing) {
    for (int K : {2, 16}) {
        auto fake = MakeFake(K, 1);
        OctreeDriver driver;
        Bind(driver, fake);
        EXPECT_EQ(driver.GetNodeCount(), 0) << K;
        driver.Update();
        EXPECT_EQ(fake->Queued(), 0u) << K;
        EXPECT_TRUE(driver.GetRequests().empty()) << K;
    }
}

TEST_F(OctreeDriverTest, NoVideoMemoryFigureStillStreams) {
    auto fake = MakeFake(8, 2);
    // Set before Bind, so the fallback has to come from the first query. A budget of zero would
    // otherwise leave no room for any block.
    m_host.m_kib = 0;  // a driver that answers 0 (or fails the query)
    OctreeDriver driver;
    Bind(driver, fake);
    EXPECT_GT(driver.GetAvailableVRamKiB(), 0);
    Stream(driver, *fake, 4);
    EXPECT_EQ(driver.GetCachedBlockCount(), 73);
}

TEST_F(OctreeDriverTest, ChangingTheFrameReloadsSlotsInPlace) {
    auto fake = MakeFake(8, 1, glm::ivec3(8), ProjectIO::UINT16, 2);
    OctreeDriver driver;
    Bind(driver, fake);
    Stream(driver, *fake, 3);
    ASSERT_EQ(driver.GetCachedBlockCount(), 9);
    driver.SetFrame(1);
    // The slot still holds its old texture here but no longer counts as current, so the block is
    // asked for again for the new frame.
    EXPECT_FALSE(driver.IsSlotCurrent(0));
    Stream(driver, *fake, 3);
    EXPECT_EQ(driver.GetCachedBlockCount(), 9);  // overwritten, not counted twice
    for (int id = 0; id < 9; ++id) EXPECT_EQ(driver.GetBlockSlots()[size_t(id)].frame, 1);
    ExpectConsistentCache(driver);
}

TEST_F(OctreeDriverTest, ClearCacheAndReduceCacheByIDs) {
    auto fake = MakeFake(8, 1);
    OctreeDriver driver;
    Bind(driver, fake);
    Stream(driver, *fake, 3);
    ASSERT_EQ(driver.GetCachedBlockCount(), 9);
    std::set<uint64_t> all;
    for (uint64_t i = 0; i < 9; ++i) all.insert(i);
    // The argument names the blocks to keep, not those to drop: passing all nine changes nothing,
    // and an empty set empties the cache.
    driver.ReduceCacheByIDs(all);
    EXPECT_EQ(driver.GetCachedBlockCount(), 9);
    ExpectConsistentCache(driver);
    driver.ReduceCacheByIDs({0, 3});
    EXPECT_EQ(LoadedIds(driver), (std::vector<int>{0, 3}));
    ExpectConsistentCache(driver);
    driver.ReduceCacheByIDs({});
    EXPECT_TRUE(LoadedIds(driver).empty());
    ExpectConsistentCache(driver);
    // Fills the cache again so that ClearCache has something to remove. The fake still has the
    // blocks in its own cache and hands them out without loading.
    Stream(driver, *fake, 2);
    driver.ClearCache();
    EXPECT_TRUE(LoadedIds(driver).empty());
    EXPECT_FALSE(driver.GetNodeByID(0)->IsValid());
    ExpectConsistentCache(driver);
}

TEST_F(OctreeDriverTest, FixedLevelRequestsEveryNodeOfThatLevel) {
    auto fake = MakeFake(4, 3);
    ConfigManager::SetIntVariable("maxLevel", 3);  // level 2
    OctreeDriver driver;
    Bind(driver, fake);
    driver.SetResolutionMode(1);
    fake->SetHeld(true);
    driver.Update();
    const auto& requests = driver.GetRequests();
    // Level 2 of a 4-ary tree has 4 x 4 = 16 nodes. They are requested outright, without the root
    // or level 1 being loaded first, so the cached count ends at 16 as well.
    ASSERT_EQ(requests.size(), 16u);
    for (const auto& r : requests) EXPECT_EQ(OctreeNodes::Depth(r.id, 4), 2);
    fake->SetHeld(false);
    ASSERT_TRUE(fake->WaitIdle());
    driver.Update();
    EXPECT_EQ(driver.GetCachedBlockCount(), 16);
    EXPECT_EQ(driver.GetStreamingBudget(), int64_t(driver.GetCacheBudget()));
}

TEST_F(OctreeDriverTest, DebugBoxesGoToTheHostWhenAsked) {
    auto fake = MakeFake(8, 1);
    ConfigManager::SetBoolVariable("showSubBoundBoxs", true);
    OctreeDriver driver;
    Bind(driver, fake);
    Stream(driver, *fake, 3);
    EXPECT_GT(m_host.m_boxes, 0);
}

TEST_F(OctreeDriverTest, ForcedHighResolutionDescendsToTheFinestParentsInDistanceOrder) {
    auto fake = MakeFake(8, 2);
    OctreeDriver driver;
    Bind(driver, fake);
    driver.SetForceHighRes(true);
    fake->SetHeld(true);
    driver.Update();
    // Nodes above the two finest levels always descend: the root's children ask for theirs,
    // nearest child first, in traversal order (no sorting while forced).
    const auto& requests = driver.GetRequests();
    ASSERT_EQ(requests.size(), 64u);
    for (const auto& r : requests) EXPECT_EQ(OctreeNodes::Depth(r.id, 8), 2);
    const glm::vec3 eye(0.0f, -3.0f, 0.0f);
    float previous = -1.0f;
    // Requests come in runs of eight siblings, so stepping by 8 visits each parent once. From this
    // eye, four parents lie at about 2.77 and four at about 3.27; the ties are why equal distances
    // pass.
    for (size_t i = 0; i < requests.size(); i += 8) {
        const float parentDistance = glm::length(requests[i].parentBounds.Center() - eye);
        EXPECT_GE(parentDistance, previous);
        previous = parentDistance;
    }
    fake->SetHeld(false);
    ASSERT_TRUE(fake->WaitIdle());
}

class RecordingRoi : public OctreeRoiServices {
public:
    bool GetIsRoiDrawn() override { return m_drawn; }
    bool GetLocked() override { return m_locked; }
    void SelectRoiByID(int id) override { m_selected = id; }
    void SetIsRoiDrawn(bool drawn) override { m_drawn = drawn; }
    void SetRoiBB(const glm::vec3& min, const glm::vec3& max, bool) override {
        m_min = min;
        m_max = max;
    }
    void LimitRoiForFixedResolutionLevel() override { ++m_limited; }
    void SaveMaskBlock(int node, bool async) override { m_saved.push_back(node); }
    void SaveRoiMask() override {}
    // Counts only calls that pass true for both flags, so a partial request does not satisfy the
    // test.
    void SetAreMenusDirty(bool first, bool second) override { m_menusDirty += first && second; }
    // No mask edit under way.
    int GetMaskEditMode() override { return 0; }
    int m_menusDirty = 0;
    bool m_drawn = true, m_locked = true;
    // Starts at -1 so that selecting region 0 can be told apart from no selection at all.
    int m_selected = -1, m_limited = 0;
    glm::vec3 m_min{0.0f}, m_max{0.0f};
    std::vector<int> m_saved;
};

class RoiHost : public FakeHost {
public:
    OctreeRoiServices* GetCurrentRoiServices() override { return &m_roi; }
    RecordingRoi m_roi;
};

// Emptied masked volumes change what the region menus list: they are marked for a rebuild.
TEST_F(OctreeDriverTest, ResettingMaskedVolumesMarksTheRegionMenusDirty) {
    auto fake = MakeFake(8, 3);
    // Declared before the driver, so it is destroyed after it; the driver holds a pointer to this
    // host.
    RoiHost host;
    OctreeDriver driver;
    driver.Init(FakeProject::Handle(fake), &m_transformation, nullptr, nullptr, &host, false);
    driver.ResetMaskedVolume();
    EXPECT_EQ(host.m_roi.m_menusDirty, 1);
}

TEST_F(OctreeDriverTest, AGrowingFixedLevelShrinksALockedRegion) {
    auto fake = MakeFake(8, 3);
    RoiHost host;
    ConfigManager::SetIntVariable("maxLevel", 2);  // level 1
    OctreeDriver driver;
    driver.Init(FakeProject::Handle(fake), &m_transformation, nullptr, nullptr, &host, false);
    driver.SetResolutionMode(1);
    // At level 2 a node is 0.25 wide, so the region is cut to one node's extent at the low corner:
    // from -0.5 to -0.25 on each axis.
    ConfigManager::SetIntVariable("maxLevel", 3);  // level 2: a quarter of each axis
    driver.Update();
    EXPECT_EQ(driver.GetFixedLevel(), 2);
    EXPECT_EQ(host.m_roi.m_selected, 0);
    EXPECT_EQ(host.m_roi.m_min, k_unitBox.min);
    EXPECT_EQ(host.m_roi.m_max, k_unitBox.min + glm::vec3(0.25f));
    // Unlocked: the manager limits the region itself.
    host.m_roi.m_locked = false;
    ConfigManager::SetIntVariable("maxLevel", 2);
    driver.Update();
    ConfigManager::SetIntVariable("maxLevel", 4);
    driver.Update();
    // The total covers all three changes of level: the growth while locked and the step back to
    // level 1 add nothing, and only the unlocked growth to level 3 does.
    EXPECT_EQ(host.m_roi.m_limited, 1);
    ASSERT_TRUE(fake->WaitIdle());
}

}  // namespace
