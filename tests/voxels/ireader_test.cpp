/*
 * Checks that a DataProvider passes queries on to the reader it holds, what the IReader base class
 * answers by default, and what a provider without a reader answers. FakeReader records the
 * resolution level it was last asked for, so a forwarded call can be told from a dropped argument.
 * The last test converts voxel sizes stated in several units to one canonical unit.
 */
#include "voxels/ireader.h"

#include <gtest/gtest.h>

#include "fakereader.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"

namespace {

using QvTest::FakeReader;

TEST(DataProviderTest, ForwardsToItsReader) {
    auto reader = std::make_shared<FakeReader>(ProjectIO::UINT16, ProjectIO::ThreeChannels, glm::vec3(0.5f, 0.5f, 2.0f), 4);
    DataProvider provider(reader);
    EXPECT_TRUE(provider.Valid());
    EXPECT_EQ(provider.GetReader(), reader);
    EXPECT_EQ(provider.GetSize(), glm::ivec3(40, 30, 20));
    EXPECT_EQ(provider.GetFrameCount(), 3);
    EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT16);
    EXPECT_EQ(provider.GetChannelsCount(), 3);
    EXPECT_FALSE(provider.HasSupportOfArbitraryReads());
    EXPECT_EQ(provider.GetBytesPerVoxel(), 6u);
    // The x extent of 5 counts as 8 here, so the result exceeds the 6 x 5 x 2 x 3 = 180 bytes of
    // the voxels alone.
    EXPECT_EQ(provider.GetDataSizeForBlock({5, 2, 3}), 288u);  // 6 x 8 x 2 x 3
    EXPECT_EQ(provider.GetResolutionLayersCount(), 4);
    EXPECT_EQ(provider.GetVoxelDimensions(), glm::vec3(0.5f, 0.5f, 2.0f));
    EXPECT_EQ(provider.GetVoxelDimensions("um"), glm::vec3(0.0f));
    EXPECT_EQ(provider.GetChannelNames(), (std::vector<std::string>{"Channel 1", "Channel 2", "Channel 3"}));

    const Raster block = provider.ReadBlock({1, 2, 3}, {2, 2, 2}, 1);
    ASSERT_EQ(block.GetDataType(), Raster::RGB16);
    // Samples are addressed relative to the block: (1, 1, 1) in a block that starts at (1, 2, 3)
    // is voxel (2, 3, 4) of the image.
    EXPECT_EQ(QvTest::Sample<uint16_t>(block, 1, 1, 1, 2), FakeReader::Value({2, 3, 4}, 2, 1));
    EXPECT_EQ(reader->m_lastLevel, -1);

    // Levels go through ReadBlockAtResolution; the level form on the provider drops it.
    provider.ReadBlockAtResolution({0, 0, 0}, {1, 1, 1}, 0, 2);
    EXPECT_EQ(reader->m_lastLevel, 2);
    provider.ReadBlock({0, 0, 0}, {1, 1, 1}, 0, 2);
    // The 2 left by the previous read has become -1, so this read did reach the reader, but
    // without its level.
    EXPECT_EQ(reader->m_lastLevel, -1);

    provider.SetIncludedChannels({0, 2});
    EXPECT_EQ(reader->GetIncludedChannels(), (std::vector<int>{0, 2}));
    EXPECT_EQ(provider.GetIncludedChannels(), (std::vector<int>{0, 2}));

    const DataProvider copy = provider;
    // The owners are the local pointer, the provider and its copy: copying a provider shares the
    // reader instead of cloning it.
    EXPECT_EQ(reader.use_count(), 3);
}

