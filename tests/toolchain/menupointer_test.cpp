// The menu pointer beside its cursor: the laser drawn to the pointed menu, the touch pad's
// scrolling of the pointed view (vertical every frame, a sideways flick once per return of the
// thumb to the centre) which takes the touch from the swipe gestures, and the tutorial's
// button labels at the controller.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "kzframework/kzbasicevents.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/buttonlabel.h"
#include "toolchain/defaulttoolmenuaction.h"
#include "toolchain/locomotionservices.h"
#include "toolchain/swipecontrolcomponent.h"
#include "toolchain/toolchain.h"
#include "tutorial/tutorial.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// A hand whose pose, pad and buttons the test sets; no smoothing.
class PointingHand : public KZ::VR::IHandController {
public:
    explicit PointingHand(bool right) : IHandController(right ? "right" : "left", right ? 1 : 2) { m_rightHand = right; }
    void SetPosition(const glm::vec3& p) override { m_position = p; }
    void SetRotation(const glm::mat4& r) override { m_orientation = r; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float, int) override {}
    // Touched (1), pressed (3) or let go (0) at a pad position.
    void Pad(int state, float x = 0.0f, float y = 0.0f) {
        // The whole list is replaced, so the other four buttons read as released. The pad's state
        // is the fourth entry, and the one pair of axes belongs to the pad.
        m_buttons = {0, 0, 0, state, 0};
        m_axes = {glm::vec2(x, y)};
    }
    // From the origin along -Z turned `angle` towards +X.
    void Aim(float angle) {
        m_position = glm::vec3(0.0f);
        // A positive angle about +Y would swing -Z towards -X, so the angle is negated. At 3.0
        // radians, about 172 degrees, the hand points along (0.14, 0, 0.99), almost straight
        // backwards, which the tests use for pointing away from the menu.
        m_orientation = glm::rotate(glm::mat4(1.0f), -angle, glm::vec3(0, 1, 0));
    }

private:
    std::list<glm::vec2> m_axes{glm::vec2(0.0f)};
    std::list<int> m_buttons{0, 0, 0, 0, 0};
};

// Counts finished runs of lines and keeps nothing else. A test compares the count before and after
// a call, as it is not reset.
class LaserRunSync : public LineRunSync {
public:
    void EndLines() override { ++runs; }
    int runs = 0;
};

// The display, the hands and the pointer action live as long as one test, so what the action keeps
// from one frame carries into the next. Tools hold a pointer to m_context and are made inside the
// tests, so they are gone before it is.
class MenuPointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        m_display.InitGeometry({1.175f, 0.4f}, 0.5f, {72, 72});
        m_display.SetHandleObjectTransform(m_display.GetLayout().GetHandleOffset());
        m_display.SetEnabled(true);
        m_display.SetControllers(m_right, m_left);
        m_context.geometry = &m_geometry;
        m_services.laserColour = [] { return glm::ivec3(10, 20, 30); };
        // Copies the event's fields with the receiver mask in the order of arrival, so a test can
        // check how many scrolls were sent as well as their amounts.
        m_services.scroll = [this](const KZ::BasicEvents::OnScrollEvent& event, uint8_t mask) {
            m_scrolls.push_back({event.amount, event.kind, event.source, mask});
        };
    }
    // Builds a tool held by the right hand. The swipe component is always there and the line
    // pointer only on request; sorting comes after both have been added. Tests fill in the world,
    // lines or locomotion of m_context before they call this.
    std::unique_ptr<Toolchain> MakeTool(bool laser) {
        auto tool = std::make_unique<Toolchain>(ToolDescription::Named("t"), true, &m_context);
        if (laser) tool->AddComponent<LinePointerComponent>();
        tool->AddComponent<SwipeControlComponent>();
        tool->SortComponents();
        tool->m_controller = m_right;
        return tool;
    }
    // One frame of the pointer: its cursor, then its laser and pad.
    void Frame(Toolchain* tool) {
        // The order matters: Point is not given the display, so it has to work from the hit that
        // Update has just stored in the action.
        m_action.Update(m_display, m_right, true);
        m_action.Point(*m_right, tool, m_services);
    }

    struct Scroll {
        float amount;
        int kind;
        int source;
        uint8_t mask;
    };
    VirtualDisplay m_display;
    GeometryRenderer m_geometry{0};
    ToolContext m_context;
    MenuPointerServices m_services;
    DefaultToolMenuAction m_action;
    std::vector<Scroll> m_scrolls;
    std::shared_ptr<PointingHand> m_right = std::make_shared<PointingHand>(true);
    std::shared_ptr<PointingHand> m_left = std::make_shared<PointingHand>(false);
};

