// The mask octree file as the octree driver writes it: layout, appends that survive being
// cut off, damaged files, a full disk, and a save task racing the frame thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "volume/octreedriver/maskoctree.h"
#include "volume/octreedriver/maskvalues.h"
#include "masktestsupport.h"
#include "projectfileio/record.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using ProjectIO::MaskFileState;
using QvTest::MaskBlock;
using QvTest::SameMask;

// Copies the bytes instead of casting the pointer, because fields may sit at offsets not aligned
// for T. Nothing checks the range: offset + sizeof(T) must lie within bytes. Values are taken in
// the machine's own byte order.
template <typename T>
T Get(const std::string& bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}
// Overwrites in place and never grows the string, so the field must already exist.
template <typename T>
void Put(std::string& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}

MaskOctreeLayout Layout(glm::ivec3 padded, int frames, int height) { return MaskOctreeLayout{padded, 8, frames, height}; }

// The file ends with a 12-byte trailer: the 8-byte offset of the index table, then the four
// characters INDX.
uint64_t TableOffset(const std::string& bytes) { return Get<uint64_t>(bytes, bytes.size() - 12); }
// The table opens with 12 bytes of its own, with the nodes per frame at +4, followed by one 8-byte
// file offset per entry. An offset of 0 means that the node has no record.
uint64_t IndexEntry(const std::string& bytes, size_t entry) { return Get<uint64_t>(bytes, TableOffset(bytes) + 12 + 8 * entry); }

TEST(MaskOctreeFile, FirstSaveWritesHeaderRecordAndIndexAndLaterSavesStayInPlace) {
    QvTest::ScratchDir dir;
    const auto path = dir / "p.qvk";
    const glm::ivec3 padded(64, 64, 64);
    MaskOctree masks(path, Layout(padded, 1, 1));
    // Opening a file that does not exist is no error and does not create it; the first save does.
    EXPECT_EQ(masks.OpenMaskOctree(), MaskFileState::Missing);
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_TRUE(masks.SaveMaskBlock(0, 3, MaskBlock(padded, 2)));
    std::string bytes = QvTest::ReadFileBytes(path);
    // The payload is 64 * 64 * 64 voxels of 2 bytes, 524288 in all. The 24 bytes around it are a
    // 20-byte record header and a 4-byte end marker. The table is 12 bytes, 16 entries and the
    // trailer, 152 bytes.
    const size_t record = 24 + 524288, table = 12 + 16 * 8 + 12;
    ASSERT_EQ(bytes.size(), 36 + record + table);
    EXPECT_EQ(Get<uint32_t>(bytes, 0), 0x5EDA8A6Du);
    EXPECT_EQ(Get<uint32_t>(bytes, 4), 2u);
    const int32_t mainHeader[7] = {64, 64, 64, 1, 1, 1, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(Get<int32_t>(bytes, 8 + 4 * size_t(i)), mainHeader[i]) << i;
    // The two file headers take 8 + 28 = 36 bytes, so the first record starts here. After its
    // marker come the payload size, the frame and the node.
    EXPECT_EQ(Get<uint32_t>(bytes, 36), 0x75677666u);
    EXPECT_EQ(Get<int32_t>(bytes, 40), 524288);
    EXPECT_EQ(Get<int32_t>(bytes, 44), 0);
    EXPECT_EQ(Get<int32_t>(bytes, 48), 3);
    EXPECT_EQ(Get<int32_t>(bytes, 52), 2);
    EXPECT_EQ(Get<uint32_t>(bytes, 56 + 524288), 0x46687869u);
    EXPECT_EQ(bytes.compare(56, 524288, std::string(reinterpret_cast<const char*>(MaskBlock(padded, 2).GetBuffer().get()), 524288)), 0);
    EXPECT_EQ(TableOffset(bytes), 36 + record);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "INDX");
    EXPECT_EQ(IndexEntry(bytes, 3), 36u);
    // The index entry names the start of the record, 36, while this call gives the start of the
    // payload, 20 bytes further on.
    EXPECT_EQ(masks.GetOctreeBlockOffsetByID(0, 3), 56);

    ASSERT_TRUE(masks.SaveMaskBlock(0, 3, MaskBlock(padded, 5)));
    // Saving a node that already has a record rewrites its payload where it stands, so the file
    // does not grow.
    EXPECT_EQ(std::filesystem::file_size(path), bytes.size());
    MaskOctree reopened(path, Layout(padded, 1, 1));
    EXPECT_EQ(reopened.OpenMaskOctree(), MaskFileState::Complete);
    EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, 3), MaskBlock(padded, 5)));
    // A node that was never saved gives an invalid raster, not a block of zeros.
    EXPECT_FALSE(reopened.GetMaskBlockFromFile(0, 4).Valid());
    // Without an explicit open the file is read on first use: its blocks are not absent.
    MaskOctree lazy(path, Layout(padded, 1, 1));
    RasterMaskBlocks holder;
    EXPECT_TRUE(lazy.PrepareMaskBlock(3, holder));
    EXPECT_TRUE(SameMask(holder.Fetch(3), MaskBlock(padded, 5)));
}

