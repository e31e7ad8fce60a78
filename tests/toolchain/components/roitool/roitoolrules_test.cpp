// The region tool's value rules as tables: which handle the hand offers, how mask ids step,
// what a shared stroke's flags hold, what the radial menu offers in each state, the holds that
// confirm its menu's commands, and the threshold window of a supervoxel launch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/roitool/roitoolrules.h"
#include "toolchain/components/roitool/roitoolthreshold.h"

namespace {

TEST(RoiHandles, EdgeBeatsAFartherCornerAndTheGrabStartsBelowThreeCentimetres) {
    using K = RoiHandleOffer;
    struct Row {
        float corner, edge;
        bool locked;
        K::Kind kind;
        bool highlighted;
    } rows[] = {
        {0.02f, 0.01f, false, K::k_edge, true},     // the nearer edge wins
        {0.01f, 0.02f, false, K::k_corner, true},
        {0.02f, 0.02f, false, K::k_corner, true},   // a tie goes to the corner
        {0.03f, 0.5f, false, K::k_corner, false},   // exactly 3 cm: offered, not grabbed
        {0.0299f, 0.5f, false, K::k_corner, true},
        {0.19f, 0.5f, false, K::k_corner, false},
        {0.2f, 0.2f, false, K::k_none, false},      // 20 cm is too far for both
        {0.25f, 0.1f, false, K::k_edge, false},
        {0.01f, 0.01f, true, K::k_none, false},     // a locked box offers no handle
    };
    for (const Row& r : rows) {
        const RoiHandleOffer offer = ChooseRoiHandle(r.corner, r.edge, r.locked);
        EXPECT_EQ(offer.kind, r.kind) << r.corner << " " << r.edge;
        EXPECT_EQ(offer.highlighted, r.highlighted) << r.corner << " " << r.edge;
    }
    // The ramp: near red at 3 cm, far blue at 20 cm, green once grabbed.
    EXPECT_EQ(ChooseRoiHandle(0.03f, 1.0f, false).colour, glm::ivec4(255, 15, 15, 235));
    EXPECT_EQ(ChooseRoiHandle(0.2f - 1e-6f, 1.0f, false).colour, glm::ivec4(15, 15, 254, 235));
    EXPECT_EQ(ChooseRoiHandle(0.01f, 1.0f, false).colour, glm::ivec4(25, 235, 15, 255));
}

TEST(RoiHandles, NearestPointTakesTheFirstOfEqualOnes) {
    EXPECT_EQ(FindNearestPoint(glm::vec3(0.0f), {}), -1);
    EXPECT_EQ(FindNearestPoint(glm::vec3(0.0f), {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0.5f, 0, 0)}), 2);
    EXPECT_EQ(FindNearestPoint(glm::vec3(0.0f), {glm::vec3(1, 0, 0), glm::vec3(-1, 0, 0)}), 0);
}

TEST(RoiMaskIds, StepsWrapWithinTheModesRange) {
    struct Row {
        uint16_t id;
        bool bit;
        uint16_t next, previous;
    } rows[] = {
        {16, true, 1, 15},    // bit mode: 16 -> 1
        {255, false, 1, 254}, // 255 -> 1
        {16, false, 17, 15},
        {1, true, 2, 16},     // back from the first: the last
        {1, false, 2, 255},
        {0, false, 1, 255},   // never 65535
        {0, true, 1, 16},
        {200, true, 14, 16},  // an id beyond the bits steps back into them
    };
    for (const Row& r : rows) {
        EXPECT_EQ(NextMaskId(r.id, r.bit), r.next) << r.id << (r.bit ? " bit" : "");
        EXPECT_EQ(PreviousMaskId(r.id, r.bit), r.previous) << r.id << (r.bit ? " bit" : "");
    }
    EXPECT_EQ(MaskColourIndex(17), 1);
    EXPECT_EQ(MaskColourIndex(16), 16);
    EXPECT_EQ(MaskColourIndex(0), 0);
}

