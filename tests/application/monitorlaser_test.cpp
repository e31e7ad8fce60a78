// The monitor laser with the scripted OpenVR runtime behind the VR selector: where a click
// lands on split-eye and single-eye mirrors, the fade, and no beam without VR.
#include "application/frame/monitorlaser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzvr/vivevr/vivevr.h"
#include "menustates/vrselector.h"
#include "platform/openvrscripted.h"

namespace {

// Sets up a monitor laser whose services read a VR selector, a drone flag and a fixed viewer, with
// a scripted headset as the back end. OnMouse turns a cursor position into an eye, a point in its
// view and an aim, and starts the beam's time; SetHeld stops that time from running; Update queues
// the beam and uses the time up. The tests read the aim from the laser and the beam from the
// geometry renderer. The runtime has to be installed, with its headset connected, before the back
// end is initialised.
class MonitorLaserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The runtime is shared by the whole process, so the one it replaces is kept for TearDown
        // to put back.
        m_previous = OpenVR::SetRuntime(&m_runtime);
        m_runtime.Connect(0, OpenVR::ClassHeadset, "hmd", "Vive", "HTC");
        m_vive = std::make_shared<KZ::VR::ViveVR>();
        ASSERT_TRUE(m_vive->Init(0, 0));
        ASSERT_TRUE(m_selector.SetVR(m_vive, VRSelector::k_openVR));
        MonitorLaser::Services services;
        services.geometry = &m_geometry;
        services.vrState = [this] { return m_selector.GetCurrentState(); };
        // The back end is asked for on each call, so a change in the selector reaches the laser
        // without making it anew.
        services.vr = [this] { return m_selector.GetVR().get(); };
        services.droneEnabled = [this] { return m_drone; };
        // With an identity view, directions in the eye's space are also the world's: straight
        // ahead is -z.
        services.viewMatrix = [] { return glm::mat4(1.0f); };
        services.viewerPosition = [] { return glm::vec3(0.0f, 0.0f, 1.6f); };
        m_laser = std::make_unique<MonitorLaser>(services);
    }
    // Undone in reverse order: the laser goes while the selector it reads still stands, and the
    // back end is released while the scripted runtime is still installed. The runtime is a member
    // of the fixture, so the process must not keep pointing at it after the test.
    void TearDown() override {
        m_laser.reset();
        m_selector.SetDesktop();
        m_vive.reset();
        OpenVR::SetRuntime(m_previous);
    }
    // The alpha of the beam this frame draws, -1 when it draws none.
    int FrameAlpha(float dt) {
        m_geometry.Clear(false);
        m_laser->Update(dt);
        if (m_geometry.GetVertices().empty()) return -1;
        return m_geometry.GetVertices().front().color[3];
    }

    OpenVR::ScriptedRuntime m_runtime;
    OpenVR::Runtime* m_previous = nullptr;
    std::shared_ptr<KZ::VR::ViveVR> m_vive;
    VRSelector m_selector;
    GeometryRenderer m_geometry{0};
    bool m_drone = false;
    std::unique_ptr<MonitorLaser> m_laser;
};

TEST_F(MonitorLaserTest, ClicksMapToTheEyeTheyHit) {
    struct Case {
        bool split;
        float u, v;
        bool right;
        glm::vec2 point;
    };
    // With split eyes each half is stretched to the full range: x is 2u - 1 on the right and 2u +
    // 1 on the left, so 0.5 and -0.5 both give 0. With a single eye u stays as it is, v = 0.8
    // becomes 0.4, and the left eye is reported.
    const Case cases[] = {
        {true, 0.5f, 0.2f, true, {0.0f, 0.2f}},    // the middle of the right half
        {true, -0.5f, 0.2f, false, {0.0f, 0.2f}},  // the middle of the left half
        {true, 0.0f, -0.4f, true, {-1.0f, -0.4f}}, // the seam belongs to the right eye
        {true, -1.0f, 0.0f, false, {-1.0f, 0.0f}},
        {false, 0.3f, 0.8f, false, {0.3f, 0.4f}},  // single eye: the height is halved
        {false, -0.7f, -1.0f, false, {-0.7f, -0.5f}},
    };
    for (const Case& c : cases) {
        m_vive->SetSplitEye(c.split);
        const MonitorLaser::ViewPoint view = m_laser->MapToView(c.u, c.v);
        EXPECT_EQ(view.rightEye, c.right) << c.u << "," << c.v;
        EXPECT_NEAR(view.point.x, c.point.x, 1e-6f) << c.u;
        EXPECT_NEAR(view.point.y, c.point.y, 1e-6f) << c.v;
    }
}

