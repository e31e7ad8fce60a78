// The value rules of the configuration menu: steppers, shared skybox value, capture tables,
// device captions and the level meter, as tables of stored value -> new value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "menustates/configmenurules.h"

namespace configmenurulestest {

using namespace ConfigRules;

TEST(ConfigRules, WorkingSetWrapsAtBothEndsIncludingJustUnderTheFloor) {
    EXPECT_FLOAT_EQ(NextBlockStop(2.0f), 0.1f);
    EXPECT_FLOAT_EQ(NextBlockStop(0.1f), 0.2f);
    EXPECT_FLOAT_EQ(PreviousBlockStop(0.1f), 2.0f);
    EXPECT_FLOAT_EQ(PreviousBlockStop(0.5f), 0.4f);
    // Ten steps down from 1.0 in float land a hair under 0.1 on the way: it must wrap, not stick.
    const float justAbove = std::nextafter(0.2f, 0.0f);
    // Checks the premise of the next line: the largest float below 0.2, less 0.1, falls under the
    // 0.1 floor.
    EXPECT_LT(justAbove - 0.1f, 0.1f);
    EXPECT_FLOAT_EQ(PreviousBlockStop(justAbove), 2.0f);
    // Ordinary comparisons with NaN are false, so the rule must be written so that NaN also lands
    // on the wrap.
    EXPECT_FLOAT_EQ(PreviousBlockStop(NAN), 2.0f) << "a damaged stored value starts over";
    EXPECT_EQ(BlockStopCaption(0.1f), "0.100 ");
}

TEST(ConfigRules, LargestLevelIsHeldWithinZeroToTenAndZeroReadsNone) {
    struct Case {
        int stored, step, expected;
    };
    // The step comes first and the limit after: 15 with step -1 is 14, held to 10, where limiting
    // first would give 9. The extreme rows need a sum that cannot overflow, since INT32_MAX + 1 is
    // undefined in plain int.
    for (const Case& c : {Case{10, 1, 10}, Case{1, -1, 0}, Case{0, -1, 0}, Case{15, 1, 10}, Case{15, -1, 10},
                          Case{-4, 1, 0}, Case{INT32_MAX, 1, 10}, Case{INT32_MIN, -1, 0}})
        EXPECT_EQ(StepMaxLevel(c.stored, c.step), c.expected) << c.stored << " step " << c.step;
    EXPECT_EQ(MaxLevelCaption(0), "None");
    EXPECT_EQ(MaxLevelCaption(7), "7");
}

TEST(ConfigRules, SkyboxStepsCaptionsAndTheSharedValue) {
    // id -> next, previous, caption
    struct Case {
        int id, next, previous;
        const char* caption;
    };
    // The cycle is -1, 0, 1, 2 and back to -1. Id -2 stands outside it and steps to itself both
    // ways, while the unknown ids 9 and -7 step and read as -1 does.
    for (const Case& c : {Case{0, 1, -1, "Nebulae"}, Case{1, 2, 0, "Sunny"}, Case{2, -1, 1, "Sunset"},
                          Case{-1, 0, 2, "None"}, Case{-2, -2, -2, "Green Screen"}, Case{9, 0, 2, "None"},
                          Case{-7, 0, 2, "None"}}) {
        EXPECT_EQ(NextSkybox(c.id), c.next) << c.id;
        EXPECT_EQ(PreviousSkybox(c.id), c.previous) << c.id;
        EXPECT_EQ(SkyboxCaption(c.id), c.caption) << c.id;
    }
    // id, keep -> travelling value, and back.
    struct Shared {
        int id;
        bool keep;
        int32_t value;
    };
    // With keep set the value moves 8 away from zero: 2 travels as 10, -1 as -9. Without it the id
    // travels unchanged.
    for (const Shared& s : {Shared{-1, true, -9}, Shared{-1, false, -1}, Shared{2, true, 10}, Shared{0, false, 0},
                            Shared{-2, true, -10}, Shared{1, true, 9}}) {
        EXPECT_EQ(JoinSkybox(s.id, s.keep), s.value);
        // Both outputs start out wrong, so a split that leaves one unwritten fails.
        int id = 99;
        bool keep = !s.keep;
        SplitSkybox(s.value, id, keep);
        EXPECT_EQ(id, s.id) << s.value;
        EXPECT_EQ(keep, s.keep) << s.value;
    }
}

TEST(ConfigRules, TableAndChairWraps) {
    EXPECT_EQ(NextTable(k_tableInterview), k_tableOff);
    EXPECT_EQ(PreviousTable(k_tableOff), k_tableInterview);
    EXPECT_EQ(PreviousTable(k_tableRound), k_tableConference);
    EXPECT_EQ(NextTable(-1), k_tableOff);
    EXPECT_EQ(NextTable(200), k_tableOff) << "a shared id off the table";
    EXPECT_EQ(PreviousTable(200), k_tableInterview);
    EXPECT_EQ(TableCaption(k_tableRound), "Round Table");
    EXPECT_EQ(TableCaption(77), "OFF");
    // Remove at zero wraps to 255, then the table's limit holds it.
    EXPECT_EQ(HoldChairs(k_tableConference, RemoveChair(0)), 10);
    EXPECT_EQ(HoldChairs(k_tableRound, RemoveChair(0)), 12);
    EXPECT_EQ(HoldChairs(k_tableConference, AddChair(10)), 10);
    EXPECT_EQ(AddChair(30), 31);
    // Adding goes up to 31 and then returns to 0; the 255 that a removal at zero leaves behind
    // also goes to 0.
    EXPECT_EQ(AddChair(31), 0);
    EXPECT_EQ(AddChair(255), 0);
    EXPECT_EQ(HoldChairs(k_tableInterview, 7), 2);
    EXPECT_EQ(HoldChairs(k_tableOff, 7), 0);
    // HoldChairs would cut 12 to 10 for Conference, but the table step leaves it alone. For Round
    // the step itself cuts 20 to 12.
    EXPECT_EQ(ChairsAfterTableStep(k_tableConference, 12), 12) << "Conference keeps the count";
    EXPECT_EQ(ChairsAfterTableStep(k_tableRound, 20), 12);
}

TEST(ConfigRules, CaptureModeResolutionAndRateTables) {
    EXPECT_EQ(NextCaptureMode("Normal"), "Stereo for PC");
    EXPECT_EQ(NextCaptureMode("Stereo for Phone"), "Normal");
    EXPECT_EQ(NextCaptureMode("mp4"), "Stereo for PC") << "unknown text";
    EXPECT_EQ(PreviousCaptureMode("mp4"), "Stereo for Phone");
    EXPECT_EQ(ResolutionsFor("mp4").front().label, "1280 x 720") << "unknown text uses the flat table";
    const std::pair<const char*, const std::vector<CaptureResolution>*> tables[] = {
        {"Normal", &k_monoCaptureResolutions},
        {"Stereo for PC", &k_stereoPCCaptureResolutions},
        {"Stereo for Phone", &k_stereoPhoneCaptureResolutions},
        {"stereo for pc", &k_monoCaptureResolutions}};
    // Addresses are compared, so ResolutionsFor must return the shared table, not a copy. The
    // lower-case row shows that the mode text is matched with its case.
    for (const auto& [mode, table] : tables) EXPECT_EQ(&ResolutionsFor(mode), table) << mode;
    const auto& pc = ResolutionsFor("Stereo for PC");
    EXPECT_EQ(ShownResolution(pc, 1080).label, "4096 x 4096");
    // 1080 counts as the 4096 entry here, so one step from it gives 5120.
    EXPECT_EQ(StepResolution(pc, 1080, 1), 5120);
    EXPECT_EQ(StepResolution(pc, 4096, -1), 5120);
    EXPECT_EQ(StepResolution(ResolutionsFor("Stereo for Phone"), 2048, 1), 2048);
    EXPECT_EQ(StepFrameRate(24, -1), 60);
    EXPECT_EQ(StepFrameRate(60, 1), 24);
    EXPECT_EQ(StepFrameRate(29, 1), 30) << "off the table";
    // 29 steps down to 60, as 24 does, and not to 24, the nearest lower rate.
    EXPECT_EQ(StepFrameRate(29, -1), 60);
    EXPECT_EQ(FrameRateCaption(45), "45");
    EXPECT_EQ(FrameRateCaption(1000), "-");
}

TEST(ConfigRules, DeviceCaptions) {
    struct Case {
        const char* name;
        const char* input;
        const char* output;
    };
    // The input caption runs from the first opening parenthesis to the last closing one, so two
    // groups come out as "A) (B". Without a closing one the input rule takes the rest and the
    // output rule gives nothing.
    for (const Case& c : {Case{"Microphone (USB Audio Device)", "USB Audio Device", "USB Audio Device"},
                          Case{"Mic (A) (B)", "A) (B", "A) (B"}, Case{"Speakers (Realtek Audio", "Realtek Audio", ""},
                          Case{"No Output", "", ""}, Case{"()", "", ""}, Case{"(", "", ""}, Case{")(", "", ""},
                          Case{"", "", ""}})
    {
        EXPECT_EQ(InputCaption(c.name), c.input) << c.name;
        EXPECT_EQ(OutputCaption(c.name), c.output) << c.name;
    }
    // A very long name is cut before the rules look at it (and never inside a UTF-8 sequence).
    std::string longName = "Mic (" + std::string(k_maxDeviceNameBytes, 'x') + ")";
    EXPECT_EQ(InputCaption(longName).size(), k_maxDeviceNameBytes - 5);
    EXPECT_EQ(OutputCaption(longName), "") << "the closing parenthesis was cut off";
    // The name is one byte over the limit and ends in a two-byte character, so the cut falls one
    // byte below the limit. Dropping the first parenthesis then leaves k_maxDeviceNameBytes - 2.
    std::string utf8 = std::string(k_maxDeviceNameBytes - 1, '(') + "\xC3\xA9";
    EXPECT_EQ(InputCaption(utf8).size(), k_maxDeviceNameBytes - 2);
}

TEST(ConfigRules, LevelMeter) {
    const auto silent = MeterBars(0);
    const float quiet[5] = {5.03f, 5.06f, 5.09f, 5.06f, 5.03f};
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(silent[i], quiet[i], 1e-4) << i;
    EXPECT_EQ(MeterBars(-50), silent) << "silence counts as 1";
    const auto loud = MeterBars(1000);
    // The bars are 5 plus 0.03, 0.06 or 0.09 per unit of level, from the edge to the middle.
    const float expected[5] = {35, 65, 95, 65, 35};
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(loud[i], expected[i], 1e-3) << i;
    // The first whole level to fill the middle bar: 5 + 0.09 x 1056 is 100.04, held at 100.
    EXPECT_FLOAT_EQ(MeterBars(1056)[2], 100.0f);
    EXPECT_FLOAT_EQ(MeterBars(INT32_MAX)[0], 100.0f);
}

}  // namespace configmenurulestest
