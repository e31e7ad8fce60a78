/*
 * Checks the block index of a multi-resolution volume: how its tables grow, how lookups outside
 * them are answered, how block codes, paths and positions convert into each other, and how a heap
 * orders entries by keys kept outside it. Paths number the blocks of a frame level by level from
 * the root, and the table sizes follow from that count. The cases with bad input expect a report
 * and unchanged tables.
 */
#include "projectfileio/index.h"

#include <gtest/gtest.h>

#include "projectfileio/minheap.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using ProjectIO::Index;

TEST(IndexTest, ResizeSizesTablesToPowersOfTwoAndNeverShrinks) {
    struct Case {
        int frames, height;
        int perFrame, size;
    };
    // Blocks per frame add up over the levels: height 2 gives 1 + 8 + 64 = 73. Two frames need 146
    // entries, rounded up to 256; three frames of height 1 need 27, rounded up to 32.
    const Case cases[] = {{1, 0, 1, 1}, {1, 1, 9, 16}, {1, 2, 73, 128}, {2, 2, 73, 256}, {3, 1, 9, 32}};
    for (const Case& c : cases) {
        Index index;
        ASSERT_TRUE(index.Resize(8, c.frames, c.height));
        EXPECT_EQ(index.blockCountPerFrame, c.perFrame) << c.frames << " frames, height " << c.height;
        EXPECT_EQ(index.size, c.size) << c.frames << " frames, height " << c.height;
        EXPECT_EQ(index.offsets.size(), size_t(c.size));
        EXPECT_EQ(index.useStamps.size(), size_t(c.size));
        EXPECT_EQ(index.rasters.size(), size_t(c.size));
    }

    Index index;
    index.Resize(8, 1, 2);
    index.offsets[5] = 777;
    index.useStamps[5] = 3;
    index.Resize(8, 2, 2);  // 128 -> 256
    EXPECT_EQ(index.size, 256);
    EXPECT_EQ(index.offsets[5], 777u);
    EXPECT_EQ(index.useStamps[5], 3);
    // Entry 200 lies past the old 128, so it shows what growth fills in: offset zero and the
    // not-cached stamp.
    EXPECT_EQ(index.offsets[200], 0u);
    EXPECT_EQ(index.useStamps[200], ProjectIO::k_stampNotCached);

    index.Resize(8, 1, 1);  // smaller: keeps the tables, takes the new per-frame count
    EXPECT_EQ(index.size, 256);
    EXPECT_EQ(index.blockCountPerFrame, 9);
}

TEST(IndexTest, OversizedRequestsAndOutOfRangeLookupsStayInsideTheTables) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::LogRecorder log;
    Index index;
    index.Resize(8, 1, 1);
    // Ten levels hold 153,391,689 blocks; times 2^20 frames that is far beyond a 32-bit int. The
    // refusal must leave the existing 16 entries in place.
    EXPECT_FALSE(index.Resize(8, 1 << 20, 9));
    EXPECT_EQ(index.size, 16);
    EXPECT_TRUE(log.Contains("Something went wrong, index is too big."));

    // At nine blocks a frame, frame 2 would begin at entry 18 of 16.
    EXPECT_EQ(index.GetEntry(2, 0), -1);
    EXPECT_TRUE(log.Contains("Out of index."));
    EXPECT_EQ(index.GetOffset(5, 3), 0u);
    // The accessor returns a reference even for a bad position, so this write has to land outside
    // the tables; the loop below looks for a stamp it changed.
    index.GetUseStamp(9, 9) = 1;  // a scratch value, not an entry
    index.GetRaster(-1, 0) = Raster::ConstructEmpty(Raster::R8, glm::ivec3(1));
    for (int64_t stamp : index.useStamps) EXPECT_EQ(stamp, ProjectIO::k_stampNotCached);

    log.Clear();
    EXPECT_EQ(index.GetOffset(0, 4), 0u);
    EXPECT_TRUE(log.Contains("tried to get offset of block at path 4, but it was zero."));
}

TEST(IndexTest, BlockAddressing) {
    const glm::ivec3 b(64, 64, 32);
    // A code has one base-8 digit per level, coarsest first, with bits x, y, z from the lowest. 25
    // is 31 in octal: 3 gives x and y a weight of 2, 1 adds one to x, so the block is (3, 2, 0).
    EXPECT_EQ(ProjectIO::GetBlockOffset(b, 8, 2, 25), glm::vec3(192, 128, 0));
    EXPECT_EQ(ProjectIO::GetBlockOffset(b, 8, 1, 7), glm::vec3(64, 64, 32));
    EXPECT_EQ(ProjectIO::GetBlockOffset(b, 8, 0, 7), glm::vec3(0));
    EXPECT_EQ(ProjectIO::GetBlockOffset(b, 4, 1, 7), glm::vec3(64, 64, 0));  // quadtrees never move in z

    const auto level1 = ProjectIO::GetBlockAddressByPoint(glm::vec3(64, 0, 0), glm::ivec3(64), 8, 1);
    EXPECT_EQ(level1.code, 1);
    EXPECT_EQ(level1.path, 2);
    const auto level2 = ProjectIO::GetBlockAddressByPoint(glm::vec3(3 * 64, 2 * 64, 0), glm::ivec3(64), 8, 2);
    EXPECT_EQ(level2.code, 25);
    // The path adds the blocks of the coarser levels to the code: 1 + 8 + 25 = 34.
    EXPECT_EQ(level2.path, 34);
    const auto quad = ProjectIO::GetBlockAddressByPoint(glm::vec3(64, 64, 500), glm::ivec3(64), 4, 1);
    EXPECT_EQ(quad.code, 3);
    EXPECT_EQ(quad.path, 4);
    // Every block's own corner maps back to it.
    for (int code = 0; code < 64; ++code) {
        const glm::vec3 corner = ProjectIO::GetBlockOffset(b, 8, 2, code);
        EXPECT_EQ(ProjectIO::GetBlockAddressByPoint(corner, b, 8, 2).code, code);
    }

    std::map<int, glm::ivec4> table;
    ProjectIO::FillTable(8, table, 0, 0, glm::ivec3(0), 9);
    ASSERT_EQ(table.size(), 9u);
    EXPECT_EQ(table[0], glm::ivec4(0, 0, 0, 0));
    // Path 3 is code 2 on level 1, which sets the y bit; the fourth component is the level.
    EXPECT_EQ(table[3], glm::ivec4(0, 1, 0, 1));
    EXPECT_EQ(table[8], glm::ivec4(1, 1, 1, 1));
}

TEST(MinHeapTest, OrdersByOutsideKeysAndRefusesUnknownEntries) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    std::vector<int64_t> keys = {50, 10, 40, 30, 20};
    ProjectIO::MinHeap heap;
    // The heap reads the keys through this pointer, so a key changed in place can break its order
    // until Rebuild runs.
    heap.values = &keys;
    for (uint64_t entry : {0, 1, 2, 3, 4}) heap.Push(entry);
    QvTest::LogRecorder log;
    // There are five keys, so entry 5 has none to be ordered by and is refused.
    heap.Push(5);
    EXPECT_TRUE(log.Contains("Invalid position"));
    EXPECT_EQ(heap.Size(), 5u);

    keys[1] = 60;  // renewed: the owner rebuilds
    heap.Rebuild();
    std::vector<uint64_t> order;
    uint64_t top = 0;
    while (heap.Top(top)) {
        order.push_back(top);
        heap.Pop();
    }
    EXPECT_EQ(order, (std::vector<uint64_t>{4, 3, 2, 0, 1}));
}

}  // namespace
