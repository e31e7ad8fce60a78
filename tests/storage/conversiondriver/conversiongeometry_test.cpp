#include <gtest/gtest.h>

#include "storage/conversiondriver/conversiongeometry.h"

// Inside Conversion, not with a using-directive or -declaration: that would reach the files
// compiled after this one in the same unit.
namespace Conversion {
namespace {

TEST(ConversionGeometry, BlockSizeLevelsAndPaddingFollowTheSourceSize) {
    struct Case {
        glm::ivec3 source;
        glm::ivec3 block;
        int levels;
        int blocks;
    };
    const Case cases[] = {
        {{1000, 1000, 100}, {500, 500, 52}, 1, 9},    // one halving, z rounded up to 4
        {{100, 100, 10}, {100, 100, 12}, 0, 1},        // one block, padded in z
        {{25, 25, 25}, {28, 28, 28}, 0, 1},            // odd sizes round up
        {{4096, 4096, 64}, {1024, 1024, 16}, 2, 73},   // 2^30 voxels: two halvings
        {{1, 1, 1}, {4, 4, 4}, 0, 1},
        // Thin sources: the limit holds after z is rounded up to 4, not before.
        {{8192, 8192, 1}, {4096, 4096, 4}, 1, 9},
        {{32768, 32768, 4}, {4096, 4096, 4}, 3, 585},
        {{4096, 4096, 1}, {4096, 4096, 4}, 0, 1},
    };
    for (const Case& c : cases) {
        const auto g = ComputeBlockGeometry(c.source);
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->m_blockSize, c.block) << c.source.x;
        EXPECT_EQ(g->m_levelCount, c.levels);
        EXPECT_EQ(g->m_blockCountPerFrame, c.blocks);
        EXPECT_EQ(g->m_paddedSize, c.block * (1 << c.levels));
    }
    // Halving rounds up, so 2^26 + 1 along x gives 2^(26 - L) + 1; y and z round up to 4, so
    // the line must come down to 2^22 voxels: five halvings.
    const auto over = ComputeBlockGeometry({(1 << 26) + 1, 1, 1});
    ASSERT_TRUE(over.has_value());
    EXPECT_EQ(over->m_levelCount, 5);
    EXPECT_EQ(over->m_blockSize.x, (1 << 21) + 4);
    // No block exceeds the limit once rounded.
    for (const glm::ivec3 source : {glm::ivec3(32768, 32768, 4), glm::ivec3(9000, 7, 3), glm::ivec3(100000, 1, 1)}) {
        const auto g = ComputeBlockGeometry(source);
        ASSERT_TRUE(g.has_value());
        EXPECT_LE(uint64_t(g->m_blockSize.x) * uint64_t(g->m_blockSize.y) * uint64_t(g->m_blockSize.z), k_maxBlockVoxels);
    }
    // A smaller block limit deepens the tree of a small source.
    const auto deep = ComputeBlockGeometry({37, 45, 23}, 2000);
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->m_levelCount, 2);
    EXPECT_EQ(deep->m_blockSize, glm::ivec3(12, 12, 8));

    EXPECT_FALSE(ComputeBlockGeometry({0, 10, 10}).has_value());
    EXPECT_FALSE(ComputeBlockGeometry({10, -1, 10}).has_value());
}

TEST(ConversionGeometry, ProgressAndMemoryFigures) {
    EXPECT_EQ(ProgressUnitsPerFrame(1), 2);     // the single leaf, then 100
    EXPECT_EQ(ProgressUnitsPerFrame(9), 17);    // 8 leaves + 8 for the root, plus one unit of slack
    // Truncating halving, 3 block sizes, times 8 after a halving.
    EXPECT_EQ(MinimalNeededRAM({100, 100, 10}, 2), 3u * 2 * 100 * 100 * 10);
    EXPECT_EQ(MinimalNeededRAM({1000, 1000, 100}, 2), 8u * 3 * 2 * 500 * 500 * 50);
    EXPECT_EQ(MinimalNeededRAM({0, 0, 0}, 2), 0u);
    EXPECT_EQ(Lz4Bound(255), 255u + 1 + 16);
    EXPECT_EQ(BlockBytes({10, 2, 3}, 2), 12u * 2 * 3 * 2);
}

TEST(ConversionGeometry, OverhangCountsVoxelsPastTheSource) {
    const glm::ivec3 block(100, 100, 12);
    EXPECT_FALSE(BlockOverhang({0, 0, 0}, block, {200, 200, 24}).has_value());
    EXPECT_EQ(BlockOverhang({0, 0, 0}, block, {100, 100, 10}).value(), glm::ivec3(0, 0, 2));
    // A leaf wholly past the source reaches further than its own width.
    EXPECT_EQ(BlockOverhang({200, 0, 0}, block, {150, 100, 12}).value(), glm::ivec3(150, 0, 0));
}

TEST(ConversionGeometry, LevelPassWaitsBeforeEachCoarserLevel) {
    const auto pass = PlanLevelPass(585);  // L = 3
    ASSERT_EQ(pass.size(), 73u);
    for (size_t i = 0; i < pass.size(); ++i) {
        EXPECT_EQ(pass[i].m_path, 72 - int(i));
        EXPECT_EQ(pass[i].m_barrierBefore, pass[i].m_path == 8 || pass[i].m_path == 0) << pass[i].m_path;
    }
    const auto one = PlanLevelPass(9);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_TRUE(one[0].m_barrierBefore);
    EXPECT_TRUE(PlanLevelPass(1).empty());
}

TEST(ConversionGeometry, LeafTableHoldsGridPositions) {
    LeafTable table;
    FillTable(8, table, 0, 0, glm::ivec3(0), 73, 4);
    ASSERT_EQ(table.size(), 64u);
    EXPECT_EQ(table.at(glm::ivec3(0, 0, 0)), 9);
    EXPECT_EQ(table.at(glm::ivec3(1, 0, 0)), 10);
    EXPECT_EQ(table.at(glm::ivec3(3, 2, 0)), 34);  // digit 1 = 3, digit 0 = 1
    EXPECT_EQ(table.at(glm::ivec3(3, 3, 3)), 72);
    LeafTable single;
    FillTable(8, single, 0, 0, glm::ivec3(0), 1, 1);
    EXPECT_EQ(single.at(glm::ivec3(0)), 0);
}

TEST(ConversionGeometry, StripsHalveUntilTheyFitAndNeverSplitALeafRow) {
    // A 1 KiB row (W * D * V): the whole layer of 64 rows is 64 KiB.
    const int W = 64, H = 64, D = 8;
    EXPECT_EQ(PlanStrips(W, H, D, 2, 1 << 20, 3).m_halvings, 0);
    EXPECT_EQ(PlanStrips(W, H, D, 2, 1 << 20, 3).m_stripHeight, 64);
    // 40 KiB: 64 rows do not fit, 32 do; strips are half the last height measured.
    const StripPlan two = PlanStrips(W, H, D, 2, 40 << 10, 3);
    EXPECT_EQ(two.m_halvings, 2);
    EXPECT_EQ(two.m_stripHeight, 16);
    EXPECT_EQ(two.m_layerBytes, 32u << 10);
    // No budget at all: as many strips as there are leaf rows (2^L), no more.
    const StripPlan tight = PlanStrips(W, H, D, 2, 0, 3);
    EXPECT_EQ(tight.m_halvings, 3);
    EXPECT_EQ(tight.m_stripHeight, 8);
    EXPECT_EQ(PlanStrips(W, H, D, 2, 0, 0).m_halvings, 0);
}

}  // namespace
}  // namespace Conversion
