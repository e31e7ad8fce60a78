/*
 * Checks OlympusReader against the fake library, mostly through the provider that OpenOlympus
 * returns. Each such test sets up the fake, opens the fixed path, reads a block and compares its
 * samples with FakeOlympus::Value, then looks at the recorded requests and handle counts. The fake
 * is declared before the provider, so it is destroyed after it and still receives the calls that
 * close the file. The axis rules are tested directly on AxisPositions, and the last test runs with
 * no fake installed.
 */
#include "voxels/olympushelpers/framemanager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fakeolympus.h"
#include "support/testsupport.h"

namespace {

using QvTest::FakeOlympus;

// T has to match the sample size of the raster, since it sets the step between channels: in an RG8
// raster, x 3 and channel 1 lie 2 * 3 + 1 = 7 bytes into the row. The copy avoids reading through
// a pointer that may not be aligned for T.
template <typename T>
T SampleAt(const Raster& r, int x, int y, int z, int channel) {
    T value;
    std::memcpy(&value, r.GetScanLinePtr(y, z) + r.GetBytesPerVoxel() * x + sizeof(T) * channel, sizeof(T));
    return value;
}

TEST(OlympusReaderTest, SingleChannelStack) {
    FakeOlympus fake;
    {
        DataProvider provider = OpenOlympus("/data/stack.oir").ValueOr({});
        ASSERT_TRUE(provider.Valid());
        EXPECT_EQ(provider.GetSize(), glm::ivec3(16, 12, 30));
        EXPECT_EQ(provider.GetFrameCount(), 1);
        EXPECT_EQ(provider.GetDataType(), ProjectIO::UINT16);
        EXPECT_EQ(provider.GetChannelsCount(), 1);
        EXPECT_TRUE(provider.HasSupportOfArbitraryReads());
        EXPECT_EQ(provider.GetChannelNames(), std::vector<std::string>{"Alexa 488"});

        provider.SetIncludedChannels({0});
        // Planes 25 to 34 of 30, reaching past the right edge: slices 0-4 are filled.
        const Raster box = provider.ReadBlock({10, 2, 25}, {8, 4, 10}, 0);
        ASSERT_EQ(box.GetDataType(), Raster::R16);
        for (int s = 0; s < 10; ++s)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 8; ++x) {
                    // The file ends at x 16 and z 30, so x 0-5 and slices 0-4 hold data and the
                    // rest must be zero. The first sample is 10 + 16 * 2 + 200 * 25 = 5042.
                    const bool inside = s < 5 && 10 + x < 16;
                    const uint16_t expected = inside ? uint16_t(FakeOlympus::Value(0, 10 + x, 2 + y, 25 + s, 0, 0)) : 0;
                    ASSERT_EQ(SampleAt<uint16_t>(box, x, y, s, 0), expected) << x << "," << y << "," << s;
                }
        // Plane z at frame t: positions z then t.
        ASSERT_FALSE(fake.imageRequests.empty());
        EXPECT_EQ(fake.imageRequests[0].size(), 2u);
        EXPECT_EQ(fake.imageRequests[0][0].axis, Olympus::AxisZ);
        EXPECT_EQ(fake.imageRequests[0][0].position, 25);
        EXPECT_EQ(fake.imageRequests[0][1].axis, Olympus::AxisTime);
        // Checked while the provider is still open: a read gives back its own properties, images,
        // areas and groups and does not leave them for the close.
        EXPECT_EQ(fake.LiveHandles(), 0u);
    }
    // The inner block has destroyed the provider by now, which is what closes the file and
    // releases the accessor.
    EXPECT_EQ(fake.closed, 1);
    EXPECT_EQ(fake.accessorsReleased, 1);
}

TEST(OlympusReaderTest, IncludedChannelsInFileOrder) {
    FakeOlympus fake;
    fake.channels = {{L"CH1", L"a", 1}, {L"CH2", L"b", 1}, {L"CH3", L"c", 1}};
    fake.axes = {{L"ZSTACK", 4}, {L"TIMELAPSE", 3}};
    DataProvider provider = OpenOlympus("/data/stack.oir").ValueOr({});
    EXPECT_EQ(provider.GetFrameCount(), 3);
    EXPECT_EQ(provider.GetChannelsCount(), 3);

    // With no channel included nothing is copied.
    const Raster none = provider.ReadBlock({0, 0, 0}, {4, 4, 1}, 0);
    ASSERT_EQ(none.GetDataType(), Raster::RGB8);
    // Value is 17 at this pixel, so a zero shows that no sample was written. The raster is still
    // RGB8, after the three channels of the file.
    EXPECT_EQ(SampleAt<uint8_t>(none, 1, 1, 0, 0), 0);

    // Asked for as 2 then 0, yet the raster holds CH1 first and CH3 second.
    provider.SetIncludedChannels({2, 0});
    EXPECT_EQ(provider.GetChannelsCount(), 2);
    const Raster two = provider.ReadBlock({1, 1, 2}, {5, 3, 2}, 2);
    ASSERT_EQ(two.GetDataType(), Raster::RG8);
    for (int s = 0; s < 2; ++s)
        for (int x = 0; x < 5; ++x) {
            // Row 2 of a block starting at y 1 is row 3 of the file. At x 0, slice 0 the value is
            // 1 + 48 + 400 + 14000 = 14449, stored in one byte as 113.
            EXPECT_EQ(SampleAt<uint8_t>(two, x, 2, s, 0), uint8_t(FakeOlympus::Value(0, 1 + x, 3, 2 + s, 2, 0)));
            EXPECT_EQ(SampleAt<uint8_t>(two, x, 2, s, 1), uint8_t(FakeOlympus::Value(2, 1 + x, 3, 2 + s, 2, 0)));
        }
    EXPECT_EQ(fake.LiveHandles(), 0u);
}