TEST(DataProviderTest, ReaderDefaults) {
    QvTest::ExpectAssertion reported;  // bad input on purpose: the engine reports it
    QvTest::LogRecorder log;
    FakeReader reader(ProjectIO::UINT8, ProjectIO::TwoChannels);
    // The qualified call bypasses virtual dispatch, so the base class default is tested even if
    // FakeReader overrides it.
    EXPECT_EQ(reader.IReader::GetVoxelDimensions(), glm::vec3(1.0f));
    EXPECT_EQ(reader.IReader::GetResolutionLayersCount(), 1);
    EXPECT_EQ(reader.GetChannelNames(), (std::vector<std::string>{"Channel 1", "Channel 2"}));
    EXPECT_EQ(reader.GetSampleMagnitude(), 0.0f);
    reader.SetSampleMagnitude(2.0f);
    EXPECT_TRUE(log.Contains("Sampling not supported for this reader."));
    EXPECT_EQ(reader.GetNativeHDF5Reader(), nullptr);
    // A negative extent gives 0 bytes, not a negative product turned into a huge unsigned number.
    EXPECT_EQ(reader.GetDataSizeForBlock({-1, 4, 4}), 0u);
}

TEST(DataProviderTest, EmptyProviderLogsAndAnswersEmpty) {
    QvTest::LogRecorder log;
    DataProvider provider;
    EXPECT_FALSE(provider.Valid());
    EXPECT_FALSE(provider.GetReader());
    EXPECT_FALSE(provider.ReadBlock({0, 0, 0}, {2, 2, 2}, 0).Valid());
    EXPECT_FALSE(provider.ReadBlockAtResolution({0, 0, 0}, {2, 2, 2}, 0, 1).Valid());
    EXPECT_EQ(provider.GetSize(), glm::ivec3(0));
    EXPECT_EQ(provider.GetFrameCount(), 0);
    EXPECT_EQ(provider.GetChannelsCount(), 0);
    EXPECT_EQ(provider.GetBytesPerVoxel(), 0u);
    EXPECT_EQ(provider.GetDataSizeForBlock({4, 4, 4}), 0u);
    EXPECT_TRUE(provider.GetChannelNames().empty());
    provider.SetIncludedChannels({1});
    // Without a reader there is nowhere to keep the selection, so the channels set above are
    // dropped.
    EXPECT_TRUE(provider.GetIncludedChannels().empty());
    EXPECT_EQ(provider.GetNativeHDF5Reader(), nullptr);
    EXPECT_TRUE(log.Contains("DataProvider::ReadBlock called on a provider without a reader"));
}

// One size stated in different units becomes one size in one unit: the largest unit that
// keeps every component at 0.1 or more.
TEST(PhysicalVoxelSizeTest, CanonicalUnit) {
    // The hex escape ends at the m, which is not a hex digit, so the string is two bytes and a
    // plain letter.
    const std::string micro = "\xCE\xBCm";
    const struct {
        PhysicalVoxelSize stated;
        PhysicalVoxelSize expected;
    } cases[] = {
        {{{500.0f, 500.0f, 2000.0f}, micro}, {{0.5f, 0.5f, 2.0f}, "mm"}},
        {{{0.5f, 0.5f, 2.0f}, "mm"}, {{0.5f, 0.5f, 2.0f}, "mm"}},
        {{{0.0005f, 0.0005f, 0.002f}, "m"}, {{0.5f, 0.5f, 2.0f}, "mm"}},
        {{{0.2f, 0.2f, 1.0f}, micro}, {{0.2f, 0.2f, 1.0f}, micro}},
        {{{0.05f, 0.05f, 0.2f}, micro}, {{50.0f, 50.0f, 200.0f}, "nm"}},
        {{{4.0f, 4.0f, 40.0f}, "nm"}, {{4.0f, 4.0f, 40.0f}, "nm"}},
        {{{0.01f, 0.01f, 0.01f}, "nm"}, {{0.01f, 0.01f, 0.01f}, "nm"}},
        {{{1.0f, 1.0f, 1.0f}, "inch"}, {}},
        {{{1.0f, 0.0f, 1.0f}, "mm"}, {}},
    };
    for (const auto& c : cases) {
        // For example, 0.05 micro becomes 50 nm because 0.05 is below the limit of 0.1. The
        // smallest unit here is nm, so 0.01 nm stays as it is. An unknown unit or a zero component
        // gives a default PhysicalVoxelSize.
        const PhysicalVoxelSize canonical = c.stated.Canonical();
        EXPECT_EQ(canonical.unit, c.expected.unit) << c.stated.size.x << " " << c.stated.unit;
        EXPECT_EQ(canonical.size, c.expected.size) << c.stated.size.x << " " << c.stated.unit;
    }
}

}  // namespace
