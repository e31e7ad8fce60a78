// Teleport and swipe gestures on a tool, headless: the aiming timer, the arc's floor hit, chair
// snapping, the touch-pad swipes (duration x length x direction -> turn, teleport, nothing), the
// thumbstick's flick-and-return turn and its cancel, and a tool with swipe control but no
// teleport component.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzgui/kzguiloader.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/locomotionservices.h"
#include "toolchain/movementcomponent.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/teleportarc.h"
#include "toolchain/teleportcomponent.h"
#include "support/testsupport.h"
#include "toolchain/componentregistry.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolfactory.h"
#include "tutorial/tutorial.h"

namespace {

// A hand controller whose stick or pad, buttons and pulses the test sets and reads.
class Stick : public KZ::VR::IHandController {
public:
    // The base class flag is set by hand because no manager assigns hands in these tests.
    Stick() : IHandController("right", 1) { m_rightHand = true; }
    void SetPosition(const glm::vec3& p) override { m_position = p; }
    void SetRotation(const glm::mat4& r) override { m_orientation = r; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float strength, int) override { pulses.push_back(strength); }
    void Axis(float x, float y) { m_axes = {glm::vec2(x, y)}; }
    // The list index is the button number used in the events: 3 for the pad, 4 for the trigger.
    // The tests use state 0 for up, 1 for touched and 3 for pressed.
    void Pad(int state) { m_buttons = {0, 0, 0, state, 0}; }
    void Trigger(int state) { m_buttons = {0, 0, 0, 0, state}; }
    // The pointing direction (scene and tracking space alike here): level along +y, or down.
    void PointLevel() { SetRotation(glm::mat4(glm::inverse(KZ::VR::k_gripTilt3)) * Turn(glm::vec3(1, 0, 0), glm::half_pi<float>())); }
    // The inverse cancels the grip tilt, so the pointing direction is the untilted one, straight
    // down along -z.
    void PointDown() { SetRotation(glm::mat4(glm::inverse(KZ::VR::k_gripTilt3))); }
    void PointUp() { SetRotation(Turn(glm::vec3(1, 0, 0), glm::pi<float>())); }
    std::vector<float> pulses;

private:
    static glm::mat4 Turn(const glm::vec3& axis, float angle) {
        const float c = std::cos(angle), s = std::sin(angle);
        // Rodrigues for the unit x axis only (all the test needs).
        (void)axis;
        // Columns, as glm stores them. The direction -z becomes (0, s, -c): a quarter turn gives
        // +y, which is level, and a half turn gives +z, which is up.
        return glm::mat4(glm::vec4(1, 0, 0, 0), glm::vec4(0, c, s, 0), glm::vec4(0, -s, c, 0), glm::vec4(0, 0, 0, 1));
    }
    // Starts with one centred axis and five released buttons, so a handler that reads them before
    // the test has set anything finds a value at each index used here.
    std::list<glm::vec2> m_axes{glm::vec2(0.0f)};
    std::list<int> m_buttons{0, 0, 0, 0, 0};
};

// Runs tools without a headset or a window. The services are lambdas over the fixture's members
// and read them when called, so a test can change the mode, the chairs or the controller kind
// after SetUp and the tool sees it on its next query.
class LocomotionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are static and outlive a test, so they are put to known values before each
        // one.
        for (const char* on : {"enableTeleport", "swipeToRotate"}) ConfigManager::SetBoolVariable(on, true);
        for (const char* off : {"demoMode", "useColorBlindMode"}) ConfigManager::SetBoolVariable(off, false);
        KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
        auto services = std::make_shared<LocomotionServices>();
        // The services and the context hold plain pointers to fixture members. The tools are
        // locals of the tests, so they are gone before the members they point to.
        services->world = &m_world;
        services->geometry = &m_geometry;
        services->tutorial = &m_tutorial;
        services->headsetActive = [] { return true; };
        services->vrState = [] { return 3; };
        services->mirrorMode = [this] { return m_mirror; };
        services->tableMode = [this] { return m_table; };
        services->chairs = [this](std::vector<glm::mat4>& chairs) { chairs = m_chairs; };
        // The area reaches 5 units from the origin in x and y. Targets that are meant to be
        // accepted have to stay inside it, and x = 9 lies outside.
        services->walkingArea = [](glm::vec3& min, glm::vec3& max) {
            min = glm::vec3(-5.0f, -5.0f, 0.0f);
            max = glm::vec3(5.0f, 5.0f, 0.0f);
        };
        services->highlightChair = [this](const glm::mat4&) { ++m_highlights; };
        // Only the chair's position, its fourth matrix column, is recorded, one entry for each
        // call.
        services->selectChair = [this](const glm::mat4& chair) { m_selected.push_back(glm::vec3(chair[3])); };
        services->radialOpen = [this](bool) { return m_radialOpen; };
        m_context.world = &m_world;
        m_context.locomotion = services;
        m_context.headset = [this](bool, int& kind, std::string& model) {
            kind = m_kind;
            model = m_model;
        };
        // The centre is deliberately off the origin. A turn about the origin would carry (1, 2, 0)
        // elsewhere, so the tests can tell it from a turn about the centre.
        m_world.SetCenter({1.0f, 2.0f, 0.0f});
        m_stick->SetPosition({0.0f, 0.0f, 1.5f});
        m_stick->PointLevel();
    }
    void TearDown() override { ConfigManager::SetBoolVariable("enableTeleport", true); }

    // Each call builds a fresh tool, so timers and half-finished gestures from one case don't
    // reach the next. Components are sorted after the last one is added, and the controller is
    // bound before any update.
    std::unique_ptr<Toolchain> MakeTool(bool teleport) {
        auto tool = std::make_unique<Toolchain>(ToolDescription::Named("t"), true, &m_context);
        if (teleport) tool->AddComponent<TeleportComponent>();
        tool->AddComponent<SwipeControlComponent>();
        tool->SortComponents();
        tool->m_controller = m_stick;
        return tool;
    }
    // Frames of 10 ms: the tool, then the world's animations (as the application runs them).
    void Run(Toolchain& tool, float seconds) {
        // The slack of 1e-4 absorbs the rounding of repeated additions. For 0.10 s it gives ten
        // frames, where a sum just under 0.1 would otherwise add an eleventh and spoil the cases
        // that sit on a time limit.
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f) {
            // Drops the previous frame's lines, so the geometry does not pile up over a long run.
            m_geometry.Clear(false);
            tool.Update(0.01f);
            // The world comes second, so an animation the tool starts in its update already
            // advances in the same frame.
            m_world.Update(0.01f);
        }
    }
    // One touch-pad gesture: touch at `from`, slide to `to` over `seconds`, let go.
    void Swipe(Toolchain& tool, glm::vec2 from, glm::vec2 to, float seconds, bool press = false) {
        tool.Update(0.01f);  // the handler is chosen on the first update
        // The finger has to be at the start point before the touch event, since that is where the
        // gesture begins.
        m_stick->Axis(from.x, from.y);
        m_stick->Pad(1);
        tool.DispatchInput([&](ToolComponent& c) { return c.OnButtonTouch(m_stick, nullptr, 3); });
        // The finger jumps to the end point in one step and rests there, so the swipe's length is
        // the straight distance and its duration is the number of frames below. With zero seconds
        // the loop does not run and the touch ends without any update in between.
        m_stick->Axis(to.x, to.y);
        if (press) m_stick->Pad(3);
        m_touchFrames = 0;
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f, ++m_touchFrames) {
            tool.Update(0.01f);
            // A press therefore lasts for the first frame only; afterwards the pad is merely
            // touched. This checks that a press at any moment of the touch spoils the swipe, not
            // just one still held at its end.
            m_stick->Pad(1);
        }
        m_stick->Pad(0);
        tool.DispatchInput([&](ToolComponent& c) { return c.OnButtonUntouch(m_stick, nullptr, 3); });
    }
    void Settle() {
        // 200 ms of world animation without updating the tool: a turn or a jump finishes, but the
        // tool's own timers stand still.
        for (int i = 0; i < 20; ++i) m_world.Update(0.01f);
    }

    KZ::VRWorldTransform m_world;
    GeometryRenderer m_geometry{0};
    Tutorial m_tutorial;
    ToolContext m_context;
    // Shared because each tool keeps the controller as a shared pointer, and some tests bind this
    // one stick to several tools.
    std::shared_ptr<Stick> m_stick = std::make_shared<Stick>();
    int m_kind = 0;  // HTC: the touch pad
    std::string m_model;
    bool m_mirror = false;
    bool m_table = false;
    bool m_radialOpen = false;
    std::vector<glm::mat4> m_chairs;
    int m_highlights = 0;
    std::vector<glm::vec3> m_selected;
    int m_touchFrames = 0;
};

