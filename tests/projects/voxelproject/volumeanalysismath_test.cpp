// The arithmetic of the volume analysis: mask-statistics rows against a numpy reference on
// synthetic bins, and channel totals read at the project's sample type and channel count.
#include "projects/voxelproject/volumeanalysismath.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "voxels/raster.h"

namespace {

using VolumeAnalysis::MaskRowInput;

std::string Join(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + fields[i];
    return line;
}

// The rules of fixtures/maskstatistics_reference.py, which wrote the expected rows with numpy.
float TwoBins(int i, int c) { return c == 0 ? (i == 10 ? 0.25f : i == 20 ? 0.75f : 0.0f) : 0.0f; }
float Spread(int i, int c) { return (i + c) % 5 == 0 ? float((i * 37 + c * 101) % 29) / 64.0f : 0.0f; }
float LastEmpty(int i, int c) { return c == 3 ? 0.0f : (i % 3 == c ? float((i * 13 + c * 7) % 11) / 64.0f : 0.0f); }

std::vector<glm::vec4> Bins(float (*rule)(int, int), int channels) {
    std::vector<glm::vec4> bins(256, glm::vec4(0.0f));
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < channels; ++c) bins[size_t(i)][c] = rule(i, c);
    return bins;
}

TEST(MaskStatisticsRow, MatchesTheNumpyReferenceOnSyntheticBins) {
    struct Case {
        MaskRowInput input;
        float (*rule)(int, int);
    };
    // Id, volume, means, region extent, channels: one mask with values only in bins 10 and
    // 20; three channels spread over the range; a region of no extent (a zero voxel size);
    // four channels of which the last holds nothing.
    const Case cases[] = {
        {{3, 123.5f, glm::vec4(17.5f, 0, 0, 0), glm::vec3(2.0f, 3.0f, 0.5f), 1}, TwoBins},
        {{7, 4096.0f, glm::vec4(100.25f, 80.5f, 60.75f, 0), glm::vec3(1.5f, 2.0f, 4.0f), 3}, Spread},
        {{9, 10.0f, glm::vec4(12.0f, 30.0f, 0, 0), glm::vec3(0.0f, 5.0f, 5.0f), 2}, Spread},
        {{65535, 0.5f, glm::vec4(40.0f, 50.0f, 60.0f, -1.0f), glm::vec3(1.0f), 4}, LastEmpty},
    };
    std::ifstream expected(std::string(QV_VOXELPROJECT_TEST_DIR) + "/fixtures/maskstatistics_expected.txt");
    ASSERT_TRUE(expected.is_open());
    for (const Case& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        const std::vector<std::string> row =
            VolumeAnalysis::MaskStatisticsRow(c.input, Bins(c.rule, c.input.channelCount));
        EXPECT_EQ(Join(row), line) << "mask " << c.input.maskId;
        EXPECT_EQ(row.size(), VolumeAnalysis::MaskStatisticsColumns(c.input.channelCount).size());
        for (const std::string& field : row) EXPECT_EQ(field.find("nan"), std::string::npos) << field;
    }
}

TEST(MaskStatisticsRow, EmptyHistogramGivesNoNaN) {
    MaskRowInput input{4, 0.0f, glm::vec4(0.0f), glm::vec3(1.0f), 2};
    EXPECT_EQ(Join(VolumeAnalysis::MaskStatisticsRow(input, {})),
              "4,0.000000,255.000000,0.000000,0.000000,0.000000,0.000000,255.000000,0.000000,0.000000,0.000000,0.000000");
}

TEST(MaskStatisticsColumns, NamesEveryChannelInOrder) {
    const auto columns = VolumeAnalysis::MaskStatisticsColumns(2);
    ASSERT_EQ(columns.size(), 12u);
    EXPECT_EQ(columns[0], "Mask ID");
    EXPECT_EQ(columns[1], "Volume");
    EXPECT_EQ(columns[2], "Ch. 1 Min Intensity");
    EXPECT_EQ(columns[6], "Ch. 1 Standard Deviation");
    EXPECT_EQ(columns[11], "Ch. 2 Standard Deviation");
}