TEST_F(MonitorLaserTest, AimsThroughTheProjectionOfTheEyeHit) {
    m_vive->SetSplitEye(true);
    const glm::mat4 left = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f);
    // The right eye looks 45 degrees further to the side: a click in its middle aims there.
    const glm::mat4 right = left * glm::rotate(glm::mat4(1.0f), glm::radians(45.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    m_laser->SetLeftProjection(left);
    m_laser->SetRightProjection(right);
    KZ::ScreenBufferSizes sizes;
    // Window and framebuffer have the same size, so no pixel scaling enters the result.
    sizes.m_windowWidth = sizes.m_framebufferWidth = 200;
    sizes.m_windowHeight = sizes.m_framebufferHeight = 100;
    // x' = 0.25 → u = 0.125... choose the cursor so that u = -0.5 (left middle) and v = 0.
    m_laser->OnMouse(glm::vec2(-1.0f, 1.0f / 100.0f), sizes);
    // The middle of a symmetric projection unprojects to the view axis, so x must vanish.
    EXPECT_NEAR(m_laser->GetDirection().x, 0.0f, 1e-4f);
    EXPECT_NEAR(m_laser->GetDirection().z, -1.0f, 1e-4f) << "straight ahead through the left eye";
    EXPECT_EQ(m_laser->GetOrigin(), glm::vec3(0.0f, 0.0f, 1.6f));
    m_laser->OnMouse(glm::vec2(1.0f, 1.0f / 100.0f), sizes);
    EXPECT_NEAR(glm::length(m_laser->GetDirection()), 1.0f, 1e-5f);
    // The right projection's middle points along about (0.71, 0, -0.71), while the left one's has
    // x = 0. The limit of 0.5 tells the two apart.
    EXPECT_GT(std::fabs(m_laser->GetDirection().x), 0.5f) << "turned with the right eye's projection";
}

TEST_F(MonitorLaserTest, HeldBeamStaysThenFadesOverHalfASecond) {
    KZ::ScreenBufferSizes sizes;
    sizes.m_windowWidth = sizes.m_framebufferWidth = 200;
    sizes.m_windowHeight = sizes.m_framebufferHeight = 100;
    EXPECT_EQ(FrameAlpha(0.1f), -1) << "no beam before a click";
    m_laser->OnMouse(glm::vec2(0.0f, 0.0f), sizes);
    m_laser->SetHeld(true);
    // These 50 frames add up to 12.5 s, far beyond the half second of the fade, so any time
    // running while held would show.
    for (int frame = 0; frame < 50; ++frame) ASSERT_EQ(FrameAlpha(0.25f), 255) << "held: no fade";
    m_laser->SetHeld(false);
    // A frame is drawn with the time left before its own step is taken off. The release frame
    // still has the full 0.5 s, the next has 0.25 s and gives 0.25 / 0.5 * 255 = 127.5, cut to
    // 127, and the third has nothing left.
    EXPECT_EQ(FrameAlpha(0.25f), 255) << "the frame of the release";
    EXPECT_EQ(FrameAlpha(0.25f), 127) << "0.25 s after the release";
    EXPECT_EQ(FrameAlpha(0.25f), -1) << "faded";
    // The beam: a glow point of twice the width at the start, then the cylinder 100 m long.
    m_laser->OnMouse(glm::vec2(0.0f, 0.0f), sizes);
    m_geometry.Clear(false);
    m_laser->Update(0.0f);
    ASSERT_EQ(m_geometry.GetVertices().size(), 3u);
    // One vertex makes the glow point and two make the cylinder's ends, so the sizes are 0.004 and
    // then 0.002.
    EXPECT_FLOAT_EQ(m_geometry.GetVertices()[0].size, 0.004f);
    EXPECT_FLOAT_EQ(m_geometry.GetVertices()[1].size, 0.002f);
    EXPECT_NEAR(glm::length(m_geometry.GetVertices()[2].position - m_geometry.GetVertices()[1].position), 100.0f, 1e-3f);
    EXPECT_EQ(m_geometry.GetVertices()[0].color[1], 225);
}

TEST_F(MonitorLaserTest, NothingDrawnWithoutVROrWithTheDroneCamera) {
    KZ::ScreenBufferSizes sizes;
    sizes.m_windowWidth = sizes.m_framebufferWidth = sizes.m_windowHeight = sizes.m_framebufferHeight = 100;
    m_laser->OnMouse(glm::vec2(0.0f), sizes);
    m_drone = true;
    EXPECT_EQ(FrameAlpha(0.1f), -1);
    m_drone = false;
    m_selector.SetDesktop();
    EXPECT_EQ(FrameAlpha(0.1f), -1);
    // The selecting state is tried without a back end, so the laser must not need one to decide
    // that it draws nothing.
    m_selector.SetVR(nullptr, VRSelector::k_selecting);
    EXPECT_EQ(FrameAlpha(0.1f), -1);
    // The three frames of 0.1 s would have left 0.2 had they counted.
    EXPECT_FLOAT_EQ(m_laser->GetRemaining(), 0.5f) << "the fade runs only while the beam is drawn";
    EXPECT_FALSE(m_selector.SetVR(nullptr, VRSelector::k_oculus)) << "a headset state needs its back end";
}

TEST_F(MonitorLaserTest, DegenerateAimsGiveNoNaN) {
    // The lens distortion undone about its own centre leaves the centre; elsewhere it moves.
    const glm::vec2 centre(0.33f, 0.37f);
    // The offset from the centre is zero here, so a method that divided by its length would give
    // NaN.
    EXPECT_EQ(MonitorLaser::UndoDistortion(centre, centre), centre);
    const glm::vec2 moved = MonitorLaser::UndoDistortion(glm::vec2(0.83f, 0.37f), centre);
    // The offset of 0.5 has a square of 0.25 and a fourth power of 0.0625. The divisor is 1 +
    // 0.1375 - 0.015625 = 1.121875, which puts the point at about 0.776.
    EXPECT_NEAR(moved.x, 0.33f + 0.5f / (1.0f + 0.55f * 0.25f - 0.25f * 0.0625f), 1e-5f);
    // The square of 1e20 is beyond the range of a float, so the radius overflows to infinity
    // unless it is limited; the result has to stay finite all the same.
    const glm::vec2 far = MonitorLaser::UndoDistortion(glm::vec2(1e20f, 0.0f), centre);
    EXPECT_TRUE(std::isfinite(far.x) && std::isfinite(far.y));

    m_selector.SetVR(m_vive, VRSelector::k_oculus);  // the distortion path
    KZ::ScreenBufferSizes sizes;
    sizes.m_windowWidth = sizes.m_framebufferWidth = sizes.m_windowHeight = sizes.m_framebufferHeight = 100;
    m_laser->OnMouse(glm::vec2(0.33f, 0.0f), sizes);
    const glm::vec3 aimed = m_laser->GetDirection();
    ASSERT_TRUE(std::isfinite(aimed.x) && std::isfinite(aimed.y) && std::isfinite(aimed.z));
    // An all-zero matrix has no inverse, so there is no direction to compute and the last good aim
    // must stand.
    m_laser->SetLeftProjection(glm::mat4(0.0f));
    m_laser->OnMouse(glm::vec2(0.1f, 0.1f), sizes);
    EXPECT_EQ(m_laser->GetDirection(), aimed) << "a singular projection leaves the aim as it was";
    KZ::ScreenBufferSizes empty;
    m_laser->OnMouse(glm::vec2(0.1f, 0.1f), empty);
    EXPECT_EQ(m_laser->GetDirection(), aimed);
}

}  // namespace
