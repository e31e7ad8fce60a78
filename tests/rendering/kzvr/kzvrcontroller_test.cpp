// The tracked-device base: smoothing, pose frame and pointer tip; the desktop controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "configsettings/configmanager.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "rendering/kzvr/kzvrcontroller.h"

namespace {

using KZ::VR::IController;

// Feeds tracked-device objects known samples and compares what their getters return. The smoothing
// strength comes from the config variable controllerSmoothing, which all tests of the process
// share, so teardown puts back 1, the value that lets samples through unchanged. A test outside
// this fixture that changes the variable has to restore it by itself. The last two tests cover
// free helpers: the conversion of a haptic duration to microseconds and the matrix from tracking
// space to world space.
class ControllerSmoothing : public ::testing::Test {
protected:
    // Runs after a failed fatal assertion too, so a failing test cannot pass its smoothing on to
    // the next one.
    void TearDown() override { ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f); }
};

// The samples are fixed at x = 1 and x = 3. A smoothing of 1 or more moves the position by the
// distance divided by the smoothing: for 4 that is 1 + 2 / 4 = 1.5.
TEST_F(ControllerSmoothing, PositionFollowsTheTable) {
    // smoothing, first sample, second sample, expected after the second.
    struct Row {
        float smoothing;
        float expected;
    };
    const Row rows[] = {
        {0.0f, 3.0f},                                      // would step infinitely: taken as no smoothing
        {0.5f, 3.0f},                                      // would overshoot to 5: taken as no smoothing
        {1.0f, 3.0f},                                      // no smoothing
        {2.0f, 2.0f},                                      // half way
        {4.0f, 1.5f},                                      // a quarter of the way
        {std::numeric_limits<float>::quiet_NaN(), 3.0f},   // not a number: no smoothing
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.smoothing);
        ConfigManager::SetFloatVariable("controllerSmoothing", row.smoothing);
        // A new controller per row, since the first sample is special and the position carries
        // over from sample to sample.
        IController controller("left", 0);
        controller.SetPosition(glm::vec3(1.0f, 0.0f, 0.0f));
        EXPECT_EQ(controller.GetPosition(), glm::vec3(1.0f, 0.0f, 0.0f));  // the first sample is taken whole
        controller.SetPosition(glm::vec3(3.0f, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(controller.GetPosition().x, row.expected);
        // y is 0 in both samples, so dividing its step by a smoothing of 0 would give 0 / 0, a NaN
        // that the check on x would not show.
        EXPECT_TRUE(std::isfinite(controller.GetPosition().y));
    }
}

TEST_F(ControllerSmoothing, RotationSlerpsAndUnsmoothedCopiesWhole) {
    const glm::mat4 quarter = glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 half = glm::rotate(glm::mat4(1.0f), glm::radians(180.0f) - 0.001f, glm::vec3(0.0f, 0.0f, 1.0f));

    ConfigManager::SetFloatVariable("controllerSmoothing", 2.0f);
    IController smoothed("right", 1);
    smoothed.SetRotation(quarter);  // first sample: taken, then blended with itself
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(smoothed.GetOrientation()[column][row], quarter[column][row], 1e-6);
    smoothed.SetRotation(half);  // half way from 90 to ~180 degrees: ~135
    // With w = 0 the x axis is turned as a direction; atan2 then reads the angle around z back
    // from it.
    const glm::vec3 x = glm::vec3(smoothed.GetOrientation() * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    // The target lies 0.001 rad short of 180 degrees, so the middle between it and 90 degrees lies
    // 0.0005 rad short of 135.
    EXPECT_NEAR(std::atan2(x.y, x.x), glm::radians(135.0f) - 0.0005f, 1e-4);
    EXPECT_EQ(smoothed.GetOrientation()[3], glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));

    for (float s : {0.0f, 0.5f, 1.0f}) {
        ConfigManager::SetFloatVariable("controllerSmoothing", s);
        IController plain("left", 0);
        glm::mat4 sample = quarter;
        sample[3] = glm::vec4(4.0f, 5.0f, 6.0f, 1.0f);  // copied whole, fourth column included
        // Two samples are needed: a single one would be taken whole under any smoothing and prove
        // nothing.
        plain.SetRotation(quarter);
        plain.SetRotation(sample);
        EXPECT_EQ(plain.GetOrientation(), sample) << s;
    }
}

TEST_F(ControllerSmoothing, PoseFrameAndTip) {
    IController controller("left", 0);
    controller.SetPosition(glm::vec3(0.0f, 1.0f, 0.0f));
    // No rotation was set, so this is the tip at rest: the offset (0, 0.002244, 0.079969) is 0.08
    // long.
    const glm::vec3 tip = controller.GetTipPosition();
    EXPECT_NEAR(tip.x, 0.0, 1e-6);
    EXPECT_NEAR(tip.y, 1.002244, 1e-6);
    EXPECT_NEAR(tip.z, 0.079969, 1e-6);
    const glm::mat4 pose = controller.GetPoseMatrix();
    EXPECT_EQ(pose[3], glm::vec4(0.0f));  // a direction frame: no translation, points map to w = 0
    // glm indexes columns first. Column 1 holds the cosine and the negative sine of 30 degrees, a
    // tilt of -30 degrees around x.
    EXPECT_NEAR(pose[1][1], 0.8660254f, 1e-7);
    EXPECT_NEAR(pose[1][2], -0.5f, 1e-7);
    EXPECT_EQ(controller.GetDeviceType(), KZ::VR::DeviceGeneric);
}

TEST(DesktopController, ReportsNothingAndStoresPosesDirectly) {
    ConfigManager::SetFloatVariable("controllerSmoothing", 4.0f);
    KZ::VR::DesktopController left("left");
    left.SetPosition(glm::vec3(1.0f));
    left.SetPosition(glm::vec3(5.0f));
    // Smoothing 4 would have given 1 + 4 / 4 = 2, so 5 shows that this class bypasses it.
    EXPECT_EQ(left.GetPosition(), glm::vec3(5.0f));
    EXPECT_EQ(left.GetDeviceType(), KZ::VR::DeviceHandController);
    EXPECT_EQ(left.GetAxes(), (std::list<glm::vec2>{glm::vec2(0.0f), glm::vec2(0.0f)}));
    EXPECT_EQ(left.GetButtonStates(), (std::list<int>{0, 0, 0, 0, 0}));
    left.TriggerHapticPulse(10.0f, 9);  // nothing to refuse: ignored
    ConfigManager::SetFloatVariable("controllerSmoothing", 1.0f);
}

TEST(HapticMicroseconds, TruncatesAndSaturates) {
    EXPECT_EQ(KZ::VR::HapticMicroseconds(10.0f), 10000);
    // 0.0019 ms is 1.9 microseconds, cut to 1 and not rounded to 2.
    EXPECT_EQ(KZ::VR::HapticMicroseconds(0.0019f), 1);
    EXPECT_EQ(KZ::VR::HapticMicroseconds(-3.0f), 0);
    EXPECT_EQ(KZ::VR::HapticMicroseconds(std::numeric_limits<float>::quiet_NaN()), 0);
    // 1e12 ms is 1e15 microseconds, far beyond int32_t. In C++ a plain cast of such a value, or of
    // NaN, is undefined.
    EXPECT_EQ(KZ::VR::HapticMicroseconds(1e12f), std::numeric_limits<int32_t>::max());
}

TEST(TrackingToWorld, TurnsYUpIntoZUp) {
    const glm::vec4 p = KZ::VR::k_trackingToWorld * glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    // World y is the negated tracking z and world z is the tracking y; x and w stay.
    EXPECT_EQ(p, glm::vec4(1.0f, -3.0f, 2.0f, 1.0f));
}

}  // namespace
