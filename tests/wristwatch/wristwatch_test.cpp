// Where the watch sits on the wrist controller: the makers' offsets for either wrist hand,
// applied in the controller's own frame, and the Windows controllers told apart by model.
#include "wristwatch/wristwatch.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"

namespace {

class WristwatchTest : public ::testing::Test {
protected:
    void SetUp() override { m_primary = ConfigManager::GetBoolVariable("isPrimaryWristHand"); }
    void TearDown() override { ConfigManager::SetBoolVariable("isPrimaryWristHand", m_primary); }
    bool m_primary = false;
};

void ExpectNear(const glm::vec3& got, const glm::vec3& want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-6f) << "component " << i;
}

TEST_F(WristwatchTest, OffsetsByMakerWristHandAndController) {
    const std::string compact1 = "WindowsMR: 0x045E/0x066A/0/1";
    const std::string compact2 = "WindowsMR: 0x045E/0x066A/0/2";
    struct Case {
        int kind;
        bool primary;
        std::string model;
        glm::vec3 offset;
    };
    const Case cases[] = {
        {Wristwatch::k_htc, true, "", {-0.03f, -0.02f, -0.01f}},
        {Wristwatch::k_htc, false, "", {-0.03f, 0.02f, -0.01f}},
        {Wristwatch::k_oculus, true, "", {-0.02f, -0.02f, 0.0f}},
        {Wristwatch::k_oculus, false, "", {-0.02f, 0.02f, 0.0f}},
        {Wristwatch::k_windowsMR, true, compact1, {-0.03f, -0.05f, 0.0f}},
        {Wristwatch::k_windowsMR, false, compact2, {-0.03f, 0.05f, 0.0f}},
        // Other Windows controllers: the secondary hand's row is not the mirror image.
        {Wristwatch::k_windowsMR, true, "WindowsMR: 0x045E/0x065B/0/1", {-0.03f, -0.15f, 0.0f}},
        {Wristwatch::k_windowsMR, false, "", {-0.03f, 0.15f, -0.03f}},
        // A model string matters only for Windows headsets; unknown makers sit at the wrist.
        {Wristwatch::k_htc, true, compact1, {-0.03f, -0.02f, -0.01f}},
        {Wristwatch::k_other, true, "", {0.0f, 0.0f, 0.0f}},
        {-1, false, "", {0.0f, 0.0f, 0.0f}},
        {7, true, compact1, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << (c.primary ? " primary " : " secondary ") << c.model);
        ExpectNear(Wristwatch::WatchOffset(c.kind, c.primary, c.model), c.offset);
    }
}

TEST_F(WristwatchTest, AttachesAtTheOffsetInTheControllersFrame) {
    int asked = 0;
    Wristwatch watch([&asked] {
        ++asked;
        return std::string("WindowsMR: 0x045E/0x066A/0/1");
    });
    // A controller turned a quarter about its up axis, away from the origin.
    const glm::mat4 wrist = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)),
                                        glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    ConfigManager::SetBoolVariable("isPrimaryWristHand", true);

    watch.AttachToWrist(wrist);  // a new watch knows no maker yet: at the wrist
    EXPECT_EQ(watch.GetTransform(), wrist);
    EXPECT_EQ(asked, 0) << "only a Windows headset is asked for its controller";

    watch.SetHeadsetKind(Wristwatch::k_windowsMR);
    watch.AttachToWrist(wrist);
    EXPECT_EQ(asked, 1);
    // (-0.03, -0.05, 0) in the turned frame: x becomes -z in the room.
    ExpectNear(glm::vec3(watch.GetTransform()[3]), glm::vec3(1.0f, 1.95f, 3.03f));
    for (int c = 0; c < 3; ++c) EXPECT_EQ(watch.GetTransform()[c], wrist[c]) << "the watch turns with the wrist";

    // The other wrist hand takes the mirrored offset at the next attachment.
    ConfigManager::SetBoolVariable("isPrimaryWristHand", false);
    watch.SetHeadsetKind(Wristwatch::k_htc);
    watch.AttachToWrist(wrist);
    ExpectNear(glm::vec3(watch.GetTransform()[3]), glm::vec3(1.0f + 0.01f * -1.0f, 2.02f, 3.03f));
}

// The displays are rewritten only where a digit changes; with both shown values 0 at first,
// a display keeps the model's own image (-1) until its part of the time first differs.
TEST_F(WristwatchTest, DisplaysFollowTheClockDigitByDigit) {
    Wristwatch watch;
    Wristwatch::TimeOfDay now{0, 0};
    watch.SetClock([&now] { return now; });
    struct Step {
        int hour, minute;
        int digits[4];  // shown afterwards, -1: the model's own image
        int writes[4];  // rewrites of each display by this step
    };
    const Step steps[] = {
        {0, 0, {-1, -1, -1, -1}, {0, 0, 0, 0}},
        {0, 7, {-1, -1, -1, 7}, {0, 0, 0, 1}},  // the minute tens stay 0: not written
        {9, 59, {-1, 9, 5, 9}, {0, 1, 1, 2}},   // the hour tens stay 0: not written
        {10, 0, {1, 0, 0, 0}, {1, 2, 2, 3}},    // all four change
        {10, 59, {1, 0, 5, 9}, {1, 2, 3, 4}},
        {11, 0, {1, 1, 0, 0}, {1, 3, 4, 5}},    // the hour tens not rewritten
        {11, 0, {1, 1, 0, 0}, {1, 3, 4, 5}},    // an unchanged time writes nothing
        {23, 59, {2, 3, 5, 9}, {2, 4, 5, 6}},
        {0, 0, {0, 0, 0, 0}, {3, 5, 6, 7}},     // midnight
    };
    for (const Step& step : steps) {
        now = {step.hour, step.minute};
        watch.Update(0.016f);
        for (int d = 0; d < Wristwatch::k_displayCount; ++d) {
            SCOPED_TRACE(::testing::Message() << step.hour << ":" << step.minute << " display " << d);
            EXPECT_EQ(watch.GetDisplayDigit(d), step.digits[d]);
            EXPECT_EQ(watch.GetDisplayWrites(d), step.writes[d]);
        }
    }
}

}  // namespace