TEST(MaskOctreeFile, EntriesFollowFrameAndNodeAndDemoModeWritesNothing) {
    QvTest::ScratchDir dir;
    const auto path = dir / "p.qvk";
    MaskOctree masks(path, Layout({4, 4, 4}, 4, 2));
    masks.SetFrame(3);
    // Without a frame argument the call uses the one given to SetFrame. The record it adds holds a
    // block of zeros, as the read below confirms.
    ASSERT_TRUE(masks.AppendMaskBlock(9));
    const std::string bytes = QvTest::ReadFileBytes(path);
    EXPECT_EQ(Get<int32_t>(bytes, TableOffset(bytes) + 4), 73);  // nodes per frame
    // A tree of height 2 has 1 + 8 + 64 = 73 nodes a frame, and the entry is frame * 73 + node: 3
    // * 73 + 9 = 228. No other entry may be set.
    for (size_t entry = 0; entry < 512; ++entry) EXPECT_EQ(IndexEntry(bytes, entry) != 0, entry == 228) << entry;
    EXPECT_TRUE(QvTest::IsZeroMask(masks.GetMaskBlockFromFile(9)));

    masks.SetDemoMode(true);
    // In demo mode both calls report success, so callers carry on as usual, but the file stays
    // byte for byte the same.
    EXPECT_TRUE(masks.AppendMaskBlock(10));
    EXPECT_TRUE(masks.SaveMaskBlock(3, 9, MaskBlock({4, 4, 4}, 1)));
    EXPECT_EQ(QvTest::ReadFileBytes(path), bytes);
}

// A file with blocks 0 and 1 of a height-1 tree whose records are longer than its index.
struct GoodFile {
    std::string bytes;
    glm::ivec3 padded{8, 8, 4};
    // The node number serves as the entry only because the blocks are in frame 0.
    uint64_t Record(int node) const { return IndexEntry(bytes, size_t(node)); }
};

GoodFile MakeGoodFile(const std::filesystem::path& path) {
    GoodFile good;
    {
        // The inner scope ends the writer's life before the file is read back.
        MaskOctree masks(path, Layout(good.padded, 1, 1));
        masks.SaveMaskBlock(0, 0, MaskBlock(good.padded, 1));
        masks.SaveMaskBlock(0, 1, MaskBlock(good.padded, 2));
    }
    good.bytes = QvTest::ReadFileBytes(path);
    return good;
}