TEST(TeleportArcTest, HitsTheFloorWhereTheLineCrossesIt) {
    // Makes the slanted direction a unit vector. From a height of 1.5 it meets the floor after
    // 2.12 units, having moved 1.5 along y.
    const float s = std::sqrt(0.5f);
    const struct {
        const char* what;
        glm::vec3 start, direction;
        glm::vec3 hit;
    } cases[] = {
        {"straight down from 1.5", {1.0f, 2.0f, 1.5f}, {0, 0, -1}, {1.0f, 2.0f, 0.0f}},
        {"45 degrees down", {0.0f, 0.0f, 1.5f}, {0, s, -s}, {0.0f, 1.5f, 0.0f}},
        {"level keeps the last crossing", {0.0f, 0.0f, 1.5f}, {1, 0, 0}, {0.0f, 1.5f, 0.0f}},
        {"upwards: none", {0.0f, 0.0f, 1.5f}, {0, 0, 1}, glm::vec3(TeleportArc::k_noHit)},
        {"start below the floor: none", {0.0f, 0.0f, -0.5f}, {0, 0, -1}, glm::vec3(TeleportArc::k_noHit)},
        {"beyond 18 along the line: the last crossing", {0.0f, 0.0f, 1.5f}, {1, 0, -0.01f}, glm::vec3(TeleportArc::k_noHit)},
    };
    // One arc serves all cases, and their order matters. The level line expects the hit of the 45
    // degree case before it, and the last case expects the "no hit" left by the cases above it:
    // falling 0.01 per unit, it would need 150 units to reach the floor.
    TeleportArc arc;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new renderer for each case, so the vertex checks below see the lines of this case
        // alone.
        GeometryRenderer renderer(0);
        arc.SetStartAndDirection(c.start, c.direction);
        arc.Draw(&renderer, 0.0f);
        EXPECT_NEAR(arc.GetHitPoint().x, c.hit.x, 1e-4f);
        EXPECT_NEAR(arc.GetHitPoint().y, c.hit.y, 1e-4f);
        EXPECT_NEAR(arc.GetHitPoint().z, c.hit.z, 1e-4f);
        for (const GeometryVertex& v : renderer.GetVertices()) EXPECT_GE(v.position.z, -1e-5f) << "no dash below the floor";
        // Two vertices for each dash at the limit, plus one further pair.
        EXPECT_LE(renderer.GetVertices().size(), size_t(2 * TeleportArc::k_maxDashes + 2));
    }
}