TEST_F(MenuPointerTest, LaserRunsFromAheadOfTheHandToTheMenu) {
    auto tool = MakeTool(true);
    m_right->Aim(0.0f);
    Frame(tool.get());
    const float hit = m_action.GetLastHit().distance;
    // Without a hit the distances compared below would mean nothing, so the test stops here.
    ASSERT_GT(hit, 0.0f);
    ASSERT_EQ(m_geometry.GetVertexCount(), 2);
    const GeometryVertex& from = m_geometry.GetVertices()[0];
    const GeometryVertex& to = m_geometry.GetVertices()[1];
    EXPECT_NEAR(glm::distance(from.position, glm::vec3(0, 0, -LinePointerComponent::k_laserStart)), 0.0f, 1e-6f);
    // The hit distance counts from the hand, not from where the laser starts, so the end lies at z
    // = -hit whatever k_laserStart is.
    EXPECT_NEAR(glm::distance(to.position, glm::vec3(0, 0, -hit)), 0.0f, 1e-5f) << "it ends on the menu";
    EXPECT_FLOAT_EQ(from.size, DefaultToolMenuAction::k_laserWidth);
    // The colour service gives three components; the alpha of 255 is added on drawing.
    EXPECT_EQ(std::vector<int>(to.color, to.color + 4), (std::vector<int>{10, 20, 30, 255}));
    EXPECT_EQ(m_geometry.GetLineIndices().size(), 2u);

    // No laser: pointing away, while the scene alone is drawn, or for a tool without a line pointer.
    const struct {
        const char* what;
        float angle;
        bool draw;
        bool laser;
    } quiet[] = {{"pointing away", 3.0f, true, true}, {"capturing", 0.0f, false, true}, {"no line pointer", 0.0f, true, false}};
    for (const auto& c : quiet) {
        SCOPED_TRACE(c.what);
        m_geometry.Clear(false);
        auto other = MakeTool(c.laser);
        m_right->Aim(c.angle);
        // The laser above was drawn with this service as SetUp leaves it. The lambda refers to the
        // loop's own case, so it may only be called within this pass; the next pass replaces it.
        m_services.drawLaser = [&] { return c.draw; };
        Frame(other.get());
        EXPECT_EQ(m_geometry.GetVertexCount(), 0);
    }
}

TEST_F(MenuPointerTest, DrawLaserLengthsAndSharing) {
    KZ::VRWorldTransform world;
    world.SetOffset({1.0f, 2.0f, 3.0f});
    LaserRunSync sync;
    m_context.world = &world;
    m_context.lines = &sync;
    auto tool = MakeTool(true);
    const LinePointerComponent& laser = *tool->GetComponent<LinePointerComponent>();
    m_right->Aim(0.0f);
    const glm::vec3 at = world.TransformPoint(glm::vec3(0.0f));
    // The third column of the hand's matrix in the scene is its +Z axis, and a hand points along
    // -Z.
    const glm::vec3 ahead = -glm::vec3(world.TransformMatrix(glm::mat4(1.0f))[2]);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float length;
        bool share;
        // Zero, negative and NaN lengths all fall back to 1000. NaN needs its own case because
        // every ordered comparison with it is false, so a check for length <= 0 alone would let it
        // through.
        float drawn;
    } cases[] = {{2.0f, false, 2.0f}, {0.0f, true, 1000.0f}, {-1.0f, false, 1000.0f}, {nan, true, 1000.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        m_geometry.Clear(false);
        const int runs = sync.runs;
        laser.DrawLaser(*m_right, c.length, 0.004f, glm::ivec3(1, 2, 3), c.share);
        ASSERT_EQ(m_geometry.GetVertexCount(), 2);
        EXPECT_NEAR(glm::distance(m_geometry.GetVertices()[0].position, at + 0.05f * ahead), 0.0f, 1e-5f);
        // The tolerance is wider than for the start because floats near 1000 are about 0.00006
        // apart.
        EXPECT_NEAR(glm::distance(m_geometry.GetVertices()[1].position, at + c.drawn * ahead), 0.0f, 1e-3f);
        EXPECT_EQ(sync.runs - runs, c.share ? 1 : 0) << "only a shared laser goes to the room";
    }
}

