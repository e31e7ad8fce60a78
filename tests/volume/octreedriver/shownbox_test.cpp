#include "volume/octreedriver/shownbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "volume/octreedriver/blockvaluerange.h"
#include "voxels/raster.h"

namespace {

// A 36 x 24 x 16 block (cells 5 x 3 x 2, the last along x four voxels wide) of zeros with a
// bright voxel in the middle of cell (4, 1, 1) and a dim one in the middle of cell (0, 0, 0).
BlockValueRange TwoSpotRange(Raster::DataType type, int channels, int channel) {
    Raster r = Raster::ConstructEmpty(type, glm::ivec3(36, 24, 16));
    const auto set = [&](int x, int y, int z, uint8_t v) {
        r.GetScanLinePtr(y, z)[size_t(x) * size_t(channels) + size_t(channel)] = v;
    };
    set(33, 10, 11, 200);
    set(3, 3, 3, 100);
    return BlockValueRange::Of(r);
}

ShowRule StrengthRule(float thresholdStart, float windowStart, float thresholdEnd = 1.0f) {
    ShowRule rule;
    rule.kind = ShowRule::Kind::Strength;
    rule.atLeast.x = thresholdStart;
    rule.above.x = windowStart;
    rule.atMost.x = thresholdEnd;
    return rule;
}

const glm::ivec3 k_textureSize(36, 24, 16);
// Cells' spans in texture coordinates.
const glm::vec3 k_brightMin(32.0f / 36.0f, 8.0f / 24.0f, 0.5f), k_brightMax(1.0f, 16.0f / 24.0f, 1.0f);
const glm::vec3 k_dimMax(8.0f / 36.0f, 8.0f / 24.0f, 0.5f);

// The box holds every cell a rule lets show and no more (cells of 8 voxels from texture point
// 0, the partial last one ending at 1); comparisons are the shader's: at least the threshold
// start, strictly above the window start.
TEST(ShownBox, IsTheBoxOfTheCellsTheRuleLetsShow) {
    const BlockValueRange range = TwoSpotRange(Raster::R8, 1, 0);
    const float bright = 200.0f / 255.0f, dim = 100.0f / 255.0f;
    ShowRule surface;
    surface.kind = ShowRule::Kind::Surface;
    surface.atLeast.x = 0.5f;
    surface.above.x = -std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        ShowRule rule;
        bool empty;
        glm::vec3 min, max;
        // Every cell shows: the ray needs no cell look-ups.
        bool everyCell = false;
    } cases[] = {
        {"both spots", StrengthRule(0.0f, 0.0f), false, glm::vec3(0.0f), k_brightMax},
        {"threshold past the dim spot", StrengthRule(0.5f, 0.0f), false, k_brightMin, k_brightMax},
        {"threshold at the bright value", StrengthRule(bright, 0.0f), false, k_brightMin, k_brightMax},
        {"window starting at the dim value", StrengthRule(0.0f, dim), false, k_brightMin, k_brightMax},
        {"window starting at the bright value", StrengthRule(0.0f, bright), true, {}, {}},
        {"threshold past everything", StrengthRule(0.9f, 0.0f), true, {}, {}},
        {"threshold ending below the block's least value", StrengthRule(-1.0f, -1.0f, -0.5f), true, {}, {}},
        {"surface above the dim spot", surface, false, k_brightMin, k_brightMax},
        {"everything", ShowRule(), false, glm::vec3(0.0f), glm::vec3(1.0f)},
        {"window starting below the zeros", StrengthRule(0.0f, -0.1f), false, glm::vec3(0.0f), glm::vec3(1.0f), true},
    };
    for (const Case& c : cases) {
        const ShownBox box = FindShownBox(range, k_textureSize, c.rule);
        EXPECT_EQ(box.empty, c.empty) << c.name;
        EXPECT_EQ(box.everyCell, c.everyCell) << c.name;
        if (box.empty || c.empty) continue;
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(box.min[k], c.min[k]) << c.name << " axis " << k;
            EXPECT_FLOAT_EQ(box.max[k], c.max[k]) << c.name << " axis " << k;
        }
    }
}

// With channel colours every channel has its own comparison: a block whose data is in
// channel 1 shows by channel 1's rule only. Unknown values (half floats) show everywhere.
TEST(ShownBox, ChannelsShowByTheirOwnRuleAndUnknownValuesShowEverywhere) {
    const BlockValueRange range = TwoSpotRange(Raster::RGBA8, 4, 1);
    ShowRule rule;
    rule.kind = ShowRule::Kind::Strength;
    rule.channels = 4;
    rule.atLeast = glm::vec4(0.0f, 0.9f, 0.0f, 0.0f);
    rule.above = glm::vec4(0.5f, 0.0f, 0.5f, 0.5f);
    EXPECT_TRUE(FindShownBox(range, k_textureSize, rule).empty);
    rule.atLeast.y = 0.5f;
    const ShownBox box = FindShownBox(range, k_textureSize, rule);
    ASSERT_FALSE(box.empty);
    EXPECT_FLOAT_EQ(box.min.x, k_brightMin.x);
    // Channel 0's rule would show the zeros of channel 0 if its window started below zero.
    rule.above.x = -0.1f;
    const ShownBox all = FindShownBox(range, k_textureSize, rule);
    EXPECT_FLOAT_EQ(all.min.x, 0.0f);
    EXPECT_FLOAT_EQ(all.max.x, 1.0f);

    const BlockValueRange unknown = BlockValueRange::Of(Raster::ConstructEmpty(Raster::RHF, k_textureSize));
    ASSERT_FALSE(unknown.IsKnown());
    const ShownBox whole = FindShownBox(unknown, k_textureSize, StrengthRule(0.9f, 0.9f));
    EXPECT_FALSE(whole.empty);
    EXPECT_EQ(whole.min, glm::vec3(0.0f));
    EXPECT_EQ(whole.max, glm::vec3(1.0f));
}

}  // namespace
