/*
 * Checks the reader that delivers zeros and the filters that wrap one or more DataProviders.
 * FakeReader supplies voxels from a function of position, channel and frame, so an expected sample
 * is computed from the same coordinates and then altered as the filter should alter it. Filters
 * are stacked by passing one provider to the next, and a read travels down to the sources. Most
 * bad input shows up at the read, as an invalid raster and a log message, not when the filter is
 * built.
 */
#include "voxels/channelfilters.h"

#include <gtest/gtest.h>

#include "fakereader.h"
#include "voxels/emptyreader.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using QvTest::FakeReader;
using QvTest::Sample;

// The cast accepts any channel count, named in the enum or not.
DataProvider Fake(ProjectIO::DataType type, int channels, glm::vec3 voxelSize = glm::vec3(1.0f), int levels = 1) {
    return DataProvider(std::make_shared<FakeReader>(type, static_cast<ProjectIO::Channels>(channels), voxelSize, levels));
}

TEST(EmptyReaderTest, DescribesTheVolumeAndDeliversZeros) {
    const DataProvider empty = OpenEmptyReader({4, 4, 4}, ProjectIO::TwoChannels, ProjectIO::UINT16);
    DataProvider p = empty;
    EXPECT_EQ(p.GetSize(), glm::ivec3(4, 4, 4));
    EXPECT_EQ(p.GetChannelsCount(), 2);
    EXPECT_EQ(p.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(p.GetFrameCount(), 1);
    EXPECT_TRUE(p.HasSupportOfArbitraryReads());
    // The offset lies outside the 4 x 4 x 4 volume and frame 7 exceeds the frame count of 1, yet
    // the read succeeds: neither is checked against the description.
    const Raster block = p.ReadBlock({100, 100, 100}, {2, 2, 2}, 7);
    ASSERT_TRUE(block.Valid());
    EXPECT_EQ(block.GetDataType(), Raster::RG16);
    EXPECT_EQ(block.GetSize(), glm::ivec3(2, 2, 2));
    const unsigned char* bytes = block.GetBuffer().get();
    EXPECT_TRUE(std::all_of(bytes, bytes + block.GetDataSize(), [](unsigned char b) { return b == 0; }));

    DataProvider defaults = OpenEmptyReader();
    EXPECT_EQ(defaults.GetSize(), glm::ivec3(0));
    EXPECT_EQ(defaults.GetChannelsCount(), 1);
    EXPECT_EQ(defaults.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(defaults.GetFrameCount(), 1);

    QvTest::LogRecorder log;
    // Opening with five channels works; the read is what fails. A negative block size also gives
    // an invalid raster.
    DataProvider five = OpenEmptyReader({4, 4, 4}, static_cast<ProjectIO::Channels>(5), ProjectIO::UINT8);
    EXPECT_FALSE(five.ReadBlock({0, 0, 0}, {2, 2, 2}, 0).Valid());
    EXPECT_FALSE(p.ReadBlock({0, 0, 0}, {-2, 2, 2}, 0).Valid());

    // The unchecked cast holds because p came from OpenEmptyReader.
    EmptyReader copy(*std::static_pointer_cast<EmptyReader>(p.GetReader()));
    EXPECT_EQ(copy.GetSize(), glm::ivec3(4, 4, 4));
}

TEST(ChannelFiltersTest, CombinersJoinChannelsInOrder) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    const DataProvider a = Fake(ProjectIO::UINT16, 1);
    const DataProvider b = OpenEmptyReader({40, 30, 20}, ProjectIO::SingleChannel, ProjectIO::UINT16);
    DataProvider ab = Combine2(a, b);
    EXPECT_EQ(ab.GetChannelsCount(), 2);
    EXPECT_EQ(ab.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(ab.GetSize(), glm::ivec3(40, 30, 20));
    const Raster block = ab.ReadBlock({2, 3, 4}, {3, 2, 2}, 1);
    ASSERT_EQ(block.GetDataType(), Raster::RG16);
    // Position (2, 1, 1) in a block read at (2, 3, 4) is (4, 4, 5) in the volume, in frame 1.
    // Channel 1 comes from the empty reader, hence the 0 below.
    EXPECT_EQ(Sample<uint16_t>(block, 2, 1, 1, 0), FakeReader::Value({4, 4, 5}, 0, 1));
    EXPECT_EQ(Sample<uint16_t>(block, 2, 1, 1, 1), 0);

    DataProvider four = Combine3(a, b, Fake(ProjectIO::UINT16, 2));
    EXPECT_EQ(four.GetChannelsCount(), 4);
    const Raster rgba = four.ReadBlock({0, 0, 0}, {2, 2, 2}, 0);
    ASSERT_EQ(rgba.GetDataType(), Raster::RGBA16);
    // The sources bring 1 + 1 + 2 channels, so combined channel 3 is channel 1 of the third
    // source.
    EXPECT_EQ(Sample<uint16_t>(rgba, 1, 1, 1, 3), FakeReader::Value({1, 1, 1}, 1, 0));

    QvTest::LogRecorder log;
    const DataProvider two = Fake(ProjectIO::UINT8, 2);
    // The sum of 8 is reported as it is; the limit of 4 applies on reading.
    DataProvider eight = Combine4(two, two, two, two);
    EXPECT_EQ(eight.GetChannelsCount(), 8);
    EXPECT_FALSE(eight.ReadBlock({0, 0, 0}, {2, 2, 2}, 0).Valid());
    EXPECT_TRUE(log.Contains("Too many channels. 4 is maximum!"));
    log.Clear();
    EXPECT_FALSE(Combine2(a, two).ReadBlock({0, 0, 0}, {2, 2, 2}, 0).Valid());
    EXPECT_TRUE(log.Contains("Different datatypes!"));
}

TEST(ChannelFiltersTest, OneSourceFilters) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    const DataProvider rgb16 = Fake(ProjectIO::UINT16, 3);
    const glm::ivec3 at(5, 6, 7);

    DataProvider green = ExtractChannel(rgb16, 1);
    EXPECT_EQ(green.GetChannelsCount(), 1);
    EXPECT_EQ(green.GetChannelNames(), std::vector<std::string>{"Channel 1"});
    // The result has a single channel, so it is sampled at channel 0 but compared with the
    // source's channel 1.
    EXPECT_EQ(Sample<uint16_t>(green.ReadBlock(at, {2, 2, 2}, 0), 1, 0, 0), FakeReader::Value(at + glm::ivec3(1, 0, 0), 1, 0));

    DataProvider eight = ConvertTo8Bit(rgb16);
    EXPECT_EQ(eight.GetDataType(), ProjectIO::UINT8);
    EXPECT_EQ(eight.GetBytesPerVoxel(), 3u);
    EXPECT_EQ(eight.GetDataSizeForBlock({5, 1, 1}), 24u);
    const Raster eightBlock = eight.ReadBlock(at, {2, 2, 2}, 0);
    ASSERT_EQ(eightBlock.GetDataType(), Raster::RGB8);
    // Keeps the high byte: 0xABCD becomes 0xAB, with no rounding.
    EXPECT_EQ(Sample<uint8_t>(eightBlock, 0, 0, 0, 2), FakeReader::Value(at, 2, 0) >> 8);

    DataProvider sixteen = ConvertTo16Bit(Fake(ProjectIO::UINT8, 1));
    EXPECT_EQ(sixteen.GetDataType(), ProjectIO::UINT16);
    // The source stores just the low byte of Value, hence the mask. The byte moves up and the low
    // byte stays zero, so 0xFF becomes 0xFF00, not 0xFFFF.
    EXPECT_EQ(Sample<uint16_t>(sixteen.ReadBlock(at, {1, 1, 1}, 0), 0, 0, 0), (FakeReader::Value(at, 0, 0) & 0xff) << 8);

    DataProvider inverted = Invert(rgb16);
    // Inversion mirrors within the type's range, so 0 becomes 65535. Frame 2 shows that the frame
    // index reaches the source.
    EXPECT_EQ(Sample<uint16_t>(inverted.ReadBlock(at, {1, 1, 1}, 2), 0, 0, 0, 0), 65535 - FakeReader::Value(at, 0, 2));

    // Stacked: float of the normalised values, then twice that.
    DataProvider doubled = ApplyTransform(ConvertToFloat(rgb16), 2.0f, 0.0f);
    EXPECT_EQ(doubled.GetDataType(), ProjectIO::FLOAT);
    const Raster floats = doubled.ReadBlock(at, {2, 1, 1}, 0);
    ASSERT_EQ(floats.GetDataType(), Raster::RGBF);
    // A source value of 65535 becomes 1.0 and then 2.0, so results above 1 are not clamped.
    EXPECT_NEAR(Sample<float>(floats, 1, 0, 0, 1), 2.0 * FakeReader::Value(at + glm::ivec3(1, 0, 0), 1, 0) / 65535.0, 1e-6);

    QvTest::LogRecorder log;
    // Half floats are turned down on reading, not when the filter is made.
    EXPECT_FALSE(ConvertToFloat(Fake(ProjectIO::HALF_FLOAT, 1)).ReadBlock(at, {2, 2, 2}, 0).Valid());
    EXPECT_TRUE(log.Contains("Data type not supported"));
}

// Filters change values, not geometry: they keep the source's voxel size and levels, and a
// level read reaches the source at that level.
TEST(ChannelFiltersTest, FiltersKeepVoxelSizeAndLevels) {
    // Kept as a pointer besides the provider, so that the level that arrived at the source can be
    // read back.
    auto reader = std::make_shared<FakeReader>(ProjectIO::UINT16, ProjectIO::SingleChannel, glm::vec3(0.2f, 0.2f, 1.5f), 5);
    const DataProvider source(reader);
    DataProvider filtered = ApplyTransform(ConvertTo8Bit(source), 1.0f, 0.0f);
    EXPECT_EQ(filtered.GetVoxelDimensions(), glm::vec3(0.2f, 0.2f, 1.5f));
    EXPECT_EQ(filtered.GetResolutionLayersCount(), 5);
    filtered.ReadBlockAtResolution({0, 0, 0}, {2, 2, 2}, 0, 3);
    EXPECT_EQ(reader->m_lastLevel, 3);
    filtered.ReadBlock({0, 0, 0}, {2, 2, 2}, 0);
    // -1 marks a plain ReadBlock: the filters must forward it as such, not as a read at level 0.
    EXPECT_EQ(reader->m_lastLevel, -1);

    // The voxel size comes from the first source, not the 9.0 of the second. Levels are the
    // smaller count, min(5, 2) = 2, so both sources have each level offered.
    DataProvider joined = Combine2(source, Fake(ProjectIO::UINT16, 1, glm::vec3(9.0f), 2));
    EXPECT_EQ(joined.GetVoxelDimensions(), glm::vec3(0.2f, 0.2f, 1.5f));
    EXPECT_EQ(joined.GetResolutionLayersCount(), 2);
    joined.ReadBlockAtResolution({0, 0, 0}, {2, 2, 2}, 0, 1);
    EXPECT_EQ(reader->m_lastLevel, 1);
}

TEST(ChannelFiltersTest, FilterOverAnEmptyProviderLogsAndAnswersEmpty) {
    QvTest::LogRecorder log;
    DataProvider nothing;
    // Covers a missing source on either side of a combiner. The filter itself counts as valid
    // because it has a reader of its own; the gap shows as an invalid block and 0 levels.
    for (DataProvider filter : {ConvertTo8Bit(nothing), Combine2(nothing, Fake(ProjectIO::UINT8, 1)),
                                Combine2(Fake(ProjectIO::UINT8, 1), nothing), ExtractChannel(nothing, 0)}) {
        EXPECT_TRUE(filter.Valid());
        EXPECT_FALSE(filter.ReadBlock({0, 0, 0}, {2, 2, 2}, 0).Valid());
        EXPECT_EQ(filter.GetResolutionLayersCount(), 0);
    }
    EXPECT_TRUE(log.Contains("without a source reader"));
}

}  // namespace
