/*
 * Sends key, mouse and joystick events through an event manager to a free-flight controller and
 * checks where the world transform and the camera end up. Keys and sticks are remembered and act
 * in Update, scaled by the time step, whereas a mouse move turns the view at once, before any
 * Update. Movement goes into the world offset, turning goes into the camera direction and the
 * world rotation, and Update places the camera at the transformed pivot.
 */
#include "kzframework/kzcamerafreeflightcontroller.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/constants.hpp>

#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"
#include "support/testsupport.h"
#include "support/expectnear.h"

namespace {

using namespace KZ::BasicEvents;
using Controller = KZ::CameraFreeFlightController;
using QvTest::LogRecorder;

using QvTest::ExpectNear;

// The desktop set-up of the application: z up, near 0.07, far 100, the controller
// registered with an event manager and the camera attached.
class FreeFlightTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_camera.SetUp({0.0f, 0.0f, 1.0f});
        m_camera.SetNearFar(0.07f, 100.0f);
        m_camera.SetPerspective(60.0f, 1.0f);
        m_camera.SetDirection({0.0f, 1.0f, 0.0f});
        m_camera.UpdateProjection();
        m_controller.SetCamera(&m_camera);
        m_controller.RegisterWith(m_events);
    }

    void Key(int key, int state) {
        OnKeyEvent event;
        event.key = key;
        event.state = state;
        m_events.SendEvent(event, 0xFF);
    }
    void Button(int button, int state) { m_events.SendEvent(OnMouseButtonEvent{button, state}, 0xFF); }
    void Move(float x, float y) { m_events.SendEvent(OnMouseMoveEvent{x, y, 800, 600}, 0xFF); }
    void Stick(float a0, float a1, float a2, float a3) {
        OnJoystickMoveEvent event;
        event.axes[0] = a0;
        event.axes[1] = a1;
        event.axes[2] = a2;
        event.axes[3] = a3;
        m_events.SendEvent(event, 0xFF);
    }
    void StartLook() {
        // The move comes first to give the controller a known mouse position; the turns in the
        // tests are measured from (100, 100).
        Move(100.0f, 100.0f);
        Button(0, k_statePressed);
    }

    KZ::EventManager m_events;
    KZ::VRWorldTransform m_world;
    KZ::Camera m_camera;
    // Declared last and so destroyed first, while the event manager, world and camera it was given
    // still exist.
    Controller m_controller{&m_world};
};

TEST_F(FreeFlightTest, EachKeyMovesAlongItsAxis) {
    // Looking along +y with z up: left is -x.
    const struct {
        int key;
        glm::vec3 move;
    } cases[] = {
        {Controller::k_keyW, {0, 1, 0}},     {Controller::k_keyUp, {0, 1, 0}},   {Controller::k_keyS, {0, -1, 0}},
        {Controller::k_keyDown, {0, -1, 0}}, {Controller::k_keyA, {-1, 0, 0}},   {Controller::k_keyLeft, {-1, 0, 0}},
        {Controller::k_keyD, {1, 0, 0}},     {Controller::k_keyRight, {1, 0, 0}}, {Controller::k_keyQ, {0, 0, 1}},
        {Controller::k_keyAltUp, {0, 0, 1}}, {Controller::k_keyE, {0, 0, -1}},   {Controller::k_keyAltDown, {0, 0, -1}},
        {1, {0, 0, 0}},  // not a movement key
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key);
        m_world.SetOffset({0.0f, 0.0f, 0.0f});
        Key(c.key, k_statePressed);
        // The default speed is 1 unit per second, so half a second moves 0.5.
        m_controller.Update(0.5f, false);
        ExpectNear(m_world.GetOffset(), 0.5f * c.move);
        ExpectNear(m_camera.GetPosition(), 0.5f * c.move);  // the camera sits at the transformed pivot
        // A repeat followed by one release must leave the key up, so the next Update adds nothing.
        Key(c.key, k_stateRepeated);
        Key(c.key, k_stateReleased);
        m_controller.Update(0.5f, false);
        ExpectNear(m_world.GetOffset(), 0.5f * c.move);
    }
}

TEST_F(FreeFlightTest, OneSecondOfWMovesOneUnitAlongTheViewIncludingItsVerticalPart) {
    const glm::vec3 view = glm::normalize(glm::vec3(0.0f, 1.0f, 1.0f));
    m_camera.SetDirection(view);
    Key(Controller::k_keyW, k_statePressed);
    m_controller.Update(1.0f, false);
    ExpectNear(m_world.GetOffset(), view);

    Key(Controller::k_keyS, k_statePressed);  // W and S together cancel
    m_controller.SetSpeed(3.0f);
    m_controller.Update(1.0f, false);
    ExpectNear(m_world.GetOffset(), view);

    // Only S is still held: 3 units per second for 0.5 s is 1.5 units back along the view.
    Key(Controller::k_keyW, k_stateReleased);
    m_controller.Update(0.5f, false);
    ExpectNear(m_world.GetOffset(), view - 1.5f * view);
}

