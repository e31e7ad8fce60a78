/*
 * Compares Raster::DownSample2X with slow, plainly written references, for both averaging and
 * majority voting. SampleAt states which eight source voxels feed a result voxel, and both
 * references depend on it. Pseudo-random rasters supply the input, with fixed seeds so that a
 * failure repeats. Averages are computed in double, then matched exactly for integers and within a
 * tolerance for floats. Small 2x2x2 cells, each shrinking to one voxel, pin down rounding and ties
 * by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include <glm/gtc/packing.hpp>

#include "voxels/raster.h"
#include "voxels/projectsampletypes.h"
#include "rastertestutil.h"
#include "support/testsupport.h"

namespace {

using QvTest::Sample;

// Source voxel of sample k (bit 0 x, bit 1 y, bit 2 z) of result voxel p, written out from
// the rule: an axis uses its second sample only below (result extent - edge).
glm::ivec3 SampleAt(glm::ivec3 p, int k, glm::ivec3 half, glm::ivec3 edge) {
    glm::ivec3 s;
    // With 13 result voxels and edge 1, p = 11 reads 22 and 23, but p = 12 reads 24 twice. An edge
    // larger than the extent makes the limit negative, so no voxel on that axis takes a second
    // sample.
    for (int a = 0; a < 3; ++a) s[a] = 2 * p[a] + (((k >> a) & 1) && p[a] < half[a] - edge[a] ? 1 : 0);
    return s;
}

// Every sample of the source as a double, whatever its type.
double ReadAsDouble(const Raster& r, glm::ivec3 v, int c, ProjectIO::DataType type) {
    switch (type) {
        case ProjectIO::UINT8: return Sample<uint8_t>(r, v.x, v.y, v.z, c);
        case ProjectIO::UINT16: return Sample<uint16_t>(r, v.x, v.y, v.z, c);
        case ProjectIO::UINT32: return Sample<uint32_t>(r, v.x, v.y, v.z, c);
        case ProjectIO::FLOAT: return Sample<float>(r, v.x, v.y, v.z, c);
        // Half floats are stored as 16-bit patterns and must be unpacked before they can be
        // averaged as numbers.
        case ProjectIO::HALF_FLOAT: return glm::unpackHalf1x16(Sample<uint16_t>(r, v.x, v.y, v.z, c));
    }
    return 0;
}

// Pseudo-random samples spread over the whole range of each type, so that sums overflow
// any accumulator that is too narrow.
Raster RandomRaster(Raster::DataType type, glm::ivec3 size, uint32_t seed) {
    ProjectIO::DataType sample;
    ProjectIO::Channels channels;
    // Splits the raster type into the type of one sample and the number of channels, which bounds
    // the innermost loop below.
    ProjectIO::RasterTypeToDataTypeAndChannel(type, sample, channels);
    Raster r = Raster::ConstructEmpty(type, size);
    uint32_t state = seed;
    auto next = [&state] {
        // A linear congruential generator; unsigned arithmetic wraps modulo 2^32. Its low bits
        // repeat soonest, so the narrow types below take the high ones.
        state = state * 1664525u + 1013904223u;
        return state;
    };
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < channels; ++c) {
                    const uint32_t n = next();
                    switch (sample) {
                        case ProjectIO::UINT8: QvTest::SetSample<uint8_t>(r, x, y, z, c, n >> 24); break;
                        case ProjectIO::UINT16: QvTest::SetSample<uint16_t>(r, x, y, z, c, n >> 16); break;
                        // Forcing the top four bits makes every value at least 0xf0000000, so even
                        // two of them overflow a 32-bit sum.
                        case ProjectIO::UINT32: QvTest::SetSample<uint32_t>(r, x, y, z, c, n | 0xf0000000u); break;
                        // 24 bits fit a float exactly, so scaling by 2^-24 gives values from 0 to
                        // just below 1 without rounding.
                        case ProjectIO::FLOAT: QvTest::SetSample<float>(r, x, y, z, c, (n >> 8) * 0x1p-24f); break;
                        case ProjectIO::HALF_FLOAT:
                            QvTest::SetSample<uint16_t>(r, x, y, z, c, glm::packHalf1x16((n >> 8) * 0x1p-24f * 4.0f));
                            break;
                    }
                }
    return r;
}

void ExpectMeanMatchesReference(const Raster& source, const Raster& result, glm::ivec3 edge) {
    ProjectIO::DataType sample;
    ProjectIO::Channels channels;
    ProjectIO::RasterTypeToDataTypeAndChannel(source.GetDataType(), sample, channels);
    const glm::ivec3 half = source.GetSize() / 2;
    // A failed ASSERT leaves only this function, so the caller has to test HasFatalFailure itself.
    ASSERT_EQ(result.GetSize(), half);
    ASSERT_EQ(result.GetDataType(), source.GetDataType());
    for (int z = 0; z < half.z; ++z)
        for (int y = 0; y < half.y; ++y)
            for (int x = 0; x < half.x; ++x)
                for (int c = 0; c < channels; ++c) {
                    // A double holds integers exactly up to 2^53, and eight 32-bit samples stay
                    // below 2^35, so the integer reference has no rounding error.
                    double sum = 0;
                    for (int k = 0; k < 8; ++k) sum += ReadAsDouble(source, SampleAt({x, y, z}, k, half, edge), c, sample);
                    const double mean = sum / 8;
                    const double got = ReadAsDouble(result, {x, y, z}, c, sample);
                    // Integer results must equal the mean rounded with halves going up: a sum of
                    // 12 gives 1.5 and then 2. Half floats get a relative tolerance because they
                    // keep only 11 significant bits; for small means the absolute 1e-3 takes over.
                    if (sample == ProjectIO::FLOAT)
                        ASSERT_NEAR(got, mean, 1e-6) << x << "," << y << "," << z;
                    else if (sample == ProjectIO::HALF_FLOAT)
                        ASSERT_NEAR(got, mean, std::max(1e-3, mean * 1e-3)) << x << "," << y << "," << z;
                    else
                        ASSERT_EQ(got, std::floor(mean + 0.5)) << x << "," << y << "," << z << " channel " << c;
                }
}

TEST(DownSampleTest, MeanPyramidsAgainstReference) {
    const Raster::DataType types[] = {Raster::R8,  Raster::RGB8, Raster::R16,  Raster::RG16,  Raster::RGBA16,
                                      Raster::R32, Raster::RG32, Raster::RF,   Raster::RGBF,  Raster::RHF,
                                      Raster::RGBAHF};
    // {0, 2, 1} treats the axes differently, which exposes mixed-up axes. With 9 the first level
    // still pairs samples for x below 13 - 9 = 4, while y and z have none left to pair.
    const glm::ivec3 edges[] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 1}, {1, 1, 1}, {9, 9, 9}};
    for (Raster::DataType type : types) {
        for (glm::ivec3 edge : edges) {
            SCOPED_TRACE(testing::Message() << "type " << type << " edge " << edge.x << edge.y << edge.z);
            Raster level = RandomRaster(type, {27, 18, 11}, 17u + type);
            // 27x18x11 -> 13x9x5 -> 6x4x2 -> 3x2x1: odd extents and overhangs at every level.
            for (int step = 0; step < 3; ++step) {
                const Raster next = level.DownSample2X(edge);
                // Each step is checked against the level it was made from, so an error is reported
                // at the step that causes it and not carried on.
                ExpectMeanMatchesReference(level, next, edge);
                // Stops after the first bad voxel; otherwise the remaining types, edges and steps
                // would keep running.
                if (HasFatalFailure()) return;
                level = next;
            }
        }
    }
}

TEST(DownSampleTest, WorkedExamples) {
    auto cell = [](Raster::DataType type, auto values) {
        Raster r = Raster::ConstructEmpty(type, {2, 2, 2});
        for (int k = 0; k < 8; ++k) {
            const glm::ivec3 v = Raster::GetMask(k);
            // The element type of values decides which sample type is written, so it must match
            // the raster type passed in.
            QvTest::SetSample(r, v.x, v.y, v.z, 0, values[k]);
        }
        return r;
    };
    using u8 = std::array<uint8_t, 8>;
    // The sum is 3, and 3 / 8 = 0.375 rounds down to 0.
    EXPECT_EQ(Sample<uint8_t>(cell(Raster::R8, u8{0, 0, 0, 0, 0, 0, 1, 2}).DownSample2X(), 0, 0, 0), 0);
    EXPECT_EQ(Sample<uint8_t>(cell(Raster::R8, u8{1, 1, 1, 1, 2, 2, 2, 2}).DownSample2X(), 0, 0, 0), 2);  // 1.5 up
    // The sum of 2040 doesn't fit a byte, so an 8-bit accumulator would fail here.
    EXPECT_EQ(Sample<uint8_t>(cell(Raster::R8, u8{255, 255, 255, 255, 255, 255, 255, 255}).DownSample2X(), 0, 0, 0),
              255);
    // Float means keep their fraction rather than rounding 0..1 data to 0 or 1.
    using f = std::array<float, 8>;
    EXPECT_FLOAT_EQ(Sample<float>(cell(Raster::RF, f{.4f, .4f, .4f, .4f, .4f, .4f, .4f, .4f}).DownSample2X(), 0, 0, 0),
                    0.4f);
    EXPECT_FLOAT_EQ(Sample<float>(cell(Raster::RF, f{0, 1, 0, 1, 0, 1, 0, 0}).DownSample2X(), 0, 0, 0), 0.375f);
    // Half floats are averaged too.
    std::array<uint16_t, 8> h{};
    // Four times 0.25 and four times 0.5 add up to 3, and 3 / 8 = 0.375 has an exact half float,
    // so equality can be required.
    for (int k = 0; k < 8; ++k) h[k] = glm::packHalf1x16(k < 4 ? 0.25f : 0.5f);
    EXPECT_EQ(glm::unpackHalf1x16(Sample<uint16_t>(cell(Raster::RHF, h).DownSample2X(), 0, 0, 0)), 0.375f);

    EXPECT_EQ(Raster::ConstructEmpty(Raster::R8, {5, 5, 5}).DownSample2X().GetSize(), glm::ivec3(2, 2, 2));
    // An extent of 1 halves to 0. The result keeps its other extents but holds no data, so callers
    // building a pyramid must stop before this point.
    const Raster flat = Raster::ConstructEmpty(Raster::R8, {1, 8, 8}).DownSample2X();
    EXPECT_EQ(flat.GetSize(), glm::ivec3(0, 4, 4));
    EXPECT_EQ(flat.GetDataSize(), 0u);
    EXPECT_FALSE(flat.Valid());
}

// The value whose count first rises above every earlier count, written with a map.
uint32_t MajorityReference(const std::array<uint32_t, 8>& samples) {
    std::map<uint32_t, int> counts;
    // Only a strictly higher count replaces best, so on a tie the value that got to that count
    // first wins.
    uint32_t best = samples[0];
    int bestCount = 0;
    for (uint32_t s : samples)
        if (++counts[s] > bestCount) {
            bestCount = counts[s];
            best = s;
        }
    return best;
}

TEST(DownSampleTest, MajorityVotes) {
    auto vote16 = [](std::array<uint16_t, 8> values) {
        Raster r = Raster::ConstructEmpty(Raster::R16, {2, 2, 2});
        for (int k = 0; k < 8; ++k) {
            const glm::ivec3 v = Raster::GetMask(k);
            QvTest::SetSample<uint16_t>(r, v.x, v.y, v.z, 0, values[k]);
        }
        return Sample<uint16_t>(r.DownSample2X({0, 0, 0}, true), 0, 0, 0);
    };
    // 7 leads with two votes, then 9 reaches three at the seventh sample. The last 5 also reaches
    // three, but too late to replace it.
    EXPECT_EQ(vote16({5, 7, 7, 5, 9, 9, 9, 5}), 9);
    // 7 gets its fourth vote before 5 does, so the four-to-four tie goes to 7.
    EXPECT_EQ(vote16({5, 5, 7, 7, 7, 7, 5, 5}), 7);
    // Eight different values get one vote each, so the first sample stays.
    EXPECT_EQ(vote16({1, 2, 3, 4, 5, 6, 7, 8}), 1);
    EXPECT_EQ(vote16({0x1234, 0x1234, 0x1234, 0x1234, 0x1234, 0x1234, 0x1234, 0x1234}), 0x1234);

    // Labels of few values so that votes are contested; R8 votes on its one byte and must
    // not spill into the next voxel or past the buffer (the result's lines are exactly 4 bytes).
    for (Raster::DataType type : {Raster::R16, Raster::R8, Raster::RG8}) {
        for (glm::ivec3 edge : {glm::ivec3(0), glm::ivec3(1, 0, 1)}) {
            SCOPED_TRACE(testing::Message() << "type " << type);
            Raster source = RandomRaster(type, {8, 6, 5}, 3);
            const size_t bytes = source.GetBytesPerVoxel();
            // Works on raw bytes, so an R8 voxel has three possible labels and a two-byte voxel
            // nine.
            for (size_t i = 0; i < source.GetDataSize(); ++i) source.GetBuffer().get()[i] %= 3;
            const Raster result = source.DownSample2X(edge, true);
            const glm::ivec3 half = source.GetSize() / 2;
            for (int z = 0; z < half.z; ++z)
                for (int y = 0; y < half.y; ++y)
                    for (int x = 0; x < half.x; ++x) {
                        std::array<uint32_t, 8> samples{};
                        for (int k = 0; k < 8; ++k) {
                            const glm::ivec3 v = SampleAt({x, y, z}, k, half, edge);
                            // A two-byte voxel is read as one 16-bit word, so RG8 votes on the
                            // pair of channels together and never mixes a red from one voxel with
                            // a green from another.
                            samples[k] = bytes == 1 ? Sample<uint8_t>(source, v.x, v.y, v.z)
                                                    : Sample<uint16_t>(source, v.x, v.y, v.z);
                        }
                        const uint32_t got = bytes == 1 ? Sample<uint8_t>(result, x, y, z)
                                                        : Sample<uint16_t>(result, x, y, z);
                        ASSERT_EQ(got, MajorityReference(samples)) << x << "," << y << "," << z;
                    }
        }
    }
}

}  // namespace
