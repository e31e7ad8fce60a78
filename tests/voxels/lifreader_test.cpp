/*
 * Writes small LIF containers with LifWriter, opens them through OpenLIF and compares what comes
 * back with a formula for the voxel values. Value defines the expected sample, FrameData stores it
 * at the offsets a layout asks for, and PlaneMatches recomputes it for a block that was read. The
 * tests cover both container versions, several channel layouts, description values, damaged or
 * shortened files and reads from several threads. Files live in a scratch directory made by the
 * test that uses them.
 */
#include "voxels/lifreader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <thread>

#include "lifwriter.h"
#include "openedreader.h"
#include "rastertestutil.h"
#include "support/testsupport.h"

namespace {

using QvTest::LifWriter;

// Frame 1, channel 1, voxel (2, 1, 1) gives 2 + 5 + 17 + 40 + 90 = 154. The result is 0 only at
// the origin of channel 0 in frame 0, so elsewhere a zero sample means that no data was read.
uint16_t Value(int frame, int c, int x, int y, int z) { return static_cast<uint16_t>(x + 5 * y + 17 * z + 40 * c + 90 * frame); }

// The pixel data of one frame: 16-bit samples placed by `offset(c, x, y, z)` (bytes).
std::string FrameData(glm::ivec3 dims, int channels, int frame, size_t bytes,
                      const std::function<size_t(int, int, int, int)>& offset) {
    // Bytes that `offset` does not reach stay zero. The caller must choose `bytes` so that two
    // bytes fit at the largest offset, as nothing here checks it.
    std::string data(bytes, '\0');
    for (int c = 0; c < channels; ++c)
        for (int z = 0; z < dims.z; ++z)
            for (int y = 0; y < dims.y; ++y)
                for (int x = 0; x < dims.x; ++x) {
                    const uint16_t v = Value(frame, c, x, y, z);
                    // Copying bytes works at any offset, whatever alignment the layout gives the
                    // sample.
                    std::memcpy(data.data() + offset(c, x, y, z), &v, 2);
                }
    return data;
}

// Two 16-bit channels of 8 x 6 x 3 voxels, planes of the channels one after the other in
// each z, as the byte increments declare; an empty block before the two frames.
LifWriter TwoChannelStack(int version) {
    LifWriter w;
    w.version = version;
    const glm::ivec3 dims(8, 6, 3);
    // One plane of one channel takes 96 bytes, so a z step over both channels is 192 and a frame
    // of three steps is 576.
    const size_t plane = 8 * 6 * 2;
    // The second channel declares 12 bits, but its samples still take two bytes. Its increment of
    // 96 places it right after the first channel's plane.
    w.channels = {{16, 0}, {12, static_cast<long long>(plane)}};
    w.dimensions = {{8, "2.048e-004", 2}, {6, "1.2e-005", 16}, {3, "3e-006", static_cast<long long>(2 * plane)}};
    w.timeStamps = 2;
    // Must agree with the increments declared above: channel 1, voxel (3, 2, 1) lies at 96 + 192 +
    // 32 + 6 = 326.
    auto layout = [plane](int c, int x, int y, int z) { return c * plane + z * 2 * plane + y * 16 + x * 2; };
    // The empty block shifts the indices: frame 0 is blocks[1] and frame 1 is blocks[2], which
    // matters to tests that edit the blocks.
    w.blocks = {"", FrameData(dims, 2, 0, 6 * plane, layout), FrameData(dims, 2, 1, 6 * plane, layout)};
    return w;
}

::testing::AssertionResult PlaneMatches(const Raster& r, int frame, int channels, glm::ivec3 offset) {
    // Checked first, so that a failed read is reported as such and no sample of an invalid raster
    // is touched.
    if (!r.Valid()) return ::testing::AssertionFailure() << "invalid raster";
    // The compared box is the raster's own size, and `offset` must be where the block was read.
    // The box has to lie inside the image, since samples outside it read as zero and not as Value.
    const glm::ivec3 size = r.GetSize();
    for (int c = 0; c < channels; ++c)
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    const uint16_t expected = Value(frame, c, offset.x + x, offset.y + y, offset.z + z);
                    const uint16_t actual = QvTest::Sample<uint16_t>(r, x, y, z, c);
                    // Stops at the first wrong sample, which keeps the failure message to one
                    // voxel.
                    if (actual != expected)
                        return ::testing::AssertionFailure() << "channel " << c << " voxel " << x << "," << y << "," << z
                                                             << ": " << actual << " != " << expected;
                }
    return ::testing::AssertionSuccess();
}