// Calls the component's press and release directly, without a swipe, so the hold time is exactly
// the time passed to Run. The case of 0.10 s sits on the limit and must still cancel: the hold has
// to be longer than 100 ms, not equal to it.
TEST_F(LocomotionTest, ReleaseAfterMoreThan100MsTeleportsToTheHit100MsLater) {
    m_stick->PointDown();
    // Pointing straight down, the ray meets the floor right under the tip. The tip is used rather
    // than the hand's position because the two need not coincide.
    const glm::vec3 below = m_stick->GetTipPosition() * glm::vec3(1, 1, 0);
    const struct {
        float holdSeconds;
        bool teleports;
    } cases[] = {{0.08f, false}, {0.10f, false}, {0.15f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.holdSeconds);
        // Undoes the teleport of the case before, so each case starts with the centre at (1, 2,
        // 0).
        m_world.SetOffset(glm::vec3(0.0f));
        auto tool = MakeTool(true);
        TeleportComponent& teleport = *tool->GetTeleport();
        teleport.TeleportPress();
        Run(*tool, c.holdSeconds);
        EXPECT_TRUE(teleport.IsTargetValid());
        EXPECT_NEAR(teleport.GetTarget().x, below.x, 1e-4f);
        EXPECT_NEAR(teleport.GetTarget().y, below.y, 1e-4f);
        teleport.TeleportUnpress();
        EXPECT_EQ(teleport.IsActive(), c.teleports) << "a short press cancels at once";
        Run(*tool, 0.10f);
        EXPECT_EQ(teleport.IsActive(), c.teleports) << "the line stays for 100 ms";
        // Together with the 100 ms above this makes 120 ms after the release, just past the delay,
        // so the jump has started and the line must be gone.
        Run(*tool, 0.02f);
        EXPECT_FALSE(teleport.IsActive());
        Settle();
        // The centre (1, 2, 0) moves onto the hit on the floor; no height change off Oculus.
        const glm::vec3 centre = m_world.GetTransformedCenter();
        // A cancelled press leaves the centre where it was, so the same check covers both
        // outcomes.
        EXPECT_NEAR(centre.x, c.teleports ? below.x : 1.0f, 1e-4f);
        EXPECT_NEAR(centre.y, c.teleports ? below.y : 2.0f, 1e-4f);
        EXPECT_NEAR(centre.z, 0.0f, 1e-4f);
    }
}

