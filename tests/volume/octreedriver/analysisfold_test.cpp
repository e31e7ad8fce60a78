/*
 * Runs the CPU side of the volume analysis on small inputs whose results can be worked out by
 * hand; no test here sets up a GL context. The cases cover choosing a threshold from a histogram,
 * deriving a window and a threshold from a 256-bin normalised histogram, and folding per-block
 * counters into weighted sums. In the normalised histograms each vec4 component is one channel,
 * and the channel index passed to a call picks the component.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "volume/octreedriver/analysispasses.h"

namespace {

TEST(HistogramThreshold, ChoosesTheFirstBestSplit) {
    struct Case {
        std::vector<double> histogram;
        int expected;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, 4},
        {{5, 0, 0, 5}, 0},                 // three splits score alike: the first wins
        {{0, 10, 0, 0, 0, 0, 10, 0}, 1},   // splits 1 to 5 tie
        {{0, 0, 0, 0, 0}, 0},
        {{3}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComputeHistogramThreshold(c.histogram), c.expected) << c.histogram.size() << " bins";
    }
}

TEST(HistogramThreshold, SplitsTwoSeparatedModes) {
    std::vector<double> h(255, 0.0);
    for (int v = 20; v < 40; ++v) h[size_t(v)] = 100.0;
    for (int v = 180; v < 200; ++v) h[size_t(v)] = 50.0;
    const int t = ComputeHistogramThreshold(h);
    // Splits 39 to 179 all separate the modes in the same way, since bins 40 to 179 are empty. Any
    // of them is accepted here.
    EXPECT_GE(t, 39);
    EXPECT_LT(t, 180);
}

// Fills the first channel alone. The caller picks values that sum to 1 and bins below 256, as the
// index is not checked.
std::vector<glm::vec4> Normalised(std::initializer_list<std::pair<int, float>> entries) {
    std::vector<glm::vec4> f(256, glm::vec4(0.0f));
    for (const auto& [bin, value] : entries) f[size_t(bin)].x = value;
    return f;
}

TEST(AutoWindow, CutsTheSaturatedFractionsOfTheNonZeroVoxels) {
    struct Case {
        const char* name;
        std::vector<glm::vec4> f;
        glm::vec2 saturation;
        glm::ivec2 expected;
    };
    // The low end is one bin below the first bin kept, the high end the last bin kept. With 0.3
    // cut on each side, bin 10 (0.25) goes but bin 20 would bring the sum to 0.5, so low is 19;
    // from the top bin 40 goes and 30 stays.
    const Case cases[] = {
        {"half zero, half at 200", Normalised({{0, 0.5f}, {200, 0.5f}}), {0.3f, 0.0f}, {199, 200}},
        {"all zero keeps the full range", Normalised({{0, 1.0f}}), {0.3f, 0.0f}, {0, 255}},
        {"spread, nothing cut", Normalised({{10, 0.25f}, {20, 0.25f}, {30, 0.25f}, {40, 0.25f}}), {0.0f, 0.0f},
         {9, 40}},
        {"spread, low quarter and high quarter cut", Normalised({{10, 0.25f}, {20, 0.25f}, {30, 0.25f}, {40, 0.25f}}),
         {0.3f, 0.3f}, {19, 30}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnalysisPasses::AutoWindowBins(c.f, 0, c.saturation), c.expected) << c.name;
    }
}

TEST(AutoWindow, StoredValuesGiveTheNativeBinFractions) {
    EXPECT_FLOAT_EQ(AnalysisPasses::LogParameterForBin(0), -4.0f);
    EXPECT_NEAR(AnalysisPasses::LogParameterForBin(255), 0.0f, 1e-6f);
    for (int bin : {1, 50, 199, 200}) {
        // The log-scaled parameter's native value: (exp(stored) - E) / (1 - E).
        const float E = std::exp(-4.0f);
        const float native = (std::exp(AnalysisPasses::LogParameterForBin(bin)) - E) / (1.0f - E);
        EXPECT_NEAR(native, float(bin) / 255.0f, 1e-5f) << bin;
    }
}

TEST(AutoThreshold, UsesTheNonZeroBinsAndZeroForAnEmptyChannel) {
    EXPECT_EQ(AnalysisPasses::AutoThresholdBin(Normalised({{0, 1.0f}}), 0), 0);
    std::vector<glm::vec4> f(256, glm::vec4(0.0f));
    // The same 1 to 8 ramp as in the first split case, and the same result 4, although the ramp
    // starts at bin 1 here.
    for (int v = 1; v <= 8; ++v) f[size_t(v)].y = float(v);
    EXPECT_EQ(AnalysisPasses::AutoThresholdBin(f, 1), 4);
}

TEST(HistogramFold, WeightsEachBlockAndChecksSizes) {
    // Two blocks, one channel, two bins: counters (b0: 1, 2), (b1: 3, 4), extras (5, 6).
    const std::vector<uint32_t> counters{1, 2, 3, 4, 5, 6};
    const AnalysisPasses::HistogramSums sums = AnalysisPasses::FoldHistogram(counters, {1.0f, 8.0f}, 1, 2);
    ASSERT_EQ(sums.histogram.size(), 2u);
    EXPECT_EQ(sums.histogram[0].x, 1.0f + 24.0f);
    EXPECT_EQ(sums.histogram[1].x, 2.0f + 32.0f);
    EXPECT_EQ(sums.totals.x, 59.0f);
    EXPECT_EQ(sums.extra, 5.0f + 48.0f);
    // Three counters where two blocks of two bins and two extras need six: the fold returns an
    // empty histogram.
    EXPECT_TRUE(AnalysisPasses::FoldHistogram({1, 2, 3}, {1.0f, 8.0f}, 1, 2).histogram.empty());
}

}  // namespace