TEST(LIFReaderTest, BothVersionsReadPlanesAndDescription) {
    // The versions differ in the width of the block size field, 32 bits in version 1 and 64 in
    // version 2; pixel data and layout are the same.
    for (int version : {1, 2}) {
        QvTest::ScratchDir dir;
        QvTest::WriteFileBytes(dir / "a.lif", TwoChannelStack(version).Bytes());
        DataProvider provider = OpenLIF((dir / "a.lif").string()).ValueOr({});
        // The cast relies on OpenLIF having put a LIFReader into the provider. The raw pointer is
        // valid only while the provider keeps that reader.
        auto* reader = static_cast<LIFReader*>(provider.GetReader().get());
        ASSERT_TRUE(reader->IsOpen()) << version;
        EXPECT_EQ(reader->GetVersion(), version);
        EXPECT_EQ(reader->GetBlockCount(), 2u);  // the empty block is not numbered
        EXPECT_EQ(provider.GetSize(), glm::ivec3(8, 6, 3));
        EXPECT_EQ(provider.GetFrameCount(), 2);
        EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT16);
        EXPECT_EQ(provider.GetChannelsCount(), 2);
        EXPECT_FALSE(provider.HasSupportOfArbitraryReads());
        const glm::vec3 voxel = provider.GetVoxelDimensions();
        // The voxel size is the axis length divided by the number of elements, not by the gaps
        // between them: 2.048e-4 / 8 = 2.56e-5.
        EXPECT_FLOAT_EQ(voxel.x, 2.56e-5f);
        EXPECT_FLOAT_EQ(voxel.y, 2e-6f);
        EXPECT_FLOAT_EQ(voxel.z, 1e-6f);
        for (int frame = 0; frame < 2; ++frame)
            for (int z = 0; z < 3; ++z) {
                const Raster plane = provider.ReadBlock({0, 0, z}, {8, 6, 1}, frame);
                ASSERT_EQ(plane.GetDataType(), Raster::RG16);
                EXPECT_TRUE(PlaneMatches(plane, frame, 2, {0, 0, z})) << "version " << version << " frame " << frame;
            }
        // A part of a plane, and a box that reaches past the image (the rest stays zero).
        EXPECT_TRUE(PlaneMatches(provider.ReadBlock({2, 1, 1}, {4, 3, 2}, 1), 1, 2, {2, 1, 1}));
        // Starts at x = 6 with a width of 4, so columns 0 and 1 are voxels 6 and 7 while columns 2
        // and 3 lie past the image width of 8.
        const Raster beyond = provider.ReadBlock({6, 0, 2}, {4, 2, 1}, 0);
        EXPECT_EQ(QvTest::Sample<uint16_t>(beyond, 1, 1, 0, 1), Value(0, 1, 7, 1, 2));
        EXPECT_EQ(QvTest::Sample<uint16_t>(beyond, 2, 1, 0, 1), 0);
    }
}

TEST(LIFReaderTest, LayoutsWithoutAndWithInterleavedIncrements) {
    const glm::ivec3 dims(5, 4, 2);
    // Here a plane of one channel is 40 bytes, and both layouts below fill 160 bytes per frame.
    const size_t plane = 5 * 4 * 2;
    // No byte increments: the planes of the channels follow each other within each z.
    LifWriter plain;
    // With no increments given, the reader has to work out the steps itself from the resolutions
    // and the element counts.
    plain.channels = {{16}, {16}};
    plain.dimensions = {{5}, {4}, {2}};
    plain.blocks = {FrameData(dims, 2, 0, 4 * plane, [plane](int c, int x, int y, int z) {
        return (z * 2 + c) * plane + y * 10 + x * 2;
    })};
    // Samples of the channels side by side in every voxel.
    LifWriter interleaved;
    // The channels are 2 bytes apart and the x step is 4, so a voxel holds both samples. Channel
    // 1, voxel (3, 2, 1) lies at 80 + 40 + 12 + 2 = 134.
    interleaved.channels = {{16, 0}, {16, 2}};
    interleaved.dimensions = {{5, "1e-6", 4}, {4, "1e-6", 20}, {2, "1e-6", 80}};
    interleaved.blocks = {FrameData(dims, 2, 0, 160, [](int c, int x, int y, int z) {
        return z * 80 + y * 20 + x * 4 + c * 2;
    })};
    QvTest::ScratchDir dir;
    for (const LifWriter* w : {&plain, &interleaved}) {
        // Both layouts use the same file name. The provider of the previous round has been
        // destroyed by then, so the file is not rewritten while open.
        QvTest::WriteFileBytes(dir / "b.lif", w->Bytes());
        DataProvider provider = OpenLIF((dir / "b.lif").string()).ValueOr({});
        EXPECT_EQ(provider.GetFrameCount(), 1);  // no time stamps
        for (int z = 0; z < 2; ++z) EXPECT_TRUE(PlaneMatches(provider.ReadBlock({0, 0, z}, {5, 4, 1}, 0), 0, 2, {0, 0, z}));
    }
}