// The cases bracket the snapping distance between 0.3 and 0.45, and the last one repeats the near
// chair with table mode off, where it must be ignored.
TEST_F(LocomotionTest, TargetsNearAChairSnapToItInTableMode) {
    m_stick->PointDown();
    const glm::vec3 below = m_stick->GetTipPosition() * glm::vec3(1, 1, 0);
    const struct {
        bool table;
        float chairDistance;
        bool snaps;
    } cases[] = {{true, 0.3f, true}, {true, 0.45f, false}, {false, 0.3f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chairDistance);
        m_table = c.table;
        m_selected.clear();
        m_world.SetOffset(glm::vec3(0.0f));
        glm::mat4 chair(1.0f);
        // The chair is placed relative to the hit point, so chairDistance is exactly the distance
        // between the target and the chair.
        chair[3] = glm::vec4(below + glm::vec3(c.chairDistance, 0.0f, 0.0f), 1.0f);
        glm::mat4 farChair(1.0f);
        farChair[3] = glm::vec4(3.0f, 3.0f, 0.0f, 1.0f);
        // The far chair comes first in the list, so code that simply took the first entry instead
        // of looking for a near one would fail.
        m_chairs = {farChair, chair};
        auto tool = MakeTool(true);
        TeleportComponent& teleport = *tool->GetTeleport();
        teleport.TeleportPress();
        Run(*tool, 0.15f);
        EXPECT_EQ(teleport.IsSnappedToChair(), c.snaps);
        teleport.TeleportUnpress();
        Run(*tool, 0.12f);
        Settle();
        // After snapping, the centre goes to the chair itself, not to the point aimed at; without
        // it, the plain hit counts.
        const glm::vec3 expected = c.snaps ? glm::vec3(chair[3]) : below;
        EXPECT_NEAR(m_world.GetTransformedCenter().x, expected.x, 1e-4f);
        EXPECT_NEAR(m_world.GetTransformedCenter().z, c.snaps ? 1.2f : 0.0f, 1e-4f) << "seated: raised by 1.2";
        // The room is told about a chair once for a teleport that snapped, and not at all for the
        // others.
        EXPECT_EQ(m_selected.size(), c.snaps ? 1u : 0u);
    }
}

// Two ways to have no target: a hit on the floor at x = 9, beyond the walking area's edge at 5,
// and a ray that never meets the floor. The press is held and the wait is long enough that a valid
// target would have teleported.
TEST_F(LocomotionTest, AimingOutsideTheWalkingAreaOrUpwardsDoesNotTeleport) {
    for (bool upwards : {false, true}) {
        m_world.SetOffset(glm::vec3(0.0f));
        m_stick->SetPosition(upwards ? glm::vec3(0.0f, 0.0f, 1.5f) : glm::vec3(9.0f, 0.0f, 1.5f));
        if (upwards) m_stick->PointUp(); else m_stick->PointDown();
        auto tool = MakeTool(true);
        TeleportComponent& teleport = *tool->GetTeleport();
        teleport.TeleportPress();
        Run(*tool, 0.15f);
        EXPECT_FALSE(teleport.IsTargetValid());
        teleport.TeleportUnpress();
        Run(*tool, 0.2f);
        Settle();
        // Compared exactly, since a refused teleport must not touch the offset at all.
        EXPECT_EQ(m_world.GetOffset(), glm::vec3(0.0f));
    }
}

// Touch-pad swipes: duration x length x direction.
TEST_F(LocomotionTest, PadSwipesTurnAimTheTeleportOrDoNothing) {
    // The value k_aim means that the swipe switched the teleport line on; nothing moves until a
    // second vertical swipe.
    enum Result { k_none, k_right, k_left, k_aim };
    const struct {
        // Sideways, a swipe of 0.5 within 0.2 s turns, while 0.3 is too short and 0.4 s too slow.
        // Vertically a length of 0.2 is already enough. The diagonal case is long enough at 0.85
        // but favours neither axis, so it does nothing.
        const char* what;
        glm::vec2 from, to;
        float seconds;
        bool press;
        Result result;
    } cases[] = {
        {"right, 0.5 in 0.2 s", {-0.25f, 0}, {0.25f, 0}, 0.2f, false, k_right},
        {"left, 0.6 in 0.1 s", {0.3f, 0}, {-0.3f, 0}, 0.1f, false, k_left},
        {"too slow (0.4 s)", {-0.25f, 0}, {0.25f, 0}, 0.4f, false, k_none},
        {"too short (0.3)", {-0.15f, 0}, {0.15f, 0}, 0.2f, false, k_none},
        {"no time at all", {-0.25f, 0}, {0.25f, 0}, 0.0f, false, k_none},
        {"a touch that does not move", {0.2f, 0.2f}, {0.2f, 0.2f}, 0.2f, false, k_none},
        {"diagonal", {-0.3f, -0.3f}, {0.3f, 0.3f}, 0.2f, false, k_none},
        {"pressed during the touch", {-0.25f, 0}, {0.25f, 0}, 0.2f, true, k_none},
        {"up, pointing level", {0, -0.25f}, {0, 0.25f}, 0.2f, false, k_aim},
        {"down, even short", {0, 0.1f}, {0, -0.1f}, 0.2f, false, k_aim},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.SetRotation(0.0f);
        m_world.SetOffset(glm::vec3(0.0f));
        auto tool = MakeTool(true);
        Swipe(*tool, c.from, c.to, c.seconds, c.press);
        Settle();
        // A swipe to the right turns the world by -45 degrees, one to the left by +45 degrees.
        const float turn = c.result == k_right ? -glm::quarter_pi<float>() : c.result == k_left ? glm::quarter_pi<float>() : 0.0f;
        EXPECT_NEAR(m_world.GetRotation(), turn, 1e-5f);
        // Checked on the transformed centre and not on the offset, because turning about a centre
        // away from the origin changes the offset too.
        EXPECT_NEAR(glm::distance(m_world.GetTransformedCenter(), glm::vec3(1, 2, 0)), 0.0f, 1e-4f) << "about the centre";
        EXPECT_EQ(tool->GetTeleport()->IsActive(), c.result == k_aim);
    }
}

