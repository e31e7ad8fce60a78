// A mask painted into a 32^3 volume (blocks of 8^3, tree height 2) is saved, closed,
// reopened and down-sampled to the root, and every stored block equals a CPU model; the
// project layer's mask reader sees the same voxels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "volume/octreedriver/maskoctree.h"
#include "masktestsupport.h"
#include "projectfileio/index.h"
#include "projectfileio/maskoctreereader.h"
#include "projectfileio/project.h"
#include "projectfileio/projectimplstandard.h"
#include "support/testsupport.h"

namespace {

using ProjectIO::MaskFileState;

// The sizes depend on each other: 32 voxels are 4 blocks of 8, and halving twice leaves one 8^3
// block, the root. The loops below rely on k_side == k_block << k_height.
constexpr int k_side = 32;
constexpr int k_block = 8;
constexpr int k_height = 2;

// A cube of mask values on the grid of one level.
struct Volume {
    // side and v must change together, since At computes its index from side without a bounds
    // check.
    int side = k_side;
    std::vector<uint16_t> v = std::vector<uint16_t>(size_t(k_side) * k_side * k_side, 0);
    uint16_t& At(int x, int y, int z) { return v[size_t(x) + size_t(side) * (size_t(y) + size_t(side) * size_t(z))]; }
    uint16_t At(int x, int y, int z) const {
        return v[size_t(x) + size_t(side) * (size_t(y) + size_t(side) * size_t(z))];
    }
    // Each voxel of the coarser level keeps the largest value of its 2x2x2 cell.
    Volume Half() const {
        Volume h;
        h.side = side / 2;
        h.v.assign(size_t(h.side) * h.side * h.side, 0);
        for (int z = 0; z < h.side; ++z)
            for (int y = 0; y < h.side; ++y)
                for (int x = 0; x < h.side; ++x) {
                    uint16_t m = 0;
                    // The bits of i pick the corner of the cell: bit 0 steps x, bit 1 y, bit 2 z,
                    // so i = 5 reads (2x + 1, 2y, 2z + 1).
                    for (int i = 0; i < 8; ++i) m = std::max(m, At(2 * x + (i & 1), 2 * y + (i >> 1 & 1), 2 * z + (i >> 2)));
                    h.At(x, y, z) = m;
                }
        return h;
    }
    Raster Block(const glm::ivec3& origin) const {
        Raster r = Raster::ConstructEmpty(Raster::R16, glm::ivec3(k_block));
        for (int z = 0; z < k_block; ++z)
            for (int y = 0; y < k_block; ++y)
                for (int x = 0; x < k_block; ++x)
                    reinterpret_cast<uint16_t*>(r.GetScanLinePtr(y, z))[x] = At(origin.x + x, origin.y + y, origin.z + z);
        return r;
    }
};

// The ball and the box share no voxel and are not aligned to blocks, so some blocks are only
// partly filled. The box ends at z = 30, which leaves the cell z = 30..31 half full; its maximum
// must still give 5 at z = 15 one level up.
Volume Painted() {
    Volume v;
    for (int z = 0; z < k_side; ++z)
        for (int y = 0; y < k_side; ++y)
            for (int x = 0; x < k_side; ++x) {
                const int dx = x - 13, dy = y - 17, dz = z - 15;
                if (dx * dx + dy * dy + dz * dz <= 81) v.At(x, y, z) = 3;
                if (x >= 20 && x < 30 && y >= 2 && y < 12 && z >= 22 && z < 31) v.At(x, y, z) = 5;
            }
    return v;
}

// Taking the level's own nodes off the count up to and including it leaves the nodes above: 73 -
// 64 = 9 for level 2. Levels 0 to 3 thus start at 0, 1, 9 and 73.
int FirstNodeOfLevel(int level) { return int((ProjectIO::Index::BlockCountPerFrame(8, level) - 1) - ((1 << (3 * level)) - 1)); }

glm::ivec3 NodeOrigin(int level, int node) {
    return glm::ivec3(ProjectIO::GetBlockOffset(glm::ivec3(k_block), 8, level, node - FirstNodeOfLevel(level)));
}

TEST(MaskRoundTrip, PaintedMaskSurvivesSaveReopenAndDownSamplingToTheRoot) {
    QvTest::ScratchDir dir;
    ProjectIO::Project project;
    static_cast<ProjectIO::ProjectImplStandard&>(*project.GetImpl()).SetPaths(dir.Path(), "painted");
    const auto path = ProjectIO::MaskOctreePathFor(project.GetPathToQvgFile());
    EXPECT_EQ(path.filename(), "painted.qvk");
    const MaskOctreeLayout layout{glm::ivec3(k_block), 8, 1, k_height};
    const Volume fine = Painted();
    std::vector<Volume> levels{fine.Half().Half(), fine.Half(), fine};

    {
        // This scope ends the writer's life before the file is opened again below, so the second
        // part cannot lean on blocks still held in memory.
        MaskOctree masks(path, layout);
        EXPECT_EQ(masks.OpenMaskOctree(), MaskFileState::Missing);
        RasterMaskBlocks holder;
        int painted = 0;
        for (int node = FirstNodeOfLevel(2); node < FirstNodeOfLevel(3); ++node) {
            const Raster model = fine.Block(NodeOrigin(2, node));
            // Empty blocks are neither prepared nor saved, so they get no record; the check after
            // reopening allows for that.
            if (QvTest::IsZeroMask(model)) continue;
            ASSERT_TRUE(masks.PrepareMaskBlock(node, holder));
            holder.Find(node)->Place(model, glm::ivec3(0));
            masks.MarkMaskBlockUpdated(node);
            ++painted;
        }
        ASSERT_GT(painted, 4);
        ASSERT_EQ(masks.GetUpdatedMaskIDs().size(), size_t(painted));
        // The IDs move from the updated set to the down-sample list, and the blocks become
        // available to GetNextMaskBlockToSave.
        masks.SaveUpdatedMaskBlocks(holder);
        EXPECT_TRUE(masks.GetUpdatedMaskIDs().empty());
        EXPECT_EQ(masks.GetBlockIDsForDownSample().size(), size_t(painted));
        // One save at a time unless forced.
        int node = masks.GetNextMaskBlockToSave(false);
        ASSERT_GE(node, 0);
        EXPECT_EQ(masks.GetNextMaskBlockToSave(false), -1);
        int saved = 0;
        while (node >= 0) {
            ASSERT_TRUE(masks.SaveMaskBlock(0, node, holder.Fetch(node)));
            // Clearing the flag lets the next call hand out a block; otherwise it would return -1
            // and the loop would stop after one save.
            masks.SetIsSavingMaskBlock(false);
            ++saved;
            node = masks.GetNextMaskBlockToSave(false);
        }
        EXPECT_EQ(saved, painted);
        // The painted leaves are the starting points, and their parents are built up to the root.
        // Afterwards nodes 1 to 72 must have left the holder while node 0 stays.
        masks.DownSampleMaskBlocks(masks.GetBlockIDsForDownSample(), false, holder);
        masks.ClearBlockIDsForDownSample();
        EXPECT_TRUE(masks.GetBlockIDsForDownSample().empty());
        for (int n = FirstNodeOfLevel(1); n < FirstNodeOfLevel(3); ++n) EXPECT_FALSE(holder.HoldsBlock(n)) << n;
        EXPECT_TRUE(holder.HoldsBlock(0));
    }

    MaskOctree reopened(path, layout);
    ASSERT_EQ(reopened.OpenMaskOctree(), MaskFileState::Complete);
    int stored = 0;
    for (int level = 0; level <= k_height; ++level)
        for (int node = FirstNodeOfLevel(level); node < FirstNodeOfLevel(level + 1); ++node) {
            SCOPED_TRACE(testing::Message() << "level " << level << " node " << node);
            const Raster model = levels[size_t(level)].Block(NodeOrigin(level, node));
            // A missing record is accepted only where the model is all zero, so a lost painted
            // block fails here.
            if (!reopened.HasRecord(0, node)) {
                EXPECT_TRUE(QvTest::IsZeroMask(model));
                continue;
            }
            EXPECT_TRUE(QvTest::SameMask(reopened.GetMaskBlockFromFile(0, node), model));
            ++stored;
        }
    EXPECT_TRUE(reopened.HasRecord(0, 0));
    EXPECT_GT(stored, 8);

    // The project layer's reader assembles the same volume at every level.
    ProjectIO::MaskOctreeReader reader;
    reader.Init(project, ProjectIO::UINT16, ProjectIO::SingleChannel, glm::ivec3(k_block), 1, k_height);
    EXPECT_EQ(reader.GetFileState(), MaskFileState::Complete);
    for (int level = 0; level <= k_height; ++level) {
        const int side = k_block << level;
        const Raster box = reader.GetCustomBlock(0, level, glm::vec3(0.0f), glm::vec3(float(side)));
        ASSERT_TRUE(box.Valid());
        // Mismatches are counted and checked once per level, since one expectation per voxel could
        // print up to 32768 failures.
        int wrong = 0;
        for (int z = 0; z < side; ++z)
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    wrong += reinterpret_cast<const uint16_t*>(box.GetScanLinePtr(y, z))[x] !=
                             levels[size_t(level)].At(x, y, z);
        EXPECT_EQ(wrong, 0) << "level " << level;
    }
    // A box that straddles blocks.
    const Raster inner = reader.GetCustomBlock(0, 2, glm::vec3(5, 6, 7), glm::vec3(17, 11, 20));
    // x runs over 5..21, y over 6..16 and z over 7..26, so the box crosses block borders on each
    // axis and starts on none.
    ASSERT_TRUE(inner.Valid());
    int wrong = 0;
    for (int z = 0; z < 20; ++z)
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 17; ++x)
                wrong += reinterpret_cast<const uint16_t*>(inner.GetScanLinePtr(y, z))[x] != fine.At(5 + x, 6 + y, 7 + z);
    EXPECT_EQ(wrong, 0);
}

