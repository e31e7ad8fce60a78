// The desktop back end's answers that need no OpenGL.
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "rendering/kzvr/nullvr.h"
#include "support/testsupport.h"
#include "vrtestsupport.h"

namespace {

// Starts the desktop back end without a window and compares its answers with fixed values: the
// size given to Init comes back through BeginView, and the head stays at the origin. The second
// test follows the one event this back end delivers, the announcement of an empty controller set.
TEST(NullVR, DescribesTheDesktopView) {
    QvTest::LogRecorder log;
    {
        // The inner scope destroys the back end before the log is searched for its exit line.
        KZ::VR::NullVR vr;
        ASSERT_TRUE(vr.Init(1600, 900));
        KZ::VR::ViewInfo info;
        vr.BeginView(0, info);
        EXPECT_EQ(info.m_width, 1600);
        EXPECT_EQ(info.m_height, 900);
        // The horizontal extent is the vertical one times the aspect ratio: 0.8384967 * 1600 / 900
        // = 1.4906609.
        EXPECT_NEAR(info.m_left, 1.4906609f, 1e-6);
        EXPECT_NEAR(info.m_right, 1.4906609f, 1e-6);
        EXPECT_NEAR(info.m_up, 0.8384967f, 1e-6);
        EXPECT_NEAR(info.m_down, 0.8384967f, 1e-6);
        EXPECT_EQ(info.m_orientation, glm::mat4(1.0f));
        EXPECT_EQ(info.m_position, glm::vec3(0.0f));
        EXPECT_EQ(vr.GetViewCount(), 1);
        EXPECT_EQ(vr.GetTrackingSpace(), KZ::VR::TrackingSeated);
        EXPECT_EQ(vr.GetHeadsetKind(), KZ::VR::HeadsetOther);
        EXPECT_EQ(vr.GetControllerModel(true), "");
        EXPECT_FALSE(vr.IsHeadsetWorn());
        EXPECT_FALSE(vr.GetSplitEye());
        EXPECT_EQ(vr.GetHeadPosition(), glm::vec3(0.0f));
        ConfigManager::SetBoolVariable("MSAA", true);
        // The setting is read at the call, so it takes effect without another Init.
        EXPECT_TRUE(vr.IsMultisampled());
        ConfigManager::SetBoolVariable("MSAA", false);
        EXPECT_FALSE(vr.IsMultisampled());
    }
    EXPECT_TRUE(log.Contains("Creating NullVR"));
    EXPECT_TRUE(log.Contains("Exiting NullVR"));
}

TEST(NullVR, AnnouncesTheEmptyControllerSetOncePerInit) {
    KZ::VR::NullVR vr;
    vr.Init(0, 0);
    VRTest::RecordingListener listener;
    vr.PollEvents(listener);
    vr.PollEvents(listener);
    // Two polls, one call: the first poll uses up the announcement, and the next Init arms it
    // again.
    EXPECT_EQ(listener.Take(), std::vector<std::string>{"Changed([] - -)"});
    EXPECT_TRUE(vr.GetDevices().empty());
    vr.Init(0, 0);
    vr.PollEvents(listener);
    EXPECT_EQ(listener.Take().size(), 1u);
}

}  // namespace