TEST(MaskOctreeFile, DamagedFilesAreRefusedOrTheirBlocksReportedUnreadable) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::ScratchDir dir;
    const auto path = dir / "p.qvk";
    const GoodFile good = MakeGoodFile(path);
    // The cases below capture these offsets by value and edit a copy of the intact file, so every
    // case starts from the same bytes.
    const size_t table = size_t(TableOffset(good.bytes));
    const size_t record1 = size_t(good.Record(1));
    const size_t payload = 8 * 8 * 4 * 2;
    struct Case {
        const char* name;
        // Damage falls into three groups. A header or tree that does not fit the layout makes the
        // file Refused. An index that cannot be used makes it Broken, and then neither block is
        // readable although the records are still there. Damage inside one record leaves the file
        // Complete and costs only that block.
        std::function<void(std::string&)> damage;
        MaskFileState state;
        bool block0, block1;
    };
    const Case cases[] = {
        {"intact", [](std::string&) {}, MaskFileState::Complete, true, true},
        {"project magic", [](std::string& b) { Put<uint32_t>(b, 0, 0x73697671); }, MaskFileState::Refused, false, false},
        {"headers cut short", [](std::string& b) { b.resize(20); }, MaskFileState::Refused, false, false},
        {"newer version", [](std::string& b) { Put<uint32_t>(b, 4, 3); }, MaskFileState::Refused, false, false},
        {"other block size", [](std::string& b) { Put<int32_t>(b, 8, 16); }, MaskFileState::Refused, false, false},
        {"no trailer", [](std::string& b) { b.resize(b.size() - 1); }, MaskFileState::Broken, false, false},
        {"trailer points outside", [](std::string& b) { Put<uint64_t>(b, b.size() - 12, uint64_t(1) << 40); },
         MaskFileState::Broken, false, false},
        {"table counts disagree", [=](std::string& b) { Put<int32_t>(b, table + 8, 5); }, MaskFileState::Broken, false, false},
        {"index points into itself", [=](std::string& b) { Put<uint64_t>(b, table + 12 + 8, table + 4); },
         MaskFileState::Broken, false, false},
        {"other tree height", [=](std::string& b) { Put<int32_t>(b, table + 4, 73); }, MaskFileState::Refused, false, false},
        {"bad start marker", [=](std::string& b) { Put<uint32_t>(b, record1, 0); }, MaskFileState::Complete, true, false},
        {"bad end marker", [=](std::string& b) { Put<uint32_t>(b, record1 + 20 + payload, 7); }, MaskFileState::Complete,
         true, false},
        {"size beyond 2^30", [=](std::string& b) { Put<int32_t>(b, record1 + 4, (1 << 30) + 1); },
         MaskFileState::Complete, true, false},
        {"size of another block", [=](std::string& b) { Put<int32_t>(b, record1 + 4, int32_t(payload - 8)); },
         MaskFileState::Complete, true, false},
        {"record of another node", [=](std::string& b) { Put<int32_t>(b, record1 + 12, 5); }, MaskFileState::Complete,
         true, false},
        {"index names bytes inside a record", [=](std::string& b) { Put<uint64_t>(b, table + 12 + 16, 36 + 8); },
         MaskFileState::Complete, true, true},
        {"cut inside the index's trailer", [](std::string& b) { b.resize(b.size() - 6); }, MaskFileState::Broken, false, false},
        {"record of another frame", [=](std::string& b) { Put<int32_t>(b, record1 + 8, 1); }, MaskFileState::Complete,
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good.bytes;
        c.damage(bytes);
        QvTest::WriteFileBytes(path, bytes);
        // Made anew for each case, so a message from an earlier case cannot satisfy the check
        // below.
        QvTest::LogRecorder log;
        MaskOctree masks(path, Layout(good.padded, 1, 1));
        EXPECT_EQ(masks.OpenMaskOctree(), c.state);
        EXPECT_EQ(masks.GetMaskBlockFromFile(0, 0).Valid(), c.block0);
        EXPECT_EQ(masks.GetMaskBlockFromFile(0, 1).Valid(), c.block1);
        if (c.state == MaskFileState::Broken) {
            EXPECT_TRUE(log.Contains("Qvk file is broken."));
        }
        // Refused files are never written; others take new blocks and become whole again.
        const bool saved = masks.SaveMaskBlock(0, 2, MaskBlock(good.padded, 3));
        // Node 2 has no usable record in any case, so this save must append. That includes the
        // case whose entry for node 2 points to byte 44, inside the first record: the bad entry
        // must not be taken as a place to write.
        EXPECT_EQ(saved, c.state != MaskFileState::Refused);
        if (!saved) {
            // A refused file may belong to something else or to another layout, so not a byte of
            // it may change.
            EXPECT_EQ(QvTest::ReadFileBytes(path), bytes);
            continue;
        }
        MaskOctree reopened(path, Layout(good.padded, 1, 1));
        EXPECT_EQ(reopened.OpenMaskOctree(), MaskFileState::Complete);
        EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, 2), MaskBlock(good.padded, 3)));
        // The new index lists what could be read before. After a Broken file the old blocks stay
        // lost, while after a Complete one block 0 is still there.
        EXPECT_EQ(reopened.GetMaskBlockFromFile(0, 0).Valid(), c.block0);
        if (c.block0) {
            EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, 0), MaskBlock(good.padded, 1)));
        }
        // A record that was damaged in place is whole again after its next save.
        if (c.state == MaskFileState::Complete && !c.block1) {
            // Saving in place also renews the record's header and markers; otherwise a block with
            // a bad marker would stay unreadable.
            EXPECT_TRUE(reopened.SaveMaskBlock(0, 1, MaskBlock(good.padded, 4)));
            EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, 1), MaskBlock(good.padded, 4)));
        }
    }
}