// With 4 children per node only x and y are halved. Child 3 fills the upper half of both, so its
// voxel (2, 1) falls in cell (1, 0) and lands at (2 + 1, 2 + 0) = (3, 2), with z unchanged.
TEST(MaskRoundTrip, QuadtreeChildrenKeepTheirDepth) {
    Raster parent = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 4, 2));
    Raster child = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 4, 2));
    reinterpret_cast<uint16_t*>(child.GetScanLinePtr(1, 1))[2] = 9;  // cell (1, 0) of depth 1
    reinterpret_cast<uint16_t*>(child.GetScanLinePtr(0, 0))[0] = 4;  // cell (0, 0) of depth 0
    ASSERT_TRUE(DownSampleMaskOctant(parent, child, 3, 4));
    EXPECT_EQ(reinterpret_cast<uint16_t*>(parent.GetScanLinePtr(2, 1))[3], 9);
    EXPECT_EQ(reinterpret_cast<uint16_t*>(parent.GetScanLinePtr(2, 0))[2], 4);
    // The 9 written at depth 1 must not leak into the same cell at depth 0.
    EXPECT_EQ(reinterpret_cast<uint16_t*>(parent.GetScanLinePtr(2, 0))[3], 0);
    Raster bits = Raster::ConstructEmpty(Raster::R16, glm::ivec3(4, 4, 2));
    // This voxel shares cell (0, 0) with the 4 set above, so the bit union gives 4 | 2 = 6 where
    // the maximum would give 4.
    reinterpret_cast<uint16_t*>(child.GetScanLinePtr(1, 0))[1] = 2;
    ASSERT_TRUE(DownSampleMaskOctant(bits, child, 0, 4, MaskSampleMode::BitUnion));
    EXPECT_EQ(reinterpret_cast<uint16_t*>(bits.GetScanLinePtr(0, 0))[0], 6);
    EXPECT_FALSE(DownSampleMaskOctant(parent, Raster::ConstructEmpty(Raster::R16, glm::ivec3(2, 2, 2)), 0, 8));
}

}  // namespace