TEST_F(FreeFlightTest, MouseLookTurnsTheViewAndTheWorldHeading) {
    // A heading other than zero shows that the turn is added to it and does not replace it.
    m_world.SetRotation(0.3f);
    StartLook();
    Move(200.0f, 100.0f);  // 100 pixels right: -0.2 rad about z
    ExpectNear(m_camera.GetDirection(), {std::sin(0.2f), std::cos(0.2f), 0.0f});
    EXPECT_NEAR(m_world.GetRotation(), 0.3f - 0.2f, 1e-5f);

    Move(200.0f, 150.0f);  // 50 pixels down: pitch 0.1 looks down
    const glm::vec3 direction = m_camera.GetDirection();
    EXPECT_NEAR(direction.z, -std::sin(0.1f), 1e-5f);
    EXPECT_NEAR(m_world.GetRotation(), 0.1f, 1e-5f);  // pitch leaves the heading alone

    Button(0, k_stateReleased);
    Move(400.0f, 400.0f);
    ExpectNear(m_camera.GetDirection(), direction);
}

TEST_F(FreeFlightTest, PitchPastTheVerticalIsDroppedButItsYawApplies) {
    // -pi/2 is about -1.571, so only 0.071 rad of downward pitch is left and a further 0.2 would
    // reach -1.7. The whole pitch step is dropped, not cut to the limit, and z stays at sin(-1.5).
    const float steep = -1.5f;  // almost straight down
    m_camera.SetDirection({0.0f, std::cos(steep), std::sin(steep)});
    StartLook();
    Move(150.0f, 200.0f);  // yaw 0.1, pitch 0.2 would pass -pi/2
    const glm::vec3 direction = m_camera.GetDirection();
    EXPECT_NEAR(direction.z, std::sin(steep), 1e-5f);
    EXPECT_NEAR(std::atan2(direction.y, direction.x), glm::half_pi<float>() - 0.1f, 1e-4f);

    // Measured from y = 200, so the refused move still updated the stored mouse position: 50
    // pixels up at 0.002 rad each is 0.1.
    Move(150.0f, 150.0f);  // back up by 0.1 is fine
    EXPECT_NEAR(m_camera.GetDirection().z, std::sin(steep + 0.1f), 1e-5f);
}

// The look starts only on a left press with the right button up. Letting go of the right button
// does not resume it, so a new left press is needed.
TEST_F(FreeFlightTest, RightButtonStopsLookUntilTheLeftIsPressedAgain) {
    StartLook();
    EXPECT_TRUE(m_controller.IsLooking());
    Button(1, k_statePressed);
    EXPECT_FALSE(m_controller.IsLooking());
    Button(0, k_statePressed);  // right still held
    EXPECT_FALSE(m_controller.IsLooking());
    Move(300.0f, 100.0f);
    ExpectNear(m_camera.GetDirection(), {0.0f, 1.0f, 0.0f});
    Button(1, k_stateReleased);
    EXPECT_FALSE(m_controller.IsLooking());
    Button(0, k_statePressed);
    EXPECT_TRUE(m_controller.IsLooking());
    Button(2, k_statePressed);  // other buttons change nothing
    Button(0, -1);
    EXPECT_TRUE(m_controller.IsLooking());
    m_controller.Update(0.016f, true);  // the application releases the look
    EXPECT_FALSE(m_controller.IsLooking());
}

TEST_F(FreeFlightTest, DisabledEventsStopKeysAndLookButTrackTheMouse) {
    // The manager skips a disabled receiver; the handlers keep their own rules for callers
    // that reach them directly.
    StartLook();
    m_controller.SetEventsDisabled(true);
    // The press is not stored while events are disabled, so the Update below moves nothing.
    m_controller.EventReceiver_OnEvent(OnKeyEvent{Controller::k_keyW, 0, k_statePressed});
    m_controller.EventReceiver_OnEvent(OnMouseMoveEvent{300.0f, 100.0f, 800, 600});
    m_controller.Update(1.0f, false);
    ExpectNear(m_world.GetOffset(), {0.0f, 0.0f, 0.0f});
    ExpectNear(m_camera.GetDirection(), {0.0f, 1.0f, 0.0f});

    m_controller.SetEventsDisabled(false);
    EXPECT_TRUE(m_controller.IsLooking());
    // From x = 300 to 310 is 10 pixels, or 0.02 rad; measured from the 100 of StartLook it would
    // be 0.42 rad.
    Move(310.0f, 100.0f);  // the disabled move was recorded: only 10 pixels turn now
    EXPECT_NEAR(std::atan2(m_camera.GetDirection().y, m_camera.GetDirection().x), glm::half_pi<float>() - 0.02f,
                1e-5f);

    m_controller.SetEventsDisabled(true);
    m_controller.EventReceiver_OnEvent(OnMouseButtonEvent{0, k_statePressed});  // only clears the look
    EXPECT_FALSE(m_controller.IsLooking());
    m_controller.SetEventsDisabled(false);
    Button(0, k_statePressed);
    EXPECT_TRUE(m_controller.IsLooking());
}