TEST(RoiMaskIds, StrokeFlagsNeverTakeAnIdAbove255) {
    EXPECT_EQ(MaskStrokeFlags(3, false, false, false), 3u);
    EXPECT_EQ(MaskStrokeFlags(3, true, true, true), 3u + 512u + 256u + 4096u);
    EXPECT_EQ(MaskStrokeFlags(255, false, false, false), 255u);
    // 512 would read as an erase, 4096 as a blank stroke: refused instead.
    EXPECT_FALSE(MaskStrokeFlags(256, false, false, false));
    EXPECT_FALSE(MaskStrokeFlags(512, false, false, false));
    EXPECT_FALSE(MaskStrokeFlags(0, false, false, false));
}

TEST(RoiRadial, LayoutFollowsTheState) {
    using A = RoiRadialAction;
    auto layout = [](bool locked, bool drawn, int mode, int visibility, bool block, bool attached, bool shared) {
        RoiRadialState s;
        s.locked = locked;
        s.drawn = drawn;
        s.mode = mode;
        s.visibility = visibility;
        s.blockMode = block;
        s.attached = attached;
        s.multiplayer = shared;
        std::array<A, 4> actions;
        const auto sections = RoiRadialLayout(s);
        for (int i = 0; i < 4; ++i) actions[size_t(i)] = sections[size_t(i)].action;
        return std::make_pair(actions, sections);
    };
    struct Row {
        bool locked, drawn;
        int mode, visibility;
        bool block, attached, shared;
        std::array<A, 4> expect;
        const char* label3;
    } rows[] = {
        {true, true, k_maskPaint, 1, false, false, false, {A::CycleVisibility, A::None, A::PreviousMask, A::NextMask}, "Next Mask"},
        {true, true, k_maskSelect, 0, false, false, false, {A::CycleVisibility, A::None, A::PreviousMask, A::NextMask}, "Next Mask"},
        {true, true, k_maskMerge, 1, false, false, false, {A::CycleVisibility, A::None, A::ClearPick, A::Undo}, "Undo"},
        {true, true, k_maskMerge, 1, true, false, false, {A::CycleVisibility, A::None, A::ClearPick, A::None}, ""},
        {true, true, k_maskDelete, 1, false, false, false, {A::CycleVisibility, A::None, A::None, A::Undo}, "Undo"},
        {true, true, k_maskDilate, 2, false, false, false, {A::CycleVisibility, A::None, A::LimitDilation, A::ResetLimit}, "Reset Limit"},
        {false, true, 0, 1, false, false, false, {A::None, A::SaveOverlapping, A::Discard, A::Lock}, "Save ROI"},
        {false, true, 0, 1, true, false, false, {A::None, A::None, A::Discard, A::Lock}, "Lock ROI"},
        {false, false, 0, 1, false, false, false, {A::MaximumDepth, A::HighestResolution, A::None, A::BlockOnly}, "Mask Block Rendering Only Mode"},
        {false, false, 0, 1, false, true, false, {A::None, A::None, A::None, A::None}, ""},
        {false, false, 0, 1, false, false, true, {A::None, A::None, A::None, A::None}, ""},
    };
    for (const Row& r : rows) {
        const auto [actions, sections] = layout(r.locked, r.drawn, r.mode, r.visibility, r.block, r.attached, r.shared);
        EXPECT_EQ(actions, r.expect) << "locked " << r.locked << " drawn " << r.drawn << " mode " << r.mode;
        EXPECT_EQ(sections[3].label, r.label3) << "locked " << r.locked << " drawn " << r.drawn << " mode " << r.mode;
    }
    const char* visibilityLabels[] = {"Show Masks", "Hide Unmasked", "Hide Masks"};
    for (int v = 0; v < 3; ++v)
        EXPECT_EQ(layout(true, true, 0, v, false, false, false).second[0].label, visibilityLabels[v]);
}