template <typename T>
Raster Block(Raster::DataType type, int channels, const std::vector<T>& samples, const glm::ivec3& size) {
    Raster r = Raster::ConstructEmpty(type, size);
    size_t k = 0;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < channels; ++c, ++k)
                    std::memcpy(r.GetScanLinePtr(y, z) + (size_t(x) * channels + c) * sizeof(T), &samples[k % samples.size()],
                                sizeof(T));
    return r;
}

TEST(SumChannels, ReadsTheProjectsSampleTypeAndChannels) {
    // 3 x 2 x 2 voxels (odd width: lines may be padded). Samples cycle through the list, so
    // channel c of voxel v holds samples[(v * channels + c) % size].
    const glm::ivec3 size(3, 2, 2);
    struct Case {
        const char* name;
        Raster block;
        ProjectIO::DataType type;
        int channels;
        std::array<uint64_t, 4> sums;
    };
    const Case cases[] = {
        {"8-bit", Block<uint8_t>(Raster::R8, 1, {255, 1}, size), ProjectIO::UINT8, 1, {6 * 256, 0, 0, 0}},
        // Read as bytes, 60000 would count as 96 + 234 per sample.
        {"16-bit two channels", Block<uint16_t>(Raster::RG16, 2, {60000, 3}, size), ProjectIO::UINT16, 2,
         {12 * 60000, 12 * 3, 0, 0}},
        {"32-bit", Block<uint32_t>(Raster::R32, 1, {100000}, size), ProjectIO::UINT32, 1, {1200000, 0, 0, 0}},
        // Negative and NaN floats add nothing; fractions are cut.
        {"float three channels", Block<float>(Raster::RGBF, 3, {2.75f, -4.0f, std::nanf(""), 1000.5f}, size),
         ProjectIO::FLOAT, 3, {3006, 3006, 3006, 0}},
        {"8-bit four channels", Block<uint8_t>(Raster::RGBA8, 4, {1, 2, 3, 4}, size), ProjectIO::UINT8, 4,
         {12, 24, 36, 48}},
    };
    for (const Case& c : cases) {
        std::array<uint64_t, 4> sums{9, 9, 9, 9};
        std::string error;
        ASSERT_TRUE(VolumeAnalysis::SumChannels(c.block, c.type, c.channels, sums, error)) << c.name << ": " << error;
        EXPECT_EQ(sums, c.sums) << c.name;
    }
}

TEST(SumChannels, RefusesWhatItCannotSum) {
    std::array<uint64_t, 4> sums{};
    std::string error;
    const Raster half = Raster::ConstructEmpty(Raster::RHF, glm::ivec3(2));
    EXPECT_FALSE(VolumeAnalysis::SumChannels(half, ProjectIO::HALF_FLOAT, 1, sums, error));
    EXPECT_EQ(error, "Cannot compute average gray values for half float data.");
    EXPECT_FALSE(VolumeAnalysis::SumChannels(half, ProjectIO::DataType(9), 1, sums, error));
    EXPECT_EQ(error, "Cannot compute average gray values for unknown data type.");
    // A block that does not hold the project's samples is not read at the wrong width.
    const Raster bytes = Block<uint8_t>(Raster::R8, 1, {7}, glm::ivec3(2));
    EXPECT_FALSE(VolumeAnalysis::SumChannels(bytes, ProjectIO::UINT16, 1, sums, error));
    EXPECT_FALSE(VolumeAnalysis::SumChannels(bytes, ProjectIO::UINT8, 2, sums, error));
    EXPECT_FALSE(VolumeAnalysis::SumChannels(Raster(), ProjectIO::UINT8, 1, sums, error));
    EXPECT_EQ(sums, (std::array<uint64_t, 4>{0, 0, 0, 0}));
}

}  // namespace