TEST_F(FreeFlightTest, JoystickMovesAndTurnsBeyondTheDeadZone) {
    // These small deflections lie inside the dead zone and must neither move nor turn anything,
    // even over a full second.
    Stick(0.1f, -0.1f, 0.1f, 0.05f);
    m_controller.Update(1.0f, false);
    ExpectNear(m_world.GetOffset(), {0.0f, 0.0f, 0.0f});
    ExpectNear(m_camera.GetDirection(), {0.0f, 1.0f, 0.0f});

    Stick(0.5f, 0.25f, 0.0f, 0.0f);  // axis 0 strafes right, axis 1 forward
    m_controller.Update(1.0f, false);
    // Past the dead zone the deflection counts in full, with nothing subtracted: 0.25 for one
    // second at speed 1 gives 0.25.
    ExpectNear(m_world.GetOffset(), {0.5f, 0.25f, 0.0f});

    m_world.SetOffset({0.0f, 0.0f, 0.0f});
    m_world.SetRotation(1.0f);
    Stick(0.0f, 0.0f, 0.5f, 0.0f);  // yaw 0.5 rad per second
    m_controller.Update(1.0f, false);
    ExpectNear(m_camera.GetDirection(), {std::sin(0.5f), std::cos(0.5f), 0.0f});
    // The world follows the turn once.
    EXPECT_NEAR(m_world.GetRotation(), 0.5f, 1e-5f);

    Stick(0.0f, 0.0f, 0.0f, 0.5f);  // axis 3 is inverted: a positive deflection pitches up
    m_controller.Update(0.2f, false);
    EXPECT_NEAR(m_camera.GetDirection().z, std::sin(0.1f), 1e-5f);
}

TEST_F(FreeFlightTest, FrozenControllerOnlyPlacesTheCamera) {
    // With no rotation the camera belongs at pivot plus offset, (0, 0, 1.7) + (2, 0, 0). A frozen
    // Update still places it there but ignores the held key and the stick.
    m_world.SetPivot({0.0f, 0.0f, 1.7f});
    m_world.SetOffset({2.0f, 0.0f, 0.0f});
    m_controller.SetFrozen(true);
    Key(Controller::k_keyW, k_statePressed);
    Stick(0.0f, 0.0f, 0.9f, 0.0f);
    m_controller.Update(1.0f, false);
    ExpectNear(m_world.GetOffset(), {2.0f, 0.0f, 0.0f});
    ExpectNear(m_camera.GetDirection(), {0.0f, 1.0f, 0.0f});
    ExpectNear(m_camera.GetPosition(), {2.0f, 0.0f, 1.7f});
}

TEST_F(FreeFlightTest, SyncCameraTakesPoseFromTheWorldTransform) {
    m_world.SetRotation(glm::half_pi<float>());
    m_world.SetOffset({0.0f, 0.0f, 2.0f});
    m_world.SetPivot({1.0f, 0.0f, 0.0f});
    // A head pose with y up and -z forward (tracking convention) turned to z up, looking along +y.
    m_world.SetReferenceMatrix(glm::rotate(glm::mat4(1.0f), glm::half_pi<float>(), glm::vec3(1.0f, 0.0f, 0.0f)));
    m_controller.SyncCamera();
    // The quarter turn about z takes the pivot (1, 0, 0) to (0, 1, 0) and the offset adds 2 in z.
    // The reference matrix takes -z to +y, which the same turn takes to -x.
    ExpectNear(m_camera.GetPosition(), {0.0f, 1.0f, 2.0f});
    ExpectNear(m_camera.GetUp(), {0.0f, 0.0f, 1.0f});
    ExpectNear(m_camera.GetDirection(), {-1.0f, 0.0f, 0.0f});
    // This point is one unit ahead of the eye. The view matrix is read with no UpdateMatrices call
    // here, so SyncCamera has to refresh it itself.
    const glm::vec4 ahead = m_camera.GetViewMatrix() * glm::vec4(-1.0f, 1.0f, 2.0f, 1.0f);
    ExpectNear(glm::vec3(ahead), {0.0f, 0.0f, -1.0f});
}

TEST(FreeFlightSetupTest, MissingPartsAndBadFiguresAreRefused) {
    LogRecorder log;
    Controller orphan(nullptr);
    EXPECT_TRUE(log.Contains("W: Free-flight controller made without a world transform"));
    KZ::Camera camera;
    // With a camera attached, the missing world is the only reason left to refuse, and neither
    // call below may use the null pointer.
    orphan.SetCamera(&camera);
    orphan.Update(1.0f, false);
    orphan.SyncCamera();
    EXPECT_TRUE(log.Contains("W: Free-flight update refused: no world transform attached"));

    KZ::VRWorldTransform world;
    Controller controller(&world);
    log.Clear();
    controller.Update(1.0f, false);
    EXPECT_TRUE(log.Contains("W: Free-flight update refused: no camera attached"));

    // NaN needs its own case because it fails comparisons such as speed < 0.
    for (const float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        log.Clear();
        controller.SetSpeed(bad);
        EXPECT_EQ(controller.GetSpeed(), 1.0f);
        EXPECT_TRUE(log.Contains("W: Free-flight speed")) << bad;
    }
}

}  // namespace