TEST_F(MenuPointerTest, PadScrollsThePointedView) {
    // The tool has no line pointer, so this also shows that scrolling does not depend on the
    // laser.
    auto tool = MakeTool(false);
    m_right->Aim(0.0f);
    // Held up: every frame, scaled; to the pointed view's receivers with this hand's cursor.
    m_right->Pad(1, 0.0f, 0.8f);
    for (int i = 0; i < 3; ++i) Frame(tool.get());
    ASSERT_EQ(m_scrolls.size(), 3u);
    for (const Scroll& s : m_scrolls) {
        // The vertical amount is a fifth of the pad's position: 0.8 gives 0.16, and 0.6 in the
        // diagonal step below gives 0.12.
        EXPECT_FLOAT_EQ(s.amount, 0.16f);
        EXPECT_EQ(s.kind, 1);
        EXPECT_EQ(s.source, m_action.GetLastHit().id);
        EXPECT_EQ(s.mask, MenuDisplay::GetMask(m_action.GetLastHit().view));
    }
    // Sideways: once per return of the thumb to the centre, unscaled.
    const struct {
        const char* what;
        int state;
        glm::vec2 pad;
        float angle;
        // The amounts expected from this one frame, in order: the vertical scroll comes before the
        // sideways one.
        std::vector<float> sent;
    } steps[] = {
        {"centre arms", 1, {0.0f, 0.0f}, 0.0f, {}},
        {"flick right", 1, {0.8f, 0.0f}, 0.0f, {0.8f}},
        {"held there", 1, {0.8f, 0.0f}, 0.0f, {}},
        {"not back far enough", 1, {0.25f, 0.0f}, 0.0f, {}},
        {"again without the centre", 1, {-0.8f, 0.0f}, 0.0f, {}},
        {"centre while pointing away", 1, {0.1f, 0.1f}, 3.0f, {}},
        {"flick left at the menu", 1, {-0.8f, 0.0f}, 0.0f, {-0.8f}},
        {"centre", 1, {0.0f, 0.0f}, 0.0f, {}},
        {"pressed, not touched", 3, {0.8f, 0.0f}, 0.0f, {}},
        {"up while pointing away", 1, {0.0f, 0.9f}, 3.0f, {}},
        {"diagonal", 1, {0.6f, 0.6f}, 0.0f, {0.12f, 0.6f}},
    };
    // The steps build on each other and can't be reordered. After the first flick, 0.25 is too far
    // out to arm another, so -0.8 sends nothing. The thumb at (0.1, 0.1), about 0.14 from the
    // centre, does arm it, even while the hand points away, and the next -0.8 is sent.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        m_scrolls.clear();
        m_right->Aim(s.angle);
        m_right->Pad(s.state, s.pad.x, s.pad.y);
        Frame(tool.get());
        std::vector<float> sent;
        for (const Scroll& e : m_scrolls) sent.push_back(e.amount);
        // Stops on a wrong count, since the loop below indexes both lists by the same number.
        ASSERT_EQ(sent.size(), s.sent.size());
        for (size_t i = 0; i < sent.size(); ++i) EXPECT_NEAR(sent[i], s.sent[i], 1e-6f);
    }
}