// The first swipe acts as the press and the second as the release. The 0.2 s in between carry the
// aim past the 100 ms minimum, and the 0.15 s after it cover the delay before the jump.
TEST_F(LocomotionTest, TwoVerticalSwipesAimThenTeleport) {
    m_stick->PointDown();
    m_stick->SetPosition({0.5f, 0.5f, 1.5f});
    const glm::vec3 below = m_stick->GetTipPosition() * glm::vec3(1, 1, 0);
    auto tool = MakeTool(true);
    Swipe(*tool, {0, -0.25f}, {0, 0.25f}, 0.1f);
    ASSERT_TRUE(tool->GetTeleport()->IsActive());
    Run(*tool, 0.2f);
    Swipe(*tool, {0, -0.25f}, {0, 0.25f}, 0.1f);
    Run(*tool, 0.15f);
    Settle();
    EXPECT_NEAR(m_world.GetTransformedCenter().x, below.x, 1e-4f);
    EXPECT_NEAR(m_world.GetTransformedCenter().y, below.y, 1e-4f);
}

// Each round takes away one thing only: first the component is absent with the setting on, then
// the component is there with the setting off. Sideways swipes must keep working in both.
TEST_F(LocomotionTest, WithoutTeleportTheSwipesTurnOnly) {
    for (bool component : {false, true}) {
        SCOPED_TRACE(component ? "teleport switched off" : "no teleport component");
        ConfigManager::SetBoolVariable("enableTeleport", !component);
        m_world.SetRotation(0.0f);
        m_world.SetOffset(glm::vec3(0.0f));
        auto tool = MakeTool(component);
        for (int kind : {0, 1}) {
            m_kind = kind;  // touch pad, then thumbstick
            Swipe(*tool, {0, -0.25f}, {0, 0.25f}, 0.1f);
            // Pushing forward and coming back is the thumbstick's way to teleport. It is played
            // for both kinds, so neither handler can slip a teleport through.
            m_stick->Axis(0.0f, 0.9f);
            Run(*tool, 0.2f);
            m_stick->Axis(0.0f, 0.1f);
            Run(*tool, 0.2f);
            Settle();
            EXPECT_EQ(m_world.GetOffset(), glm::vec3(0.0f)) << "never teleports";
            // Without the component GetTeleport has nothing to return, so the line's state is
            // asked only when the tool has one.
            if (component) {
                EXPECT_FALSE(tool->GetTeleport()->IsActive());
            }
        }
        m_kind = 0;
        Swipe(*tool, {-0.25f, 0}, {0.25f, 0}, 0.2f);
        Settle();
        EXPECT_NEAR(m_world.GetRotation(), -glm::quarter_pi<float>(), 1e-5f) << "turns";
    }
}

// The same swipe, from the same level pose, starts aiming in the table of pad swipes above, so the
// open menu is the only difference here.
TEST_F(LocomotionTest, VerticalSwipesWhileTheRadialMenuIsOpenAreIgnored) {
    m_radialOpen = true;
    auto tool = MakeTool(true);
    Swipe(*tool, {0, -0.25f}, {0, 0.25f}, 0.1f);
    EXPECT_FALSE(tool->GetTeleport()->IsActive());
}

