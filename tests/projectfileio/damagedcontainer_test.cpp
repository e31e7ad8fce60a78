// Containers damaged in every field that opening and reading take from the file: each is
// refused as damaged, with one reason naming the file, or reports its block unreadable, and
// nothing reads out of bounds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "blockstoretestsupport.h"
#include "projectfileio/blockcontainer.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using ProjectIO::Project;
using QvTest::Standard;

const glm::ivec3 k_blockSize(32, 32, 16);
// 16384 voxels of 2 bytes make 32768 bytes, the decoded length that a sound record of this
// container states.
constexpr uint64_t k_blockBytes = 32 * 32 * 16 * 2;

// Overwrites sizeof(T) bytes in place, without a bounds check: offset + sizeof(T) must lie within
// the string. T fixes the width of the field, so the cases name it wherever a plain literal would
// deduce another one. The copy by memcpy allows offsets that are not aligned for T.
template <typename T>
void Put(std::string& bytes, size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}
// The counterpart of Put, with the same demand on the offset.
template <typename T>
T Get(const std::string& bytes, size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// A finalised height-1 container: paths 0 to 8, smooth (LZ4) blocks except paths 0, 3, 6 (raw).
struct Container {
    std::string bytes;
    // The voxels as they were before writing, indexed by path, to compare with what is read back.
    std::vector<Raster> blocks;
    // Position of the index table in `bytes`, taken from the trailer.
    size_t table = 0;
    // Offset of a path's record, from the table's 8-byte entries after its 12-byte head: path 3
    // has its entry at table + 36. Valid for paths 0 to 8, the ones that were written.
    uint64_t Record(int path) const { return Get<uint64_t>(bytes, table + 12 + 8 * size_t(path)); }
};

// Built once, on first use, and then shared by the tests, which is why they damage copies of
// `bytes` and never the container itself.
const Container& Good() {
    static const Container container = [] {
        Container c;
        // Neither failure flag is set; this file type serves here for its Bytes(), which hands out
        // what was written.
        auto file = std::make_shared<QvTest::FaultyFile>();
        {
            // The store lives in this inner scope, so it is gone before the bytes are taken, while
            // the shared pointer outside keeps the file.
            Project project = QvTest::StoreOver(KZ::FileHandle(file, {}));
            project.Init(ProjectIO::UINT16, ProjectIO::SingleChannel, k_blockSize, 1, 1);
            for (int path = 0; path < 9; ++path) {
                // A seed per path makes the blocks differ, so that a block served for the wrong
                // path would not compare equal.
                c.blocks.push_back(QvTest::RandomBlock(k_blockSize, 40 + path, path % 3 != 0));
                (void)project.AddBlock(c.blocks.back(), 0, path, MemoryReservation(), false);
                project.Wait();  // records in path order keep the offsets easy to reason about
            }
            // Has to come before the bytes are taken: the lines below find the index through the
            // trailer at the end of the file.
            project.FinilizeConversion();
        }
        c.bytes = file->Bytes();
        // The file ends in 12 bytes: the 8-byte position of the index table, then the 4-byte INDX
        // mark.
        c.table = size_t(Get<uint64_t>(c.bytes, c.bytes.size() - 12));
        return c;
    }();
    return container;
}

// `rootVoxelsUnread`: opened as a check right after writing, which reads the root record's
// frame and prefix only; every damage must be refused just the same.
constexpr const char* k_fileName = "damaged.qvg";
Project Open(const std::string& bytes, bool rootVoxelsUnread = false) {
    Project project =
        QvTest::StoreOver(KZ::FileHandle(std::make_shared<KZ::MemoryFile>(bytes.data(), bytes.size()), k_fileName));
    // Must be set before CreateIndex, which is the step that reads the root record. The outcome is
    // left for the caller to look up in the project's status.
    Standard(project).SetRootVoxelsUnread(rootVoxelsUnread);
    Standard(project).CreateIndex();
    return project;
}

TEST(DamagedContainerTest, DamagedHeadersAndIndexesAreRefusedOnOpening) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    const Container& good = Good();
    // The undamaged bytes must open, or the refusals below would prove nothing about the edits.
    ASSERT_EQ(Open(good.bytes).GetStatus(), ProjectIO::PS_VALID);
    const size_t size = good.bytes.size();
    const size_t table = good.table;
    using Edit = std::function<void(std::string&)>;
    // Offsets used by the edits: in the 36-byte header the magic is at 0, the version at 4, the
    // block width at 8, the height at 24 and the data type at 32. The index table has its size at
    // 0, blocks per frame at 4, the entry count at 8 and entries from 12. The root was written
    // first, so its record starts at 36 and ends just before Record(1). A cut at 5000 keeps the
    // header but ends inside the raw root block; 73 blocks per frame is 1 + 8 + 64, a tree one
    // level higher than the 1 + 8 here.
    const struct {
        const char* what;
        Edit edit;
        ProjectIO::ProjectStatus status;
        const char* message;
    } cases[] = {
        {"empty", [](std::string& b) { b.clear(); }, ProjectIO::PS_INVALID, "damaged"},
        {"truncated to 20 bytes", [](std::string& b) { b.resize(20); }, ProjectIO::PS_INVALID, "damaged"},
        {"truncated inside the records", [](std::string& b) { b.resize(5000); },
         ProjectIO::PS_CONVERSION_WAS_INTERRUPTED, "has no index at its end"},
        {"wrong magic", [](std::string& b) { b[0] = 'Q'; }, ProjectIO::PS_INVALID, "is not a project file"},
        {"mask magic", [](std::string& b) { Put(b, 0, ProjectIO::IO_MAGIC_INT_MASK); }, ProjectIO::PS_INVALID,
         "is not a project file"},
        {"version 3", [](std::string& b) { Put<uint32_t>(b, 4, 3); }, ProjectIO::PS_INVALID, "newer version"},
        {"negative block width", [](std::string& b) { Put<int32_t>(b, 8, -32); }, ProjectIO::PS_INVALID, "damaged"},
        {"block too large for a record", [](std::string& b) { Put<int32_t>(b, 8, 1 << 20); }, ProjectIO::PS_INVALID,
         "damaged"},
        {"unknown data type", [](std::string& b) { Put<int32_t>(b, 32, 9); }, ProjectIO::PS_INVALID, "damaged"},
        {"height beyond any index", [](std::string& b) { Put<int32_t>(b, 24, 11); }, ProjectIO::PS_INVALID, "damaged"},
        {"no INDX", [](std::string& b) { b.back() = 'Y'; }, ProjectIO::PS_CONVERSION_WAS_INTERRUPTED,
         "has no index at its end"},
        {"trailer pointing past the end", [size](std::string& b) { Put<uint64_t>(b, size - 12, size + 100); },
         ProjectIO::PS_INVALID, "index position"},
        {"trailer pointing at 2^63", [size](std::string& b) { Put<uint64_t>(b, size - 12, uint64_t(1) << 63); },
         ProjectIO::PS_INVALID, "index position"},
        {"trailer pointing into the headers", [size](std::string& b) { Put<uint64_t>(b, size - 12, 8); },
         ProjectIO::PS_INVALID, "index position"},
        {"trailer pointing at a record", [size, &good](std::string& b) { Put<uint64_t>(b, size - 12, good.Record(4)); },
         ProjectIO::PS_INVALID, "damaged"},
        {"huge index count", [table](std::string& b) { Put<int32_t>(b, table + 8, 0x7FFFFFFF); },
         ProjectIO::PS_INVALID, "entry count"},
        {"negative index count", [table](std::string& b) { Put<int32_t>(b, table + 8, -16); }, ProjectIO::PS_INVALID,
         "entry count"},
        {"size disagrees with count", [table](std::string& b) { Put<int32_t>(b, table, 32); }, ProjectIO::PS_INVALID,
         "damaged"},
        {"blocks per frame of another tree", [table](std::string& b) { Put<int32_t>(b, table + 4, 73); },
         ProjectIO::PS_INVALID, "damaged"},
        {"index count one short", [table](std::string& b) { Put<int32_t>(b, table + 8, 15); }, ProjectIO::PS_INVALID,
         "entry count"},
        {"block offset past the records", [table](std::string& b) { Put<uint64_t>(b, table + 12 + 8 * 3, table + 4); },
         ProjectIO::PS_INVALID, "damaged"},
        {"root never written", [table](std::string& b) { Put<uint64_t>(b, table + 12, 0); }, ProjectIO::PS_INVALID,
         "root block"},
        {"root data size 0", [](std::string& b) { Put<int32_t>(b, 36 + 4, 0); }, ProjectIO::PS_INVALID,
         "root block"},
        {"root data size -1", [](std::string& b) { Put<int32_t>(b, 36 + 4, -1); }, ProjectIO::PS_INVALID,
         "root block"},
        {"root data size 2^30 + 1", [](std::string& b) { Put<int32_t>(b, 36 + 4, (1 << 30) + 1); },
         ProjectIO::PS_INVALID, "root block"},
        {"root data size beyond the file", [](std::string& b) { Put<int32_t>(b, 36 + 4, 1 << 30); },
         ProjectIO::PS_INVALID, "root block"},
        {"root end marker", [&good](std::string& b) { b[good.Record(1) - 1] ^= 1; }, ProjectIO::PS_INVALID,
         "root block"},
        {"root of another block size", [](std::string& b) { Put<int32_t>(b, 36 + 24, int32_t(k_blockBytes / 2)); },
         ProjectIO::PS_INVALID, "root block"},
    };
    // The shorter check needs its own sound baseline, since it reads the root by another route.
    ASSERT_EQ(Open(good.bytes, true).GetStatus(), ProjectIO::PS_VALID);
    for (const bool rootVoxelsUnread : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(rootVoxelsUnread ? "root voxels unread" : "root read whole");
            // A fresh copy for each case keeps the damages from adding up.
            std::string bytes = good.bytes;
            c.edit(bytes);
            // Recording has to start before the container is opened, as that is when an error
            // would be logged.
            QvTest::LogRecorder log;
            Project project = Open(bytes, rootVoxelsUnread);
            EXPECT_EQ(project.GetStatus(), c.status) << c.what;
            // One cause, naming the file, for the caller to report; nothing logged besides.
            const KZ::Status opened = project.GetOpenStatus();
            EXPECT_NE(opened.GetMessage().find(c.message), std::string::npos) << c.what << ": " << opened.ToString();
            EXPECT_NE(opened.GetMessage().find(k_fileName), std::string::npos) << c.what << ": " << opened.ToString();
            EXPECT_FALSE(log.Contains("E: ")) << c.what << ": " << log.Text();
            // Refused stores serve nothing.
            EXPECT_FALSE(project.GetBlock(0, 0, true).Valid()) << c.what;
            // Both ways of asking for a block are tried, as each must notice the refused state by
            // itself.
            EXPECT_FALSE(project.GetBlockSynchronous(0, 0, MemoryReservation(), false).Valid()) << c.what;
        }
    }
}