// The touch that scrolls a menu is no swipe: the same sideways swipe turns the user only when
// the hand points away from the menus.
TEST_F(MenuPointerTest, AScrollingTouchTurnsNothing) {
    ConfigManager::SetBoolVariable("swipeToRotate", true);
    ConfigManager::SetBoolVariable("demoMode", false);
    KZ::VRWorldTransform world;
    auto locomotion = std::make_shared<LocomotionServices>();
    locomotion->world = &world;
    locomotion->geometry = &m_geometry;
    locomotion->headsetActive = [] { return true; };
    locomotion->vrState = [] { return 3; };
    m_context.locomotion = locomotion;
    m_context.headset = [](bool, int& kind, std::string&) { kind = 0; };  // a touch pad
    for (const float angle : {0.0f, 3.0f}) {
        SCOPED_TRACE(angle);
        // The world outlives the pass, so the turn is measured from zero each time.
        world.SetRotation(0.0f);
        m_scrolls.clear();
        auto tool = MakeTool(false);
        m_right->Aim(angle);
        tool->Update(0.01f);
        m_right->Pad(1, 0.0f, 0.0f);
        // The pad is set before the touch is passed on, because the handler receives the hand
        // itself and can read its axes at that moment.
        tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonTouch(m_right, nullptr, KZ::VR::ButtonPad); });
        Frame(tool.get());  // the thumb at the centre arms the flick
        m_right->Pad(1, 0.8f, 0.0f);
        for (int i = 0; i < 10; ++i) {
            // The pointer runs before the tool's update, so at the menu the touch is already taken
            // when the swipe component sees the thumb moved. Ten frames at 0.8 still give one
            // scroll, as the flick is not armed again.
            Frame(tool.get());
            tool->Update(0.01f);
        }
        // Letting go also puts the axes back to zero through the default arguments, so a turn must
        // rest on positions seen while the thumb was down.
        m_right->Pad(0);
        tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonUntouch(m_right, nullptr, KZ::VR::ButtonPad); });
        // Gives the world 0.3 seconds to carry out a turn before its angle is read.
        for (int i = 0; i < 30; ++i) world.Update(0.01f);
        const bool atMenu = angle == 0.0f;
        EXPECT_EQ(m_scrolls.size(), atMenu ? 1u : 0u);
        // Pointing away, one swipe to the right turns the world by minus 45 degrees.
        EXPECT_NEAR(world.GetRotation(), atMenu ? 0.0f : -glm::quarter_pi<float>(), 1e-5f);
    }
}

TEST(TutorialButtonLabels, FollowTheStepsFlags) {
    GeometryRenderer geometry(0);
    KZ::VRWorldTransform world;
    world.SetCenter({0.0f, 2.0f, 0.0f});
    ControllerLabelServices services;
    services.geometry = &geometry;
    services.world = &world;
    std::vector<std::string> textures;
    // Records which labels ask for a texture. It returns none, and the labels' geometry is still
    // expected below.
    services.buttonTexture = [&](const std::string& text, const glm::vec4&, const std::array<int32_t, 2>&) {
        textures.push_back(text);
        return std::shared_ptr<KZ::Texture>();
    };
    PointingHand hand(true);
    // Tracking space is the scene here, turned so that the hand's frame is the identity.
    hand.SetRotation(world.InverseTransformMatrix(glm::mat4(1.0f)));
    hand.SetPosition(world.InverseTransformPoint(glm::vec3(0.0f)));
    Tutorial tutorial;
    ASSERT_TRUE(tutorial.LoadText(R"(<tutorial>
      <step name="a" endevent="Next"><var name="TriggerButton" value="true"/><var name="GripButton" value="true"/>
        <var name="MenuButton" value="false"/></step>
      <step name="b" endevent="Next"/></tutorial>)"));
    DrawTutorialButtonLabels(services, hand, &tutorial);
    EXPECT_EQ(geometry.GetVertexCount(), 0) << "no labels before the tutorial runs";
    ASSERT_TRUE(tutorial.Start());
    DrawTutorialButtonLabels(services, hand, &tutorial);
    // A flag set to false gives no label, just as a missing one does, so the menu button is
    // absent.
    EXPECT_EQ(textures, (std::vector<std::string>{"Trigger button", "Grip button"}));
    ASSERT_EQ(geometry.GetVertexCount(), 6);  // per label: anchor, label point, billboard
    EXPECT_EQ(geometry.GetBillboards().size(), 2u);
    EXPECT_EQ(geometry.GetPointIndices().size(), 4u) << "the leader lines mark their ends";
    // The trigger's anchor, and its label beside it: the centre lies along +y, so the side is -x.
    const glm::vec3 anchor(0.0f, -0.045f, 0.05f);
    EXPECT_NEAR(glm::distance(geometry.GetVertices()[0].position, anchor), 0.0f, 1e-5f);
    // The label point comes out at (-0.07, 0.005, 0.1).
    EXPECT_NEAR(glm::distance(geometry.GetVertices()[1].position, anchor + glm::vec3(-0.07f, 0.05f, 0.05f)), 0.0f, 1e-5f);
    // This is the end event of step a, so the tutorial moves on to step b, which sets no flags.
    tutorial.OnEvent("Next");
    // Drawing adds to the geometry, so the six vertices of step a have to go before the count can
    // show that step b draws nothing.
    geometry.Clear(false);
    DrawTutorialButtonLabels(services, hand, &tutorial);
    EXPECT_EQ(geometry.GetVertexCount(), 0) << "a step without the flags shows none";
}

}  // namespace