TEST_F(LocomotionTest, StickFlickTurnsOnlyWhenTheStickComesBack) {
    m_kind = 1;  // Oculus: the thumbstick
    auto tool = MakeTool(true);
    tool->Update(0.01f);
    // The first update picked the handler from the controller kind. Checking it here makes sure
    // the rest of the test exercises the thumbstick and not the pad.
    ASSERT_EQ(tool->GetSwipeControl()->GetHandler(), &tool->GetSwipeControl()->GetThumbstickHandler());
    m_stick->Axis(0.9f, 0.0f);
    Run(*tool, 0.3f);
    Settle();
    EXPECT_EQ(m_world.GetRotation(), 0.0f) << "held sideways: nothing yet";
    // Coming back to 0.5 is enough to complete the flick; the stick does not have to reach the
    // centre, and one frame suffices.
    m_stick->Axis(0.5f, 0.0f);
    Run(*tool, 0.01f);
    Settle();
    EXPECT_NEAR(m_world.GetRotation(), -glm::quarter_pi<float>(), 1e-5f);
    EXPECT_NEAR(glm::distance(m_world.GetTransformedCenter(), glm::vec3(1, 2, 0)), 0.0f, 1e-4f) << "about the centre";

    // Cancelled while sideways: no turn, and nothing until the stick is back within 0.2.
    m_stick->Axis(-0.9f, 0.0f);
    // The stick then goes to -0.3, out again and to the centre. At -0.3 it is still outside 0.2,
    // so the block holds and the second push must not count as a new flick; only the centre lifts
    // it.
    tool->GetSwipeControl()->CancelSwipe();
    Run(*tool, 0.05f);
    m_stick->Axis(-0.3f, 0.0f);
    Run(*tool, 0.05f);
    m_stick->Axis(-0.9f, 0.0f);
    Run(*tool, 0.05f);
    m_stick->Axis(0.0f, 0.0f);
    Run(*tool, 0.05f);
    Settle();
    EXPECT_NEAR(m_world.GetRotation(), -glm::quarter_pi<float>(), 1e-5f) << "blocked: no turn";
    m_stick->Axis(-0.9f, 0.0f);
    Run(*tool, 0.05f);
    m_stick->Axis(0.0f, 0.0f);
    Run(*tool, 0.05f);
    Settle();
    // The flick to the left adds 45 degrees to the -45 from the first one, which brings the angle
    // back to zero.
    EXPECT_NEAR(m_world.GetRotation(), 0.0f, 1e-5f) << "free again: back to the start";

    // Forward, pointing level, held 150 ms and let go: the teleport follows.
    m_stick->PointDown();
    const glm::vec3 below = m_stick->GetTipPosition() * glm::vec3(1, 1, 0);
    m_stick->Axis(0.0f, 0.9f);
    Run(*tool, 0.15f);
    EXPECT_TRUE(tool->GetTeleport()->IsActive());
    m_stick->Axis(0.0f, 0.1f);
    // Longer than the 100 ms between the release and the jump.
    Run(*tool, 0.15f);
    Settle();
    EXPECT_NEAR(m_world.GetTransformedCenter().x, below.x, 1e-4f);
}

// Each round switches on one blocker and replays a sideways and a vertical swipe, which turn and
// aim when nothing blocks them.
TEST_F(LocomotionTest, DemoAndMirrorModeBlockTurnsAndTeleports) {
    for (int blocker : {0, 1}) {
        if (blocker == 0) ConfigManager::SetBoolVariable("demoMode", true);
        else m_mirror = true;
        auto tool = MakeTool(true);
        Swipe(*tool, {-0.25f, 0}, {0.25f, 0}, 0.2f);
        Swipe(*tool, {0, -0.25f}, {0, 0.25f}, 0.1f);
        Settle();
        EXPECT_EQ(m_world.GetRotation(), 0.0f);
        EXPECT_FALSE(tool->GetTeleport()->IsActive());
        // Both are cleared, so the second round tests mirror mode alone and the static setting
        // does not stay on for other tests.
        ConfigManager::SetBoolVariable("demoMode", false);
        m_mirror = false;
    }
}

// Steps count from 0, so the first event moves the tutorial to step 1. No time passes between
// press and release: even a press too short to teleport must report both events.
TEST_F(LocomotionTest, TheTutorialHearsTeleportPressAndUnpress) {
    ASSERT_TRUE(m_tutorial.LoadText(R"(<tutorial><step name="a" endevent="TeleportPress"/>
      <step name="b" endevent="TeleportUnpress"/><step name="c" text="done"/></tutorial>)"));
    ASSERT_TRUE(m_tutorial.Start());
    auto tool = MakeTool(true);
    tool->GetTeleport()->TeleportPress();
    EXPECT_EQ(m_tutorial.GetCurrentStep(), 1);
    tool->GetTeleport()->TeleportUnpress();
    EXPECT_EQ(m_tutorial.GetCurrentStep(), 2);
}

}  // namespace

#include "toolchain/componentregistry.h"
#include "toolchain/toolfactory.h"