// Padded sizes whose records are longer and shorter than the index table.
class MaskAppendCut : public ::testing::TestWithParam<glm::ivec3> {};

TEST_P(MaskAppendCut, EveryCutOfAnAppendLeavesTheLastIndexReadable) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::ScratchDir dir;
    const auto path = dir / "p.qvk";
    const glm::ivec3 padded = GetParam();
    const MaskOctreeLayout layout = Layout(padded, 2, 1);
    {
        MaskOctree masks(path, layout);
        ASSERT_TRUE(masks.SaveMaskBlock(0, 0, MaskBlock(padded, 1)));
        ASSERT_TRUE(masks.SaveMaskBlock(0, 3, MaskBlock(padded, 2)));
        ASSERT_TRUE(masks.SaveMaskBlock(1, 2, MaskBlock(padded, 3)));
    }
    // The starting point for the cuts: recorded writes are replayed on these bytes up to the
    // chosen one.
    const std::string before = QvTest::ReadFileBytes(path);
    auto log = std::make_shared<QvTest::DiskLog>();
    size_t appendWrites = 0;
    {
        MaskOctree masks(path, layout, QvTest::RecordingOpener(log));
        ASSERT_EQ(masks.OpenMaskOctree(), MaskFileState::Complete);
        ASSERT_TRUE(masks.AppendMaskBlock(0, 5));
        // Separates the writes of the append from those of the save that follows. The count
        // matters below, because the two give different guarantees when cut off.
        appendWrites = log->writes.size();
        ASSERT_TRUE(masks.SaveMaskBlock(0, 5, MaskBlock(padded, 4)));
    }
    ASSERT_GE(appendWrites, 2u);
    const auto cutPath = dir / "cut.qvk";
    int cuts = 0;
    // Length 0 means the write never began and the full length means it was finished, so the
    // states between two writes are covered as well.
    for (size_t step = 0; step < log->writes.size(); ++step)
        for (size_t length = 0; length <= log->writes[step].bytes.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "write " << step << " cut after " << length << " bytes");
            QvTest::WriteFileBytes(cutPath, QvTest::ApplyWrites(before, log->writes, step, length));
            MaskOctree masks(cutPath, layout);
            const MaskFileState state = masks.OpenMaskOctree();
            // Recovered is the state of a file whose last good index is no longer the one at its
            // end. Broken is not accepted for any cut, since the three old blocks must stay
            // readable throughout.
            ASSERT_TRUE(state == MaskFileState::Complete || state == MaskFileState::Recovered);
            ASSERT_TRUE(SameMask(masks.GetMaskBlockFromFile(0, 0), MaskBlock(padded, 1)));
            ASSERT_TRUE(SameMask(masks.GetMaskBlockFromFile(0, 3), MaskBlock(padded, 2)));
            ASSERT_TRUE(SameMask(masks.GetMaskBlockFromFile(1, 2), MaskBlock(padded, 3)));
            // The new block is absent, or unreadable until saved, or zero, or complete. (A
            // save cut off in the middle of its payload leaves a mixed block: saves write in place.)
            const Raster added = masks.GetMaskBlockFromFile(0, 5);
            // Only cuts within the append are held to this. Once the save has begun, its payload
            // replaces the zeros in place and may be half old, half new.
            if (added.Valid() && step < appendWrites) {
                ASSERT_TRUE(QvTest::IsZeroMask(added) || SameMask(added, MaskBlock(padded, 4)));
            }
            // Whatever the cut, the next save makes the file whole.
            ASSERT_TRUE(masks.SaveMaskBlock(0, 6, MaskBlock(padded, 5)));
            MaskOctree after(cutPath, layout);
            ASSERT_EQ(after.OpenMaskOctree(), MaskFileState::Complete);
            ASSERT_TRUE(SameMask(after.GetMaskBlockFromFile(0, 6), MaskBlock(padded, 5)));
            ASSERT_TRUE(SameMask(after.GetMaskBlockFromFile(0, 3), MaskBlock(padded, 2)));
            ++cuts;
        }
    // Guards against a recorder that logged next to nothing, with which the loops would pass
    // without testing much.
    EXPECT_GT(cuts, 100);
}