TEST(LIFReaderTest, DescriptionValues) {
    struct Case {
        std::vector<int> resolutions;
        ProjectIO::DataType type;
        int channels;
    };
    QvTest::ScratchDir dir;
    // Twelve bits round up to a 16-bit type, and mixed resolutions take the widest, so 8 and 16
    // give UINT16. Five channels are reported as four.
    for (const Case& c : {Case{{8}, ProjectIO::UINT8, 1}, Case{{12}, ProjectIO::UINT16, 1},
                          Case{{8, 16}, ProjectIO::UINT16, 2}, Case{{32}, ProjectIO::UINT32, 1},
                          Case{{8, 8, 8, 8, 8}, ProjectIO::UINT8, 4}}) {
        LifWriter w;
        for (int r : c.resolutions) w.channels.push_back({r});
        w.dimensions = {{512, "2.048e-004"}, {2, "1"}};
        // No blocks are added, so the three frames come from the time stamps alone and the file
        // opens without any pixel data.
        w.timeStamps = 3;
        QvTest::WriteFileBytes(dir / "c.lif", w.Bytes());
        DataProvider provider = OpenLIF((dir / "c.lif").string()).ValueOr({});
        EXPECT_EQ(provider.GetDataType(), c.type);
        EXPECT_EQ(provider.GetChannelsCount(), c.channels);
        EXPECT_EQ(provider.GetFrameCount(), 3);
        EXPECT_EQ(provider.GetSize(), glm::ivec3(512, 2, 1));  // no third axis: one plane
        EXPECT_FLOAT_EQ(provider.GetVoxelDimensions().x, 4e-7f);
    }
}

TEST(LIFReaderTest, WrongFirstTestValueStillOpens) {
    QvTest::ScratchDir dir;
    LifWriter w = TwoChannelStack(2);
    // Replaces the writer's usual 0x70. A wrong value costs a warning but does not stop the file
    // from opening, and the planes still read correctly.
    w.firstTest = 0x71;
    QvTest::WriteFileBytes(dir / "a.lif", w.Bytes());
    QvTest::LogRecorder log;
    DataProvider provider = OpenLIF((dir / "a.lif").string()).ValueOr({});
    EXPECT_TRUE(log.Contains("Incorrect test byte read before header of LIF file. Metadata is not guaranteed."));
    EXPECT_TRUE(PlaneMatches(provider.ReadBlock({0, 0, 1}, {8, 6, 1}, 1), 1, 2, {0, 0, 1}));
}

TEST(LIFReaderTest, DamagedFilesAreRefusedClearly) {
    QvTest::ScratchDir dir;
    const std::string good = TwoChannelStack(1).Bytes();
    LifWriter noChannels = TwoChannelStack(1);
    noChannels.channels.clear();
    LifWriter badVersion = TwoChannelStack(1);
    badVersion.version = 3;
    std::string longHeader = good;
    // Bytes 4 to 7 hold the header length, lowest byte first. Setting the lower three to 0xFF
    // announces 16,777,215 bytes, far more than the file has.
    longHeader[4] = '\xFF';
    longHeader[5] = '\xFF';
    longHeader[6] = '\xFF';
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The cut file ends two bytes into the length field. The last case passes its length of 17,
    // since building the string from a plain literal would stop at the first zero byte.
    for (const Case& c : {Case{"missing", "", "ERROR: Could not open specified LIF file"},
                          Case{"header too long", longHeader, "header block does not fit"},
                          Case{"cut in the header", good.substr(0, 6), "header block does not fit"},
                          Case{"no channels", noChannels.Bytes(), "describes no channels"},
                          Case{"version 3", badVersion.Bytes(), "container version 3"},
                          Case{"not XML", std::string("\x70\0\0\0\x09\0\0\0\x2a\x04\0\0\0<a<b", 17), "cannot be read"}}) {
        const auto path = dir / "d.lif";
        // Removes the previous case's file, so that "missing" holds wherever it stands in the
        // list. Removing a file that does not exist is not an error.
        std::filesystem::remove(path);
        if (std::string(c.name) != "missing") QvTest::WriteFileBytes(path, c.bytes);
        QvTest::LogRecorder log;
        // Keeps the reader although opening failed, so its state and its answers after a refusal
        // can be examined.
        DataProvider provider = QvTest::OpenedEvenIfRefused<LIFReader>(path.string());
        auto* reader = static_cast<LIFReader*>(provider.GetReader().get());
        EXPECT_FALSE(reader->IsOpen()) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
        EXPECT_EQ(provider.GetSize(), glm::ivec3(0)) << c.name;
        // Without this, messages from opening the file would still be in the log when the read is
        // checked.
        log.Clear();
        EXPECT_FALSE(provider.ReadBlock({0, 0, 0}, {8, 6, 1}, 0).Valid());
        EXPECT_TRUE(log.Contains("without an open file")) << c.name;
    }
}