namespace {

// The list's defaults join every tool (and a tool that lists one itself still has one).
TEST(ToolListDefaults, JoinEveryTool) {
    // The factory receives plain pointers to the registry, so it is declared first and outlives
    // the factory.
    ComponentRegistry registry;
    registry.RegisterAll();
    ToolFactory factory;
    factory.SetRegistry(&registry);
    ASSERT_TRUE(factory.LoadToolListText(R"(<tools>
      <defaults><component class="TeleportComponent"/><component class="SwipeControlComponent"/></defaults>
      <tool name="a"><component class="DefaultToolScene"/></tool>
      <tool name="b"><component class="TeleportComponent"/></tool>
    </tools>)"));
    // Tool "a" lists neither component and must get both. Tool "b" lists the teleport itself and
    // must still get the swipe control.
    for (const char* name : {"a", "b"}) {
        // The right hand, the left hand and the display each ask the factory for their own tool,
        // so all three results have to carry the defaults.
        for (const ToolchainPtr& tool : {factory.GetRightTool(name), factory.GetLeftTool(name), factory.GetDisplayTool(name, 1)}) {
            ASSERT_NE(tool, nullptr);
            EXPECT_NE(tool->GetTeleport(), nullptr) << name;
            EXPECT_NE(tool->GetSwipeControl(), nullptr) << name;
        }
    }
    // Loading a second list on the same factory shows that the defaults of the first one do not
    // linger.
    ASSERT_TRUE(factory.LoadToolListText(R"(<tools><tool name="c"><component class="DefaultToolScene"/></tool></tools>)"));
    EXPECT_EQ(factory.GetRightTool("c")->GetTeleport(), nullptr) << "no defaults, none added";
}

}  // namespace

namespace {

// Grab-to-move: the world follows the hand's travel (turned by the world's angle at the grab);
// the grabbing hand's release or a trigger found up ends it; "grabMove" off takes nothing.
TEST_F(LocomotionTest, GrabToMoveShiftsTheWorldByTheHandsTravel) {
    ConfigManager::SetBoolVariable("grabMove", true);
    for (float angle : {0.0f, glm::half_pi<float>()}) {
        SCOPED_TRACE(angle);
        m_world.SetRotation(angle);
        m_world.SetOffset({1.0f, 1.0f, 0.0f});
        // Built here rather than with MakeTool, so that the drag is the only component and nothing
        // else can take the trigger.
        auto tool = std::make_unique<Toolchain>(ToolDescription::Named("m"), true, &m_context);
        tool->AddComponent<MovementComponent>();
        tool->SortComponents();
        tool->m_controller = m_stick;
        m_stick->SetPosition({0.0f, 0.0f, 1.0f});
        // The button state has to agree with the press event, because an update that finds the
        // trigger up ends the drag.
        m_stick->Trigger(3);
        EXPECT_TRUE(tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(m_stick, nullptr, 4); }));
        m_stick->SetPosition({0.5f, 0.0f, 1.0f});
        tool->Update(0.01f);
        // Dragging the world: the hand moved +0.5 along x, the world the other way (turned).
        const glm::vec3 expected = angle == 0.0f ? glm::vec3(0.5f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.5f, 0.0f);
        EXPECT_NEAR(m_world.GetOffset().x, expected.x, 1e-5f);
        EXPECT_NEAR(m_world.GetOffset().y, expected.y, 1e-5f);
        // The trigger found up (a lost release) ends it: further moves change nothing.
        m_stick->Trigger(0);
        tool->Update(0.01f);
        EXPECT_FALSE(MovementComponent::IsDragging(tool.get()));
        // The trigger reads as held again, but no press event was sent, so the hand's jump to x =
        // 2 must not move the world.
        m_stick->Trigger(3);
        m_stick->SetPosition({2.0f, 0.0f, 1.0f});
        tool->Update(0.01f);
        EXPECT_NEAR(m_world.GetOffset().x, expected.x, 1e-5f) << "a new press is needed";
    }
    ConfigManager::SetBoolVariable("grabMove", false);
    auto tool = std::make_unique<Toolchain>(ToolDescription::Named("m"), true, &m_context);
    tool->AddComponent<MovementComponent>();
    tool->SortComponents();
    // With the setting off the component reports both events as not taken, which leaves them to
    // the tool's other components.
    EXPECT_FALSE(tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(m_stick, nullptr, 4); }));
    EXPECT_FALSE(tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(m_stick, nullptr, 4); }));
    // SetUp does not touch this setting, so it is switched on again here for whatever runs next.
    ConfigManager::SetBoolVariable("grabMove", true);
}