TEST(RoiCountdowns, EachHoldFiresAfterItsTimeAndAReleaseCancels) {
    for (const float seconds : {2.5f, 1.5f, 0.5f, 1.0f, 2.0f}) {
        float held = 0.0f;
        int frames = 0;
        HoldStep step = HoldStep::k_filling;
        while ((step = AdvanceHold(held, seconds, true, 0.1f)) == HoldStep::k_filling) ++frames;
        EXPECT_EQ(step, HoldStep::k_fired) << seconds;
        // It fires on the frame whose hold passes the time, not before and not a frame late.
        EXPECT_GE((frames + 1) * 0.1f, seconds - 0.01f) << seconds;
        EXPECT_LE((frames + 1) * 0.1f, seconds + 0.11f) << seconds;

        held = 0.0f;
        for (float t = 0.0f; t < seconds * 0.8f; t += 0.1f)
            ASSERT_EQ(AdvanceHold(held, seconds, true, 0.1f), HoldStep::k_filling);
        EXPECT_GT(HoldPercent(held, seconds), 50.0f);
        EXPECT_EQ(AdvanceHold(held, seconds, false, 0.1f), HoldStep::k_cancelled) << seconds;
    }
    // A hold that may not advance (trimming while dilating) never fires; bad steps add nothing.
    float trim = 0.0f;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(AdvanceHold(trim, 0.5f, true, 0.1f, false), HoldStep::k_filling);
    EXPECT_EQ(AdvanceHold(trim, 0.5f, true, std::nanf(""), true), HoldStep::k_filling);
    EXPECT_EQ(AdvanceHold(trim, 0.5f, true, -5.0f, true), HoldStep::k_filling);
    EXPECT_EQ(trim, 0.0f);
}

TEST(RoiMenuValues, OnlyWholeNumbersParse) {
    struct Row {
        const char* text;
        bool ok;
        int value;
    } rows[] = {{"3", true, 3}, {"-2", true, -2}, {"", false, 0}, {"3x", false, 0}, {" 3", false, 0},
                {"2.5", false, 0}, {"99999999999", false, 0}, {"abc", false, 0}};
    for (const Row& r : rows) {
        int value = 0;
        EXPECT_EQ(ParseMenuInteger(r.text, value), r.ok) << r.text;
        if (r.ok) {
            EXPECT_EQ(value, r.value) << r.text;
        }
    }
}

// A raster of one row of samples, each voxel `channels` samples of type T.
template <class T>
Raster Row(Raster::DataType type, const std::vector<T>& samples, int channels) {
    Raster r = Raster::ConstructEmpty(type, glm::ivec3(int(samples.size()) / channels, 1, 1));
    std::memcpy(r.GetScanLinePtr(0, 0), samples.data(), samples.size() * sizeof(T));
    return r;
}

std::vector<int> Marked(const Raster& foreground) {
    std::vector<int> out;
    const unsigned char* row = foreground.GetScanLinePtr(0, 0);
    for (int x = 0; x < foreground.GetSize().x; ++x) out.push_back(row[x]);
    return out;
}

TEST(RoiThreshold, EightBitWindowExcludesBothBounds) {
    const auto window = ThresholdWindow({0.2f, 0.6f}, {0, 0}, {1, 1}, false, false, 1);
    EXPECT_NEAR(window.first, 51.0, 1e-4);
    EXPECT_NEAR(window.second, 153.0, 1e-4);
    std::vector<uint8_t> samples;
    for (int v = 0; v < 256; ++v) samples.push_back(uint8_t(v));
    Raster foreground;
    ASSERT_TRUE(MarkForeground(Row<uint8_t>(Raster::R8, samples, 1), 1, window.first, window.second, foreground));
    const std::vector<int> marked = Marked(foreground);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(marked[size_t(v)], v >= 52 && v <= 152 ? 1 : 0) << v;
}

