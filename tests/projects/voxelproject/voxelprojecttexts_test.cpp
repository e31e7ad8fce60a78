// The voxel project's checks of outside text: the citation panel, the playback-rate key and
// the mask ids of the mask-statistics plot.
#include <gtest/gtest.h>

#include "kzframework/kzconstants.h"
#include "projects/voxelproject/voxelproject.h"

// Each of the three line-end styles, CRLF, a lone LF and a lone CR, must give exactly one panel
// break, so a CRLF pair has to be taken as a unit before its halves are looked at.
TEST(VoxelProjectTexts, CitationLineBreaksBecomeOnePanelBreakEach) {
    EXPECT_EQ(VoxelProject::CitationPanelText("A. Author\r\nJournal 2020"), "<b>Citation</b><n>A. Author<n>Journal 2020");
    EXPECT_EQ(VoxelProject::CitationPanelText("one\ntwo\rthree"), "<b>Citation</b><n>one<n>two<n>three");
    // Two CRLF pairs give two breaks, which keeps the blank line; treating CR and LF separately
    // would give four.
    EXPECT_EQ(VoxelProject::CitationPanelText("x\r\n\r\ny"), "<b>Citation</b><n>x<n><n>y");
}

TEST(VoxelProjectTexts, PlaybackRateKeyLosesOneCharacterPerPreset) {
    EXPECT_EQ(VoxelProject::PlaybackHzKey(0), "playbackHz");
    EXPECT_EQ(VoxelProject::PlaybackHzKey(1), "laybackHz");
    EXPECT_EQ(VoxelProject::PlaybackHzKey(2), "aybackHz");
    // Preset n drops the first n of the ten characters, so 9 is the last preset that leaves
    // anything.
    EXPECT_EQ(VoxelProject::PlaybackHzKey(9), "z");
    // Presets outside 0..9 never cut past the end of the literal.
    EXPECT_EQ(VoxelProject::PlaybackHzKey(10), "playbackHz");
    EXPECT_EQ(VoxelProject::PlaybackHzKey(-3), "playbackHz");
}

TEST(VoxelProjectTexts, MaskIdsStartAtOne) {
    struct Case {
        const char* text;
        bool valid;
        int id;
    };
    // Leading spaces and trailing text are tolerated, while a number too large for an int is
    // refused and not clamped. 2147483647 is the largest id that passes.
    for (const Case& c : {Case{"17", true, 17}, Case{"  3 masks", true, 3}, Case{"0", false, 0}, Case{"-5", false, 0},
                          Case{"", false, 0}, Case{"abc", false, 0}, Case{"99999999999999999999", false, 0},
                          Case{"2147483647", true, 2147483647}}) {
        int id = 0;
        EXPECT_EQ(VoxelProject::ParseMaskId(c.text, id), c.valid) << c.text;
        // The id is compared only after a successful parse; what a refused text leaves in it is
        // not fixed here.
        if (c.valid) {
            EXPECT_EQ(id, c.id) << c.text;
        }
    }
    // With true, id n stands for bit n - 1: 16 gives 1 << 15 = 0x8000, and 17 gives 0x10000, whose
    // low 16 bits are 0. Id 33 gives 1 again, as a shift count taken modulo 32 does.
    EXPECT_EQ(VoxelProject::SelectedMaskValue(1, true), 1);
    EXPECT_EQ(VoxelProject::SelectedMaskValue(16, true), 0x8000);
    EXPECT_EQ(VoxelProject::SelectedMaskValue(17, true), 0) << "bits above 16 select nothing";
    EXPECT_EQ(VoxelProject::SelectedMaskValue(33, true), 1);
    EXPECT_EQ(VoxelProject::SelectedMaskValue(0, true), 0);
    // With false the id is the value itself, limited to 0..0xffff.
    EXPECT_EQ(VoxelProject::SelectedMaskValue(-4, false), 0);
    EXPECT_EQ(VoxelProject::SelectedMaskValue(70000, false), 0xffff);
    EXPECT_EQ(VoxelProject::SelectedMaskValue(12, false), 12);
}

TEST(VoxelProjectTexts, MaskColouringTakesOnlyTheMaskIdColumn) {
    std::vector<glm::ivec4> colours(4, glm::ivec4(9, 9, 9, 9));
    EXPECT_FALSE(VoxelProject::ColorMaskPoints("Mask ID2", {"1"}, colours));
    EXPECT_EQ(colours[0], glm::ivec4(9));
    ASSERT_TRUE(VoxelProject::ColorMaskPoints("Mask ID", {"17", "x", "-3", "2"}, colours));
    // Texts and colours are matched by index. The fourth component is written as 0, so it changes
    // from 9 along with the other three.
    EXPECT_EQ(colours[0], glm::ivec4(GetIndexedColorInt(1), 0));
    EXPECT_EQ(colours[1], glm::ivec4(9)) << "a point without a number keeps its colour";
    EXPECT_EQ(colours[2], glm::ivec4(9)) << "a negative id is no mask and keeps its colour";
    EXPECT_EQ(colours[3], glm::ivec4(GetIndexedColorInt(2), 0));
}