// Two engines in one process: each has its own context, so a grab in one neither drags the
// other's world nor ends when the other's hand lets go.
TEST_F(LocomotionTest, AGrabInOneEngineDoesNotReachAnother) {
    ConfigManager::SetBoolVariable("grabMove", true);
    KZ::VRWorldTransform otherWorld;
    // A copy of the services, so that only the world pointer differs; the lambdas still read this
    // fixture's members.
    auto otherServices = std::make_shared<LocomotionServices>(*m_context.locomotion);
    otherServices->world = &otherWorld;
    ToolContext otherContext;
    otherContext.world = &otherWorld;
    otherContext.locomotion = otherServices;
    auto Tool = [&](ToolContext& context) {
        auto tool = std::make_unique<Toolchain>(ToolDescription::Named("m"), true, &context);
        tool->AddComponent<MovementComponent>();
        tool->SortComponents();
        // Both tools hold the very same controller, so the context is the only thing that can keep
        // the two drags apart.
        tool->m_controller = m_stick;
        return tool;
    };
    auto mine = Tool(m_context);
    auto other = Tool(otherContext);
    m_world.SetOffset({1.0f, 1.0f, 0.0f});
    otherWorld.SetOffset({1.0f, 1.0f, 0.0f});
    m_stick->SetPosition({0.0f, 0.0f, 1.0f});
    m_stick->Trigger(3);
    ASSERT_TRUE(mine->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(m_stick, nullptr, 4); }));
    EXPECT_TRUE(MovementComponent::IsDragging(mine.get()));
    EXPECT_FALSE(MovementComponent::IsDragging(other.get()));
    m_stick->SetPosition({0.5f, 0.0f, 1.0f});
    mine->Update(0.01f);
    // The other tool sees the same hand travel in its own update, and its world must stay because
    // the grab was not made through its context.
    other->Update(0.01f);
    EXPECT_NEAR(m_world.GetOffset().x, 0.5f, 1e-5f);
    EXPECT_NEAR(otherWorld.GetOffset().x, 1.0f, 1e-5f) << "the other engine's world stays";
    // The other engine's release is not this engine's.
    other->DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(m_stick, nullptr, 4); });
    EXPECT_TRUE(MovementComponent::IsDragging(mine.get()));
    // Ends the drag without any button event, by the tool alone.
    MovementComponent::EndDrag(mine.get());
    EXPECT_FALSE(MovementComponent::IsDragging(mine.get()));
}

// The shipped drawing tool lists the drag itself, in the queue, in place of the default that
// joins every tool: a stroke's held trigger leaves the world where it is, so the tip moves
// through the project; while nothing before it takes the trigger, it still drags the world.
class TakesTrigger : public ToolComponent {
public:
    using TypeFamily = TakesTrigger;
    // AddComponent passes the tool first and then its own arguments, so the flag arrives here as
    // the second parameter.
    TakesTrigger(Toolchain* tool, bool takes) : ToolComponent(tool), m_takes(takes) {}
    bool OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) override {
        // Returning true marks the press as taken, so DispatchInput does not offer it to the
        // components queued behind this one. Other buttons pass through.
        return m_takes && button == 4;
    }
    bool m_takes;
};

TEST_F(LocomotionTest, AToolThatTakesTheTriggerKeepsTheWorldStill) {
    ConfigManager::SetBoolVariable("grabMove", true);
    ComponentRegistry registry;
    registry.RegisterAll();
    ToolFactory factory;
    factory.SetRegistry(&registry);
    factory.SetContext(&m_context);
    // Loads the shipped list itself, so the test also fails if the drag's place in the drawing
    // tool's queue changes there.
    ASSERT_TRUE(factory.LoadToolListText(QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/Toolchain.xml")));
    for (bool takes : {true, false}) {
        SCOPED_TRACE(takes);
        m_world.SetRotation(0.0f);
        m_world.SetOffset({1.0f, 1.0f, 0.0f});
        ToolchainPtr tool = factory.FindTool("DrawingTool");
        ASSERT_NE(tool, nullptr);
        tool->AddComponent<TakesTrigger>(takes);
        // Needed after the late addition: the new component has to find its place in the queue
        // before the press is sent, since the outcome depends on which component hears the trigger
        // first.
        tool->SortComponents();
        tool->m_controller = m_stick;
        m_stick->SetPosition({0.0f, 0.0f, 1.0f});
        m_stick->Trigger(3);
        tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(m_stick, nullptr, 4); });
        m_stick->SetPosition({0.5f, 0.0f, 1.0f});
        tool->Update(0.01f);
        EXPECT_EQ(MovementComponent::IsDragging(tool.get()), !takes);
        // The hand travels 0.5 along x in both rounds. A taken trigger leaves the offset at 1.0;
        // otherwise the world is dragged to 1.0 - 0.5 = 0.5.
        EXPECT_NEAR(m_world.GetOffset().x, takes ? 1.0f : 0.5f, 1e-5f);
        m_stick->Trigger(0);
        // With the trigger up, this update ends a running drag, so none is left over for the next
        // round or the next test.
        tool->Update(0.01f);
    }
}

}  // namespace