// The smaller size gives records of 128 + 24 = 152 bytes, less than an index of at least 18
// entries for two frames of nine nodes. The larger gives 512 + 24 = 536 bytes. The place of the
// new index depends on which of the two is longer.
INSTANTIATE_TEST_SUITE_P(RecordSizes, MaskAppendCut, ::testing::Values(glm::ivec3(4, 4, 4), glm::ivec3(8, 8, 4)));

TEST(MaskOctreeFile, FullDiskDuringAnAppendKeepsTheFileAndTheIndex) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::ScratchDir dir;
    const auto path = dir / "p.qvk";
    const GoodFile good = MakeGoodFile(path);
    // The new index goes past the end of the file and past where the new record will end.
    const uint64_t recordSize = 24 + 8 * 8 * 4 * 2, tableSize = 12 + 16 * 8 + 12;
    // The new record takes the place of the old index, so the new index must be on disk before the
    // record is written. With two blocks in the file the old table is at 1108 and the file ends at
    // 1260; the record would end at 1108 + 536 = 1644, and the new table starts there.
    const uint64_t newTable = std::max<uint64_t>(good.bytes.size(), TableOffset(good.bytes) + recordSize);
    // The limits stop the index before it starts, after its first byte, partway through and one
    // byte short of its end. In each case the old index has not been touched yet.
    for (uint64_t limit : {uint64_t(good.bytes.size()), newTable, newTable + 1, newTable + 100, newTable + tableSize - 1}) {
        SCOPED_TRACE(limit);
        QvTest::WriteFileBytes(path, good.bytes);
        auto log = std::make_shared<QvTest::DiskLog>();
        log->limit = limit;
        QvTest::LogRecorder messages;
        MaskOctree masks(path, Layout(good.padded, 1, 1), QvTest::RecordingOpener(log));
        ASSERT_EQ(masks.OpenMaskOctree(), MaskFileState::Complete);
        EXPECT_FALSE(masks.SaveMaskBlock(0, 4, MaskBlock(good.padded, 7)));
        EXPECT_TRUE(messages.Contains("Failed to append to mask file"));
        // The index in memory must not run ahead of the file, or a later save would take the block
        // for one that can be rewritten in place.
        EXPECT_FALSE(masks.HasRecord(0, 4));
        EXPECT_EQ(QvTest::ReadFileBytes(path), good.bytes);  // what was written of the new index is gone
        {
            MaskOctree other(path, Layout(good.padded, 1, 1));
            EXPECT_EQ(other.OpenMaskOctree(), MaskFileState::Complete);
            EXPECT_TRUE(SameMask(other.GetMaskBlockFromFile(0, 1), MaskBlock(good.padded, 2)));
        }
        // Room again: the same object goes on.
        log->limit = UINT64_MAX;
        EXPECT_TRUE(masks.SaveMaskBlock(0, 4, MaskBlock(good.padded, 7)));
        MaskOctree reopened(path, Layout(good.padded, 1, 1));
        EXPECT_EQ(reopened.OpenMaskOctree(), MaskFileState::Complete);
        EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, 4), MaskBlock(good.padded, 7)));
        EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, 0), MaskBlock(good.padded, 1)));
    }
}