TEST(RoiThreshold, SixteenBitTwoChannelsMarkWhenEitherSampleIsInside) {
    const auto window = ThresholdWindow({0.2f, 0.6f}, {0, 0}, {1, 1}, false, false, 2);
    EXPECT_NEAR(window.first, 0.2 * 65535.0, 0.01);
    // Voxels: (inside, outside), (outside, inside), (outside, outside), (lower bound, upper bound).
    const std::vector<uint16_t> samples = {20000, 0, 65535, 30000, 10, 60000, 13107, 39321};
    Raster foreground;
    ASSERT_TRUE(MarkForeground(Row<uint16_t>(Raster::RG16, samples, 2), 2, window.first, window.second, foreground));
    EXPECT_EQ(Marked(foreground), (std::vector<int>{1, 1, 0, 0}));
    // Nothing inside: false, so no job starts.
    ASSERT_FALSE(MarkForeground(Row<uint16_t>(Raster::RG16, {1, 2, 3, 4}, 2), 2, window.first, window.second, foreground));
    // A voxel that does not split into the channels is refused.
    EXPECT_FALSE(MarkForeground(Row<uint8_t>(Raster::R8, {100}, 1), 2, 0.0, 255.0, foreground));
}

TEST(RoiThreshold, ExponentialWindows) {
    const auto plain = ThresholdWindow({std::log(0.25f), std::log(0.5f)}, {0, 0}, {0, 0}, true, false, 1);
    EXPECT_NEAR(plain.first, 0.25 * 255.0, 1e-3);
    EXPECT_NEAR(plain.second, 0.5 * 255.0, 1e-3);
    // Normalised: mapped between the exponentiated bounds (0 and log 2: 1 to 2).
    const float l2 = std::log(2.0f);
    const auto mapped = ThresholdWindow({std::log(1.5f), l2}, {0, 0}, {l2, l2}, true, true, 1);
    EXPECT_NEAR(mapped.first, 0.5 * 255.0, 1e-3);
    EXPECT_NEAR(mapped.second, 1.0 * 255.0, 1e-3);
}

}  // namespace

namespace {

// The rows of the region and mask lists: names of overlapping-mask regions, and the current
// mask listed in order among those present (its low byte when it is not present).
TEST(RoiMenuLists, NamesAndMaskRows) {
    EXPECT_EQ(RoiListName(3), "#3");
    EXPECT_EQ(RoiListName(0), "OV#0");
    EXPECT_EQ(RoiListName(-2), "OV#2");
    const struct {
        std::vector<uint16_t> present;
        uint16_t current;
        std::vector<int> rows;
    } cases[] = {
        {{3, 1}, 7, {1, 3, 7}},
        {{3, 1}, 3, {1, 3}},
        {{}, 1, {1}},
        {{2}, 263, {2, 7}},
    };
    for (const auto& c : cases) EXPECT_EQ(RoiMaskListTags(c.present, c.current), c.rows) << c.current;
    EXPECT_EQ(RoiMaskCountText(1), "<b>This ROI contains<n>1 mask.</b>");
    EXPECT_EQ(RoiMaskCountText(0), "<b>This ROI contains<n>0 masks.</b>");
}

// Supervoxel labels become the renderer's 16-bit mask samples, so that the mask reads back.
TEST(RoiMenuLists, SupervoxelLabelsTakeTheMaskSamples) {
    Raster labels = Raster::ConstructEmpty(Raster::R8, glm::ivec3(3, 2, 2));
    labels.GetScanLinePtr(1, 1)[2] = 200;
    labels.GetScanLinePtr(0, 0)[0] = 7;
    const Raster mask = MaskLabelsAs(labels, Raster::R16);
    ASSERT_EQ(mask.GetDataType(), Raster::R16);
    ASSERT_EQ(mask.GetSize(), glm::ivec3(3, 2, 2));
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(1, 1))[2], 200);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(0, 0))[0], 7);
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(1, 0))[1], 0);
}

}  // namespace