TEST(OlympusReaderTest, LibraryStartsWithTheFirstReaderAndEndsWithTheLast) {
    FakeOlympus fake;
    const int before = OlympusReader::GetInstanceCount();
    // The count is shared by all readers. One left over from elsewhere would keep the first reader
    // here from starting the library, and the counts below would be wrong.
    ASSERT_EQ(before, 0);
    auto first = std::make_unique<OlympusReader>();
    auto second = std::make_unique<OlympusReader>();
    EXPECT_EQ(fake.initialized, 1);
    first.reset();
    EXPECT_EQ(fake.terminated, 0);
    second.reset();
    EXPECT_EQ(fake.terminated, 1);
    EXPECT_EQ(OlympusReader::GetInstanceCount(), 0);
}

TEST(OlympusReaderTest, AxisPositionsFollowRegionsAndAxes) {
    using Area = OlympusReader::Area;
    struct Case {
        const char* name;
        std::vector<std::wstring> regions;
        std::vector<std::pair<std::wstring, int64_t>> axes;
        // Pairs of axis and position; the comparison covers their order too.
        std::vector<std::pair<int32_t, int64_t>> expected;
    };
    const int32_t T = Olympus::AxisTime, Z = Olympus::AxisZ, L = Olympus::AxisLambda;
    // The positions passed below are wavelength 1, plane 2 and frame 4. A line region keeps the
    // plane for a listed z axis even when its size is 0, while the lambda case drops an empty one.
    // With no regions and no axes the frame alone remains.
    const std::vector<Case> cases = {
        {"point", {L"PointROI"}, {{L"ZSTACK", 5}, {L"LAMBDA", 3}}, {{T, 4}}},
        {"mapping with z", {L"MappingROI"}, {{L"ZSTACK", 5}}, {{Z, 2}, {T, 4}}},
        {"mapping without z", {L"MappingROI"}, {{L"TIMELAPSE", 5}}, {{T, 4}}},
        {"lambda", {}, {{L"LAMBDA", 3}, {L"ZSTACK", 5}, {L"TIMELAPSE", 6}}, {{L, 1}, {Z, 2}, {T, 4}}},
        {"lambda, empty z", {}, {{L"LAMBDA", 3}, {L"ZSTACK", 0}}, {{L, 1}}},
        {"z and t", {}, {{L"ZSTACK", 5}, {L"TIMELAPSE", 6}}, {{Z, 2}, {T, 4}}},
        {"neither", {}, {}, {{T, 4}}},
        {"line, z listed empty", {L"LineROI"}, {{L"ZSTACK", 0}}, {{Z, 2}}},
        {"line, nothing", {L"FreeLineROI"}, {}, {}},
    };
    for (const Case& c : cases) {
        Area area;
        area.regionTypes = c.regions;
        for (const auto& [axis, size] : c.axes) {
            area.axes.push_back(axis);
            area.maxSize[axis] = size;
        }
        EXPECT_EQ(OlympusReader::AxisPositions(area, 1, 2, 4), c.expected) << c.name;
    }
}

TEST(OlympusReaderTest, WavelengthsAndAreasWriteOneAfterTheOther) {
    FakeOlympus fake;
    fake.axes = {{L"LAMBDA", 3}, {L"ZSTACK", 2}};
    fake.areas = 2;
    DataProvider provider = OpenOlympus("/data/stack.oir").ValueOr({});
    provider.SetIncludedChannels({0});
    const Raster r = provider.ReadBlock({0, 0, 0}, {4, 4, 2}, 0);
    // The last wavelength written stands.
    EXPECT_EQ(SampleAt<uint16_t>(r, 1, 1, 1, 0), uint16_t(FakeOlympus::Value(0, 1, 1, 1, 0, 2)));
    // Two areas, three wavelengths and two planes make 12 requests, so no combination is skipped
    // even though later ones overwrite earlier ones.
    EXPECT_EQ(fake.imageRequests.size(), 2u * 3u * 2u);
    EXPECT_EQ(fake.imageRequests.back().front().axis, Olympus::AxisLambda);
}

TEST(OlympusReaderTest, WithoutTheLibraryNothingOpens) {
    QvTest::LogRecorder log;
    // The refused reader itself, as its open leaves it.
    auto reader = std::make_shared<OlympusReader>();
    (void)reader->OpenFile("/data/stack.oir");
    // Built straight on the reader, so the provider can be questioned although the open was
    // refused.
    DataProvider provider(reader);
    EXPECT_TRUE(log.Contains("The Olympus library could not open /data/stack.oir"));
    EXPECT_EQ(provider.GetSize(), glm::ivec3(0));
    EXPECT_EQ(provider.GetChannelsCount(), 0);
    // Emptied so that the next message can come only from the read.
    log.Clear();
    EXPECT_FALSE(provider.ReadBlock({0, 0, 0}, {4, 4, 1}, 0).Valid());
    EXPECT_TRUE(log.Contains("without an open file"));
}

}  // namespace