// The save task writes blocks while the frame thread reads, appends and schedules: every
// block read is one that was written whole, and the node sets stay consistent.
TEST(MaskOctreeFile, SaveTaskAndFrameThreadNeverShareAHalfWrittenBlock) {
    QvTest::ScratchDir dir;
    const glm::ivec3 padded(16, 16, 8);
    MaskOctree masks(dir / "p.qvk", Layout(padded, 1, 2));
    // With 60 rounds over four nodes, each node is rewritten in place many times while the other
    // thread reads it.
    constexpr int k_rounds = 60;
    std::atomic<bool> done{false}, reading{false};
    std::thread saver([&] {
        // Starts once the frame thread is in its loop, so that the two overlap.
        while (!reading) std::this_thread::yield();
        for (int round = 0; round < k_rounds; ++round) {
            // Returns a node scheduled by the frame thread, or a negative number if none is
            // waiting. The saving flag is cleared only after a node was handed out, which keeps
            // the two calls paired.
            const int node = masks.GetNextMaskBlockToSave(true);
            masks.SaveMaskBlock(0, 1 + round % 4, MaskBlock(padded, round + 1));
            if (node >= 0) masks.SetIsSavingMaskBlock(false);
        }
        done = true;
    });
    RasterMaskBlocks holder;
    int reads = 0, node = 10;
    // Goes on until at least one block has been read, even if the saver finishes first.
    while (!done || reads == 0) {
        reading = true;
        for (int n = 1; n <= 4; ++n) {
            const Raster block = masks.GetMaskBlockFromFile(0, n);
            // Nodes 1 to 4 have no record until the saver's first round reaches them.
            if (!block.Valid()) continue;
            const uint16_t first = reinterpret_cast<const uint16_t*>(block.GetBuffer().get())[0];
            // Recovers the round's seed from the first voxel: values from 3001 to 4000 give 3. The
            // whole block is then compared with that one seed, so a mix of two rounds fails.
            const int seed = (first - 1) / 1000;
            ASSERT_TRUE(SameMask(block, MaskBlock(padded, seed))) << "node " << n;
            ++reads;
        }
        // The appends use nodes 10 to 72, the last of a tree of height 2, and so stay clear of the
        // nodes the saver writes. They still move the index while it works.
        if (node < 73) {
            ASSERT_TRUE(masks.AppendMaskBlock(0, node));
            // The block has to be in the holder before its node is marked, as
            // SaveUpdatedMaskBlocks is given that holder to work from.
            holder.Hold(node, MaskBlock(padded, 0));
            masks.MarkMaskBlockUpdated(node++);
            masks.SaveUpdatedMaskBlocks(holder);
        }
    }
    saver.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(masks.GetUpdatedMaskIDs().size(), 0u);
    MaskOctree reopened(dir / "p.qvk", Layout(padded, 1, 2));
    EXPECT_EQ(reopened.OpenMaskOctree(), MaskFileState::Complete);
    for (int n = 1; n <= 4; ++n) {
        // The last round that wrote node n, which is the last one with round % 4 == n - 1. For
        // node 4 that is 59 - 56 % 4 = 59; for node 1 it is 59 - 59 % 4 = 56, and so the block has
        // seed 57.
        const int lastRound = k_rounds - 1 - ((k_rounds - 1 - (n - 1)) % 4);
        EXPECT_TRUE(SameMask(reopened.GetMaskBlockFromFile(0, n), MaskBlock(padded, lastRound + 1))) << n;
    }
    // Every record appended during the race must be in the final index; one lost here would mean
    // that two index updates overwrote each other.
    for (int n = 10; n < node; ++n) EXPECT_TRUE(reopened.HasRecord(0, n)) << n;
}

TEST(MaskValues, BitModeHoldsMasksOneToSixteenOnly) {
    EXPECT_EQ(BitModeMaskValue(1), 1u);
    EXPECT_EQ(BitModeMaskValue(5), 16u);
    // Mask n takes bit n - 1, so 16 is the top bit of a 16-bit voxel and the last one that fits.
    EXPECT_EQ(BitModeMaskValue(16), 0x8000u);
    QvTest::LogRecorder log;
    // Mask 17 would need 0x10000, which a 16-bit voxel cannot hold, and 0 or -3 would ask for a
    // negative shift. Such ids give 0, which sets no bit, and a message in the log.
    for (int id : {0, -3, 17, 31, 32, 1000}) EXPECT_EQ(BitModeMaskValue(id), 0u) << id;
    EXPECT_TRUE(log.Contains("cannot be painted in bit mode"));
}

}  // namespace