TEST(DamagedContainerTest, DamagedRecordsAreReportedUnreadableAndStayAskable) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    const Container& good = Good();
    // Path 5 is LZ4-compressed, path 3 raw; the payload starts 20 bytes into the record.
    const uint64_t r5 = good.Record(5), r3 = good.Record(3);
    // The payload begins with two 4-byte lengths, compressed at record + 20 (-1 marks a raw block)
    // and decoded at record + 24; the voxel data follows at record + 28.
    const int32_t c5 = Get<int32_t>(good.bytes, r5 + 20);
    // The edits count on path 5 being compressed: with c5 = -1 the end marker would be sought at
    // the wrong place, and size_t(c5) would make the memset run far out of bounds.
    ASSERT_GT(c5, 0);
    ASSERT_EQ(Get<int32_t>(good.bytes, r3 + 20), -1);
    using Edit = std::function<void(std::string&)>;
    // Within a record the start marker is at 0, the data size at 4, the time point at 8 and the
    // path at 12. The end marker follows the data, at 28 + c5 for path 5, so a compressed length
    // of c5 + 1 reaches one byte into it. The wrong decoded lengths are 65536, 16384 and, for the
    // raw block, 32764 instead of 32768.
    const struct {
        const char* what;
        int path;
        Edit edit;
    } cases[] = {
        {"data size 0", 5, [r5](std::string& b) { Put<int32_t>(b, r5 + 4, 0); }},
        {"data size -1", 5, [r5](std::string& b) { Put<int32_t>(b, r5 + 4, -1); }},
        {"data size 2^30 + 1", 5, [r5](std::string& b) { Put<int32_t>(b, r5 + 4, (1 << 30) + 1); }},
        {"data size beyond the file", 5, [r5](std::string& b) { Put<int32_t>(b, r5 + 4, 1 << 30); }},
        {"start marker", 5, [r5](std::string& b) { b[r5] = 0; }},
        {"end marker", 5, [r5, c5](std::string& b) { b[r5 + 28 + c5] ^= 0x40; }},
        {"another path", 5, [r5](std::string& b) { Put<int32_t>(b, r5 + 12, 6); }},
        {"another time point", 5, [r5](std::string& b) { Put<int32_t>(b, r5 + 8, 1); }},
        {"corrupt LZ4 data", 5, [r5, c5](std::string& b) { std::memset(b.data() + r5 + 28, 0xFF, size_t(c5)); }},
        {"compressed length beyond the payload", 5, [r5, c5](std::string& b) { Put<int32_t>(b, r5 + 20, c5 + 1); }},
        {"decoded length twice the block", 5, [r5](std::string& b) { Put<int32_t>(b, r5 + 24, int32_t(2 * k_blockBytes)); }},
        {"decoded length half the block", 5, [r5](std::string& b) { Put<int32_t>(b, r5 + 24, int32_t(k_blockBytes / 2)); }},
        {"raw block of the wrong length", 3, [r3](std::string& b) { Put<int32_t>(b, r3 + 24, int32_t(k_blockBytes - 4)); }},
        {"negative compressed length", 3, [r3](std::string& b) { Put<int32_t>(b, r3 + 20, -7); }},
    };
    for (const auto& c : cases) {
        std::string bytes = good.bytes;
        c.edit(bytes);
        Project project = Open(bytes);
        // Opening must succeed, because the header, index and root are intact; the damage comes to
        // light when the block itself is asked for. A failure here stops the test, as the checks
        // below need an open store.
        ASSERT_EQ(project.GetStatus(), ProjectIO::PS_VALID) << c.what;
        auto& store = Standard(project);
        // The synchronous read gets a reservation large enough for a sound block, so that a lack
        // of memory cannot be the reason for the empty result.
        EXPECT_FALSE(project.GetBlockSynchronous(0, c.path, QvTest::ReserveForRead(project), true).Valid()) << c.what;
        // A failed read must leave nothing in the cache, or the request below would be answered
        // from there instead of reading again.
        EXPECT_EQ(store.GetUseStamp(0, c.path), ProjectIO::k_stampNotCached) << c.what;
        // The same record through the asynchronous path: nothing can be there yet, and the request
        // is carried out during the waits.
        EXPECT_FALSE(project.GetBlock(0, c.path, true).Valid()) << c.what;
        project.Wait();  // the read, then its decoding
        project.Wait();
        EXPECT_FALSE(project.GetBlock(0, c.path, false).Valid()) << c.what;
        EXPECT_EQ(store.GetUseStamp(0, c.path), ProjectIO::k_stampNotCached) << c.what << ": can be asked for again";
        // The rest of the store is untouched.
        EXPECT_TRUE(QvTest::SameValidBytes(project.GetBlockSynchronous(0, 4, QvTest::ReserveForRead(project), false),
                                      good.blocks[4]))
            << c.what;
    }
}

}  // namespace
