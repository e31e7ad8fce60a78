/*
 * Drives CZIReader with small files that CziWriter builds in memory, so the expected value of a
 * voxel is computed instead of stored. A test sets the writer's fields, calls TileImage or fills
 * subBlocks itself, and Open then writes the bytes to a scratch folder and hands back a
 * DataProvider. Blocks read through it go to BoxMatches, which works the values out again from the
 * voxel coordinates. The failure tests search a LogRecorder, which has to exist before the call
 * whose message they look for.
 */
#include "voxels/czireader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "cziwriter.h"
#include "openedreader.h"
#include "rastertestutil.h"
#include "support/testsupport.h"

namespace {

using QvTest::CziWriter;

// Every voxel of the box: the writer's value of the channel, or 0 outside `covered`.
template <typename T>
::testing::AssertionResult BoxMatches(const Raster& r, glm::ivec3 offset, const std::vector<int>& channels,
                                      glm::ivec3 covered) {
    if (!r.Valid()) return ::testing::AssertionFailure() << "invalid raster";
    const glm::ivec3 size = r.GetSize();
    // A slot is the place in the raster, channels[slot] the channel in the file: after
    // SetIncludedChannels({1, 0}) slot 0 has to hold channel 1.
    for (size_t slot = 0; slot < channels.size(); ++slot)
        for (int z = 0; z < size.z; ++z)
            for (int y = 0; y < size.y; ++y)
                for (int x = 0; x < size.x; ++x) {
                    // p is the voxel's place in the image, while x, y and z count within the
                    // block. With offset {7, 9, 1} and covered {20, 16, 3}, block voxel x = 13 is
                    // image x = 20 and must read 0.
                    const glm::ivec3 p = offset + glm::ivec3(x, y, z);
                    const bool inside = p.x >= 0 && p.y >= 0 && p.z >= 0 && p.x < covered.x && p.y < covered.y && p.z < covered.z;
                    const T expected = inside ? static_cast<T>(CziWriter::Value(channels[slot], p.x, p.y, p.z)) : T(0);
                    const T actual = QvTest::Sample<T>(r, x, y, z, static_cast<int>(slot));
                    if (actual != expected)
                        return ::testing::AssertionFailure() << "slot " << slot << " voxel " << p.x << "," << p.y << ","
                                                             << p.z << ": " << actual << " != " << expected;
                }
    return ::testing::AssertionSuccess();
}

// A refused file still gives a provider, so the tests can ask the reader inside for IsOpen and
// GetLastError. Without a name, a second call in the same folder overwrites the first file.
DataProvider Open(const QvTest::ScratchDir& dir, const CziWriter& writer, const std::string& name = "a.czi") {
    QvTest::WriteFileBytes(dir / name, writer.Bytes());
    return QvTest::OpenedEvenIfRefused<CZIReader>((dir / name).string());
}

TEST(CZIReaderTest, ReadsTiledPlanesAndMetadata) {
    QvTest::ScratchDir dir;
    CziWriter writer;
    writer.tiled = true;
    writer.timeSeries = true;
    writer.TileImage(2);
    DataProvider provider = Open(dir, writer);
    auto* reader = static_cast<CZIReader*>(provider.GetReader().get());
    ASSERT_TRUE(reader->IsOpen());
    EXPECT_TRUE(reader->IsTiled());
    EXPECT_EQ(provider.GetSize(), glm::ivec3(20, 16, 3));
    // The XML says only that TimeSeries is true, without a number of frames; the expected count is
    // then 2, against 1 without the flag.
    EXPECT_EQ(provider.GetFrameCount(), 2);
    EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(provider.GetChannelsCount(), 2);
    EXPECT_EQ(provider.GetIncludedChannels(), (std::vector<int>{0, 1}));
    EXPECT_EQ(provider.GetChannelNames(), (std::vector<std::string>{"DAPI", "GFP"}));
    const glm::vec3 voxel = provider.GetVoxelDimensions();
    // These are ratios, not lengths: 1.0E-7, 2.5E-7 and 1E-6 m, divided by the 1.0E-7 of x, give
    // 1, 2.5 and 10.
    EXPECT_FLOAT_EQ(voxel.x, 1.0f);
    EXPECT_FLOAT_EQ(voxel.y, 2.5f);
    EXPECT_FLOAT_EQ(voxel.z, 10.0f);
    // The scaling is in metres; the physical size in micrometres.
    const PhysicalVoxelSize physical = provider.GetPhysicalVoxelSize();
    // The bytes CE BC are the Greek mu in UTF-8; the m after them is no hex digit, so it ends the
    // escape.
    EXPECT_EQ(physical.unit, "\xCE\xBCm");
    EXPECT_FLOAT_EQ(physical.size.x, 0.1f);
    EXPECT_FLOAT_EQ(physical.size.y, 0.25f);
    EXPECT_FLOAT_EQ(physical.size.z, 1.0f);
    EXPECT_FALSE(provider.HasSupportOfArbitraryReads());

    for (int z = 0; z < 3; ++z) {
        const Raster plane = provider.ReadBlock({0, 0, z}, {20, 16, 1}, 0);
        ASSERT_EQ(plane.GetDataType(), Raster::RG16);
        EXPECT_TRUE(BoxMatches<uint16_t>(plane, {0, 0, z}, {0, 1}, writer.imageSize));
    }
    // A box across the tile seam and past the image: the rest stays zero.
    EXPECT_TRUE(BoxMatches<uint16_t>(provider.ReadBlock({7, 9, 1}, {16, 10, 3}, 0), {7, 9, 1}, {0, 1}, writer.imageSize));
    // Channels in the included order.
    provider.SetIncludedChannels({1});
    EXPECT_TRUE(BoxMatches<uint16_t>(provider.ReadBlock({0, 0, 2}, {20, 16, 1}, 0), {0, 0, 2}, {1}, writer.imageSize));
    provider.SetIncludedChannels({1, 0});
    EXPECT_TRUE(BoxMatches<uint16_t>(provider.ReadBlock({3, 3, 0}, {5, 5, 2}, 0), {3, 3, 0}, {1, 0}, writer.imageSize));
}

TEST(CZIReaderTest, SubBlockRowsRunFromTheTopRow) {
    QvTest::ScratchDir dir;
    CziWriter writer;
    writer.pixelType = "Gray8";
    writer.imageSize = {4, 3, 1};
    writer.sizeC = "1";
    CziWriter::SubBlock b{0, {0, 0, 0}, {4, 3, 1}};
    // 12 bytes for 4 x 3 Gray8 pixels. They replace the value function, so a flipped image would
    // show r2r2 in row 0.
    b.rows = std::string("r0r0") + "r1r1" + "r2r2";
    b.metadataSize = 40;  // sub-block metadata sits between the header and the pixels
    writer.subBlocks = {b};
    DataProvider provider = Open(dir, writer);
    const Raster r = provider.ReadBlock({0, 0, 0}, {4, 3, 1}, 0);
    ASSERT_EQ(r.GetDataType(), Raster::R8);
    // The first row in the file is the image's row 0, as in a TIFF or PNG plane.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.GetScanLinePtr(0, 0)), 4), "r0r0");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.GetScanLinePtr(2, 0)), 4), "r2r2");
    // A block that no sub-block covers answers zeros of the requested size.
    const Raster none = provider.ReadBlock({10, 10, 0}, {3, 2, 1}, 0);
    ASSERT_TRUE(none.Valid());
    EXPECT_EQ(none.GetSize(), glm::ivec3(3, 2, 1));
    EXPECT_EQ(QvTest::Sample<uint8_t>(none, 1, 1, 0), 0);
}

// An absent SizeC and a SizeC of 0 both mean one channel, and 6 channels are cut to four, in the
// count too. The writer has no sub-blocks here, so the pixel type has to come from the XML.
TEST(CZIReaderTest, MetadataValues) {
    struct Case {
        std::string pixelType, sizeC;
        ProjectIO::DataType type;
        std::vector<int> included;
    };
    QvTest::ScratchDir dir;
    for (const Case& c : {Case{"Gray16", "", ProjectIO::UINT16, {0}}, Case{"Gray8", "0", ProjectIO::UINT8, {0}},
                          Case{"Bgr24", "6", ProjectIO::UINT8, {0, 1, 2, 3}}, Case{"Gray32", "3", ProjectIO::UINT32, {0, 1, 2}}}) {
        CziWriter writer;
        writer.pixelType = c.pixelType;
        writer.sizeC = c.sizeC;
        DataProvider provider = Open(dir, writer);
        EXPECT_EQ(provider.GetDataType(), c.type) << c.pixelType;
        EXPECT_EQ(provider.GetIncludedChannels(), c.included) << c.sizeC;
        EXPECT_EQ(provider.GetChannelsCount(), static_cast<int>(c.included.size()));
        EXPECT_EQ(provider.GetFrameCount(), 1);
    }
}

TEST(CZIReaderTest, OpenLeavesNoFileInTheWorkingFolder) {
    QvTest::ScratchDir dir;
    QvTest::ScratchDir work;
    CziWriter writer;
    writer.TileImage(1);
    QvTest::WriteFileBytes(dir / "a.czi", writer.Bytes());
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    CZIReader reader;
    // The working folder belongs to the whole process, so the results are kept in variables and
    // the old folder is restored before they are checked.
    const bool opened = reader.OpenFile((dir / "a.czi").string()).IsOk();
    const bool empty = std::filesystem::is_empty(work.Path());
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(empty) << "the open wrote into the working folder";
}

TEST(CZIReaderTest, DamagedHeadersAreRefusedClearly) {
    QvTest::ScratchDir dir;
    struct Case {
        const char* name;
        std::function<void(CziWriter&)> damage;
        const char* message;
    };
    // "no directory" clears both positions and still expects the sub-block message, so that
    // position has to be checked before the metadata one.
    const std::vector<Case> cases = {
        {"directory first", [](CziWriter& w) { w.firstIdentifier = "ZISRAWDIRECTORY"; },
         "WARNING: Input file does not start with a ZISRAWFILE segment."},
        {"no directory", [](CziWriter& w) { w.zeroDirectoryPosition = w.zeroMetadataPosition = true; },
         "WARNING: Missing subblock position."},
        {"no metadata", [](CziWriter& w) { w.zeroMetadataPosition = true; }, "WARNING: Missing metadata position."},
        {"xml size", [](CziWriter& w) { w.xmlSizeOverride = 0x7FFFFFFF; }, "claims 2147483647 bytes of XML"},
        {"negative size", [](CziWriter& w) { w.imageSize.x = -4; }, "image size SizeX of -4"},
        {"absurd size", [](CziWriter& w) { w.imageSize.y = 1 << 30; }, "image size SizeY of 1073741824"},
    };
    for (const Case& c : cases) {
        CziWriter writer;
        writer.TileImage(1);
        // Damage comes after TileImage, so the tiles keep their 20 x 16 layout and only the XML
        // lies about the size. With SizeY already at 1 << 30, Rows would have to generate 10 x
        // 1073741824 pixels per tile.
        c.damage(writer);
        QvTest::LogRecorder log;
        DataProvider provider = Open(dir, writer);
        auto* reader = static_cast<CZIReader*>(provider.GetReader().get());
        EXPECT_FALSE(reader->IsOpen()) << c.name;
        EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
        // rfind with position 0 can match only at the start, so this asks that the error begins
        // with the file's path.
        EXPECT_EQ(reader->GetLastError().rfind((dir / "a.czi").string() + ": ", 0), 0u) << reader->GetLastError();
        log.Clear();
        EXPECT_FALSE(provider.ReadBlock({0, 0, 0}, {4, 4, 1}, 0).Valid()) << c.name;
        EXPECT_TRUE(log.Contains("without an open file")) << c.name;
    }
    QvTest::LogRecorder log;
    CZIReader missing;
    EXPECT_FALSE(missing.OpenFile((dir / "none.czi").string()).IsOk());
    EXPECT_TRUE(log.Contains("Could not open CZI file"));
}

TEST(CZIReaderTest, CompressedAndDamagedSubBlocksAreLeftOut) {
    QvTest::ScratchDir dir;
    CziWriter writer;
    writer.sizeC = "1";
    writer.imageSize = {20, 16, 1};
    writer.TileImage(1);  // left half, right half
    // TileImage(1) on a single plane made two sub-blocks: index 0 covers x 0 to 9, index 1 covers
    // x 10 to 19. Only the compression code changes; the stored rows stay plain.
    writer.subBlocks[1].compression = 1;  // JPEG XR in real files
    CziWriter::SubBlock shortData{0, {0, 0, 0}, {20, 16, 1}};
    // Only the size field says 10: the writer still stores 20 x 16 x 2 = 640 bytes. The reader has
    // to compare the field with the extent, as it will not run into the end of the file here.
    shortData.dataSizeOverride = 10;  // claims a whole plane but holds 10 bytes
    writer.subBlocks.push_back(shortData);
    CziWriter::SubBlock rgb{0, {0, 0, 0}, {20, 16, 1}};
    rgb.pixelType = 3;  // Bgr24 in a Gray16 image
    writer.subBlocks.push_back(rgb);
    DataProvider provider = Open(dir, writer);
    QvTest::LogRecorder log;
    testing::internal::CaptureStdout();
    const Raster plane = provider.ReadBlock({0, 0, 0}, {20, 16, 1}, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(log.Contains("1 compressed sub-blocks are not read")) << log.Text();
    EXPECT_TRUE(log.Contains("1 damaged sub-blocks are not read"));
    EXPECT_TRUE(log.Contains("1 sub-blocks of another pixel type"));
    EXPECT_TRUE(BoxMatches<uint16_t>(plane.Crop({0, 0, 0}, {10, 16, 1}), {0, 0, 0}, {0}, {10, 16, 1}));
    // The right half belongs to the compressed tile. The two extra sub-blocks cover it too, and
    // had either been drawn, this voxel would be 15 + 7 * 3 = 36.
    EXPECT_EQ(QvTest::Sample<uint16_t>(plane, 15, 3, 0), 0);
    EXPECT_EQ(out.find("Incorrect"), std::string::npos);
}

TEST(CZIReaderTest, AbsurdDirectoryCountsAreRefused) {
    QvTest::ScratchDir dir;
    // The log is recorded after Open, so both messages come from the block read. A false number of
    // entries makes that read fail; a false number of dimensions (1 << 20 = 1048576) ends the
    // walk, and the block still comes back valid.
    for (int variant = 0; variant < 2; ++variant) {
        CziWriter writer;
        writer.TileImage(1);
        if (variant == 0)
            writer.entryCountOverride = 0x7FFFFFFF;
        else
            writer.dimensionCountOverride = 1 << 20;
        DataProvider provider = Open(dir, writer);
        QvTest::LogRecorder log;
        const Raster r = provider.ReadBlock({0, 0, 0}, {20, 16, 1}, 0);
        if (variant == 0) {
            EXPECT_FALSE(r.Valid());
            EXPECT_TRUE(log.Contains("claims 2147483647 entries"));
        } else {
            EXPECT_TRUE(r.Valid());
            EXPECT_TRUE(log.Contains("has 1048576 dimensions; the walk stops"));
        }
    }
}

TEST(CZIReaderTest, SegmentTypes) {
    const std::vector<std::pair<std::string, CZIReader::SegmentType>> cases = {
        {"ZISRAWFILE", CZIReader::FileHeaderSegment},        {"ZISRAWDIRECTORY", CZIReader::DirectorySegment},
        {"ZISRAWSUBBLOCK", CZIReader::SubBlockSegment},      {"ZISRAWMETADATA", CZIReader::MetadataSegment},
        {"ZISRAWATTACH", CZIReader::AttachmentSegment},      {"ZISRAWATTDIR", CZIReader::AttachmentDirectorySegment},
        {"DELETED", CZIReader::DeletedSegment},              {"ZISRAWFILEX", CZIReader::UnknownSegment}};
    // ZISRAWFILEX makes sure that the whole identifier is compared, not just its beginning.
    for (const auto& [name, type] : cases) {
        char id[16] = {};
        std::memcpy(id, name.data(), std::min<size_t>(name.size(), 16));
        EXPECT_EQ(CZIReader::GetSegmentType(id), type) << name;
    }
    char full[16];
    std::memset(full, 'Z', 16);  // no ending zero inside the identifier
    EXPECT_EQ(CZIReader::GetSegmentType(full), CZIReader::UnknownSegment);
}

TEST(CZIReaderTest, BlocksReadFromSeveralThreads) {
    QvTest::ScratchDir dir;
    CziWriter writer;
    writer.TileImage(2);
    DataProvider provider = Open(dir, writer);
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            DataProvider mine = provider;
            for (int round = 0; round < 8; ++round) {
                // Thread 0 reads x 0 to 8, inside the left tile, while thread 1 reads x 3 to 11,
                // across the seam at 10. When round % 3 is 2, the second plane lies past the image
                // and must be zero.
                const glm::ivec3 offset(i * 3, round, round % 3);
                // A thread writes to its own element only, so the counts need no lock; they are
                // checked after the joins.
                if (!BoxMatches<uint16_t>(mine.ReadBlock(offset, {9, 7, 2}, 0), offset, {0, 1}, writer.imageSize)) ++failures[i];
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