TEST(LIFReaderTest, FramesWithoutBlocksAndShortBlocks) {
    QvTest::ScratchDir dir;
    LifWriter w = TwoChannelStack(2);
    w.timeStamps = 4;  // more stamps than blocks
    // Leaves 288 of 576 bytes: 192 for both channels of z = 0 and 96 for channel 0 of z = 1.
    w.blocks[2].resize(w.blocks[2].size() / 2);  // the second frame holds half its data
    QvTest::WriteFileBytes(dir / "a.lif", w.Bytes());
    DataProvider provider = OpenLIF((dir / "a.lif").string()).ValueOr({});
    EXPECT_EQ(provider.GetFrameCount(), 4);
    QvTest::LogRecorder log;
    EXPECT_FALSE(provider.ReadBlock({0, 0, 0}, {8, 6, 1}, 2).Valid());
    EXPECT_TRUE(log.Contains("has no memory block for frame 2"));
    // The last error names the file as well as the reason, so it can be shown to a user as it
    // stands.
    EXPECT_EQ(provider.GetLastError(), (dir / "a.lif").string() + ": it has no memory block for frame 2");
    EXPECT_FALSE(provider.ReadBlock({0, 0, 0}, {8, 6, 1}, -1).Valid());
    log.Clear();
    // Frame 1: z = 0 and channel 0 of z = 1 are stored; the rest is missing and stays zero.
    const Raster last = provider.ReadBlock({0, 0, 2}, {8, 6, 1}, 1);
    // Plane z = 2 starts at byte 384, after the end of the stored data. The read still succeeds,
    // unlike that of a frame with no block, and the shortage appears only in the log.
    ASSERT_TRUE(last.Valid());
    EXPECT_EQ(QvTest::Sample<uint16_t>(last, 3, 3, 0, 0), 0);
    EXPECT_TRUE(log.Contains("shorter than its description"));
    EXPECT_TRUE(PlaneMatches(provider.ReadBlock({0, 0, 0}, {8, 6, 1}, 1), 1, 2, {0, 0, 0}));

    // A block whose size reaches past the end of the file is not mapped.
    std::string cut = TwoChannelStack(2).Bytes();
    // Takes 10 bytes from the last block's data while its header keeps the full size. That block
    // is dropped, and only the one of frame 0 is counted.
    cut.resize(cut.size() - 10);
    QvTest::WriteFileBytes(dir / "cut.lif", cut);
    log.Clear();
    DataProvider shortFile = OpenLIF((dir / "cut.lif").string()).ValueOr({});
    EXPECT_EQ(static_cast<LIFReader*>(shortFile.GetReader().get())->GetBlockCount(), 1u);
    EXPECT_TRUE(log.Contains("reaches past the end of the file"));
}

TEST(LIFReaderTest, PlanesReadFromSeveralThreads) {
    QvTest::ScratchDir dir;
    QvTest::WriteFileBytes(dir / "a.lif", TwoChannelStack(2).Bytes());
    DataProvider provider = OpenLIF((dir / "a.lif").string()).ValueOr({});
    std::vector<std::thread> threads;
    // One counter per thread: the threads write to different elements, so no lock is needed.
    std::vector<int> failures(4, 0);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            // The copy shares the reader with the other threads, so their reads meet in the same
            // LIFReader.
            DataProvider mine = provider;
            for (int round = 0; round < 12; ++round) {
                // Neighbouring threads ask for different frames in the same round. The pair
                // repeats after 6 rounds, so 12 rounds read each of the 2 x 3 planes twice per
                // thread.
                const int frame = (i + round) % 2, z = round % 3;
                if (!PlaneMatches(mine.ReadBlock({0, 0, z}, {8, 6, 1}, frame), frame, 2, {0, 0, z})) ++failures[i];
            }
        });
    // The counters may be read only after the join, which also keeps `provider` and `failures`
    // alive for as long as the threads use them.
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
