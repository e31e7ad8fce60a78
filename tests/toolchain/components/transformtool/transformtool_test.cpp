// The transformation tool over two scripted hands and real project poses: one hand carries the
// data exactly, two hands scale about their midpoint and turn as documented, the tip chooses
// which project moves, surfaces-only mode moves the selected mesh alone, and point pairs
// (one at the local origin) align the surfaces; menu values that are no decimal integers and
// degenerate point sets change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzgui/kzguiloader.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "projects/voxelproject/usercoordinateframetransformation.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/transformtool/transformmath.h"
#include "toolchain/components/transformtool/transformtoollogic.h"
#include "toolchain/components/transformtool/transformtoolmenuhandler.h"
#include "toolchain/components/transformtool/transformtoolregistration.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolfactory.h"

namespace {

class Hand : public KZ::VR::IHandController {
public:
    explicit Hand(bool right) : IHandController(right ? "right" : "left", right ? 1 : 2) {
        m_axes.push_back(glm::vec2(0.0f));
        m_buttons = {0, 0, 0, 0, 0};
        SetRightHand(right);
    }
    void SetPosition(const glm::vec3& p) override { m_position = p; }
    void SetRotation(const glm::mat4& r) override { m_orientation = r; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float strength, int) override { pulses.push_back(strength); }
    void SetButton(int button, int state) { *std::next(m_buttons.begin(), button) = state; }
    // Puts the pointer tip (not the controller) at the point.
    void PlaceTip(const glm::vec3& tip) { m_position = tip - (GetTipPosition() - m_position); }
    glm::mat4 Pose() const { return glm::translate(glm::mat4(1.0f), m_position) * m_orientation; }
    std::vector<float> pulses;

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

float Turn(float degrees) { return glm::radians(degrees); }

glm::mat4 Rotation(float degrees, const glm::vec3& axis) { return glm::rotate(glm::mat4(1.0f), Turn(degrees), axis); }

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

const std::vector<glm::vec3> k_corners = {{-1, -1, -1}, {1, -1, 1}, {1, 1, -1}, {0.3f, -0.7f, 0.2f}};

class TransformToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::SetBoolVariable("showBoundingBox", true);
        ConfigManager::SetBoolVariable("enableTeleport", false);
        auto s = std::make_shared<TransformToolServices>();
        s->project = [this](bool attached) {
            TransformProject p;
            if (attached && !m_hasAttached) return p;
            p.transformation = attached ? &m_attached : &m_open;
            p.meshes = attached ? &m_attachedMeshes : &m_openMeshes;
            p.selectedMesh = attached ? nullptr : m_selected;
            p.surfacesOnly = attached ? m_attachedSurfaces : m_openSurfaces;
            return p;
        };
        s->markDirty = [this](bool attached) { ++m_dirty[attached]; };
        s->showBoundingBox = [this](bool attached, bool, const glm::ivec4& colour) { m_boxColour[attached] = colour; };
        s->setSurfacesOnly = [this](bool attached, bool on) { (attached ? m_attachedSurfaces : m_openSurfaces) = on; };
        s->toolchainFor = [this](const KZ::VR::IControllerPtr& c) -> Toolchain* {
            return c == m_right ? m_rightTool.get() : c == m_left ? m_leftTool.get() : nullptr;
        };
        s->toolName = [](bool) { return std::string("transformTool"); };
        s->notify = [this](const std::string& text, int) { m_notes.push_back(text); };
        s->shareMeshTransform = [this](const std::string& name, const glm::mat4& m) { m_shared[name] = m; };
        s->multiplayerState = [this] { return m_roomState; };
        s->geometry = &m_axes;
        m_services = s;
        m_context.geometry = &m_geometry;
        m_factory.SetContext(&m_context);
        m_registry.RegisterAll();
        RegisterTransformTool(m_registry, s);
        m_factory.SetRegistry(&m_registry);
        ASSERT_TRUE(m_factory.LoadToolListText(R"(<tools><tool name="transformTool" menu="TransformationToolMenu.xml">
            <component class="TransformationTool"/><component class="TransformationToolScene"/>
            <component class="DefaultToolDevices"/><component class="LinePointerComponent"/></tool></tools>)"));
        m_rightTool = m_factory.FindTool("transformTool");
        m_leftTool = m_factory.FindLeftTool("transformTool");
        ASSERT_TRUE(m_rightTool && m_leftTool);
        for (const ToolchainPtr& tool : {m_rightTool, m_leftTool}) {
            tool->GetDevices()->SetControllers({m_right, m_left}, m_left, m_right);
        }
        m_rightTool->m_controller = m_right;
        m_leftTool->m_controller = m_left;
        m_rightLogic = dynamic_cast<TransformToolLogic*>(m_rightTool->GetComponent<TransformationTool>());
        m_leftLogic = dynamic_cast<TransformToolLogic*>(m_leftTool->GetComponent<TransformationTool>());
        m_rightMenu = dynamic_cast<TransformToolMenuHandler*>(m_rightTool->GetMenuHandler());
        m_leftMenu = dynamic_cast<TransformToolMenuHandler*>(m_leftTool->GetMenuHandler());
        ASSERT_TRUE(m_rightLogic && m_leftLogic && m_rightMenu && m_leftMenu);
        m_rightLogic->ClearPointSet();
    }

    Toolchain& ToolOf(const std::shared_ptr<Hand>& hand) { return hand == m_right ? *m_rightTool : *m_leftTool; }
    std::shared_ptr<Hand> Other(const std::shared_ptr<Hand>& hand) { return hand == m_right ? m_left : m_right; }
    void Press(const std::shared_ptr<Hand>& hand, int button = KZ::VR::ButtonGrip) {
        hand->SetButton(button, 3);
        ToolOf(hand).DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(hand, Other(hand), button); });
    }
    void Release(const std::shared_ptr<Hand>& hand, int button = KZ::VR::ButtonGrip) {
        hand->SetButton(button, 0);
        ToolOf(hand).DispatchInput([&](ToolComponent& c) { return c.OnButtonUnpress(hand, Other(hand), button); });
    }
    void Frame() {
        m_rightTool->Update(0.01f);
        m_leftTool->Update(0.01f);
    }
    static MenuEvent Event(const std::string& name, const std::string& value = {}, bool checked = false) {
        MenuEvent e;
        e.action = name;
        e.argument = value;
        e.checked = checked;
        return e;
    }
    std::vector<glm::vec3> World(const UserCoordinateFrameTransformation& t) const {
        std::vector<glm::vec3> points;
        for (const glm::vec3& c : k_corners) points.push_back(t.LocalToWorld(c));
        return points;
    }

    UserCoordinateFrameTransformation m_open, m_attached;
    MeshSet m_openMeshes{false}, m_attachedMeshes{true};
    std::shared_ptr<SurfaceMesh> m_selected;
    bool m_hasAttached = false;
    bool m_openSurfaces = false;
    bool m_attachedSurfaces = false;
    std::map<bool, int> m_dirty;
    std::map<bool, glm::ivec4> m_boxColour;
    std::map<std::string, glm::mat4> m_shared;
    std::vector<std::string> m_notes;
    int m_roomState = 0;
    GeometryRenderer m_geometry{0};
    // The tip axes' lines and cones (the tool's own renderer; the laser goes to the context's).
    GeometryRenderer m_axes{0};
    ToolContext m_context;
    std::shared_ptr<const TransformToolServices> m_services;
    ComponentRegistry m_registry;
    ToolFactory m_factory;
    ToolchainPtr m_rightTool, m_leftTool;
    std::shared_ptr<Hand> m_right = std::make_shared<Hand>(true), m_left = std::make_shared<Hand>(false);
    TransformToolLogic* m_rightLogic = nullptr;
    TransformToolLogic* m_leftLogic = nullptr;
    TransformToolMenuHandler* m_rightMenu = nullptr;
    TransformToolMenuHandler* m_leftMenu = nullptr;
};

}  // namespace

TEST(TransformMath, HalfwayTurnDependsOnTheLengthOfTheTipVectors) {
    const struct {
        glm::vec3 d0, d;
        float degrees;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 45.0f},          // unit vectors: half the hands' 90 degrees
        {{100, 0, 0}, {0, 100, 0}, 89.4f},      // long ones: nearly all of it
        {{1, 0, 0}, {1, 0, 0}, 0.0f},           // no turn
        {{0, 0, 0}, {0, 1, 0}, 0.0f},           // no direction: nothing
        {{1, 0, 0}, {-1, 0, 0}, 0.0f},          // opposite unit vectors fix no axis: nothing
    };
    for (const auto& c : cases) {
        const glm::quat q = HalfwayTurn(c.d0, c.d);
        EXPECT_NEAR(glm::degrees(glm::angle(q)), c.degrees, 0.6f) << c.d0.x << " -> " << c.d.y;
        EXPECT_TRUE(std::isfinite(q.w));
    }
}

// One hand: what it holds follows the controller exactly, whether it moves, turns about the
// tip or both; let go and taken again it continues from where it stopped.
TEST_F(TransformToolTest, OneHandCarriesTheVolumeExactly) {
    m_open.SetScale(0.4f);
    m_open.SetPosition({0.2f, 0.1f, 1.1f});
    const struct {
        const char* name;
        glm::mat4 to;
    } moves[] = {
        {"shift", glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, -0.3f, 0.2f))},
        {"turn about z", Rotation(90.0f, {0, 0, 1})},
        {"turn and shift", glm::translate(glm::mat4(1.0f), glm::vec3(-0.2f, 0.4f, 1.0f)) * Rotation(33.0f, {1, 1, 0})},
    };
    m_right->SetPosition({0.1f, 0.0f, 1.0f});
    for (const auto& move : moves) {
        SCOPED_TRACE(move.name);
        const glm::mat4 before = m_right->Pose();
        const std::vector<glm::vec3> held = World(m_open);
        Press(m_right);
        const glm::mat4 after = move.to * before;
        m_right->SetRotation(glm::mat4(glm::mat3(after)));
        m_right->SetPosition(glm::vec3(after[3]));
        Frame();
        const std::vector<glm::vec3> now = World(m_open);
        for (size_t i = 0; i < held.size(); ++i)
            ExpectNear(now[i], glm::vec3(after * glm::inverse(before) * glm::vec4(held[i], 1.0f)), 1e-5f);
        Release(m_right);
        // Free hand: the data stays.
        m_right->SetPosition(m_right->GetPosition() + glm::vec3(0.3f, 0.0f, 0.0f));
        Frame();
        for (size_t i = 0; i < held.size(); ++i) ExpectNear(World(m_open)[i], now[i], 1e-6f);
    }
    EXPECT_GT(m_dirty[false], 0);
    EXPECT_FALSE(m_right->pulses.empty()) << "travel beyond 0.05 pulses";
}

// A grab pulses once the hand has travelled 0.05 from where it last pulsed, and never for the
// press itself: grip clicks in place (each one a tool swap, with its own pulse) feel nothing here
// after the first grab, which starts from no pulse at all.
TEST_F(TransformToolTest, GripClicksInPlacePulseOnlyForTravel) {
    m_right->SetPosition({0.1f, 0.0f, 1.0f});
    const struct {
        const char* name;
        glm::vec3 move;
        std::vector<float> pulses;
    } clicks[] = {
        {"first grab", glm::vec3(0.0f), {0.5f}},
        {"again in place", glm::vec3(0.0f), {}},
        {"a short way on", glm::vec3(0.03f, 0.0f, 0.0f), {}},
        {"past 0.05 from the last pulse", glm::vec3(0.03f, 0.0f, 0.0f), {0.5f}},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.name);
        m_right->pulses.clear();
        m_right->SetPosition(m_right->GetPosition() + click.move);
        Press(m_right);
        Frame();
        Frame();
        Release(m_right);
        EXPECT_EQ(m_right->pulses, click.pulses);
    }
}

// Two hands on the open project: twice their grab distance scales it by two about the midpoint
// between the tips; turning the pair turns the data by half the angle with tip vectors of unit
// length in the project, and by nearly all of it with long ones.
TEST_F(TransformToolTest, TwoHandsScaleAboutTheMidpointAndTurnAsDocumented) {
    const glm::vec3 centre(0.1f, 0.2f, 1.0f);
    m_right->PlaceTip(centre - glm::vec3(0.1f, 0, 0));
    m_left->PlaceTip(centre + glm::vec3(0.1f, 0, 0));
    m_open.SetScale(0.5f);
    const glm::vec3 middle = m_open.WorldToLocal(centre);
    Press(m_right);
    Press(m_left);
    m_right->PlaceTip(centre - glm::vec3(0.2f, 0, 0));
    m_left->PlaceTip(centre + glm::vec3(0.2f, 0, 0));
    Frame();
    EXPECT_NEAR(m_open.GetScale(), 1.0f, 1e-5f);
    ExpectNear(m_open.LocalToWorld(middle), centre, 1e-5f);
    Release(m_left);
    Release(m_right);

    const struct {
        float scale;
        float degrees;
    } turns[] = {{0.5f, 45.0f}, {0.005f, 89.4f}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.scale);
        m_open.SetRotation(glm::mat4(1.0f));
        m_open.SetScale(t.scale);
        // Tips 0.5 apart: 0.5 / scale in the project's units (1 and 100).
        m_right->PlaceTip(centre - glm::vec3(0.25f, 0, 0));
        m_left->PlaceTip(centre + glm::vec3(0.25f, 0, 0));
        Press(m_right);
        Press(m_left);
        m_right->PlaceTip(centre - glm::vec3(0, 0.25f, 0));
        m_left->PlaceTip(centre + glm::vec3(0, 0.25f, 0));
        Frame();
        const glm::vec3 x = glm::normalize(glm::vec3(m_open.GetModelMatrix()[0]));
        EXPECT_NEAR(glm::degrees(std::atan2(x.y, x.x)), t.degrees, 0.6f);
        EXPECT_NEAR(m_open.GetScale(), t.scale, 1e-5f * t.scale) << "the distance stayed";
        Release(m_left);
        Release(m_right);
    }
}

// With an attached project the tip chooses: inside the open box only the open project moves
// (its box in the selected colour), inside the attached box only that one, outside both, or
// with the lock, both.
TEST_F(TransformToolTest, TheTipChoosesWhichProjectMoves) {
    m_hasAttached = true;
    m_attached.SetPosition({5.0f, 0.0f, 0.0f});
    const struct {
        const char* name;
        glm::vec3 tip;
        bool lock, open, attached;
    } cases[] = {
        {"inside the open box", {0.2f, 0.1f, 0.0f}, false, true, false},
        {"inside the attached box", {5.2f, 0.0f, -0.3f}, false, false, true},
        {"outside both", {2.5f, 0.0f, 0.0f}, false, true, true},
        {"inside, locked", {0.2f, 0.1f, 0.0f}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_rightLogic->SetProjectLock(c.lock);
        const glm::vec3 open = m_open.GetPosition(), attached = m_attached.GetPosition();
        m_right->PlaceTip(c.tip);
        Press(m_right);
        m_right->SetPosition(m_right->GetPosition() + glm::vec3(0, 0, 0.1f));
        Frame();
        EXPECT_NEAR(m_open.GetPosition().z - open.z, c.open ? 0.1f : 0.0f, 1e-5f);
        EXPECT_NEAR(m_attached.GetPosition().z - attached.z, c.attached ? 0.1f : 0.0f, 1e-5f);
        const bool onlyOpen = c.open && !c.attached;
        EXPECT_EQ(m_boxColour[false], onlyOpen ? TransformToolLogic::k_selectedBox : TransformToolLogic::k_unselectedBox);
        Release(m_right);
        EXPECT_EQ(m_boxColour[false], TransformToolLogic::k_unselectedBox);
    }
}

// Surfaces-only mode with a selected mesh: that mesh alone moves; its stored and shared
// transform is its own (relative to the set), the set and the volume stay.
TEST_F(TransformToolTest, SurfacesOnlyMovesTheSelectedMeshAlone) {
    m_openSurfaces = true;
    auto a = std::make_shared<SurfaceMesh>("a");
    auto b = std::make_shared<SurfaceMesh>("b");
    m_openMeshes.AddMesh(a);
    m_openMeshes.AddMesh(b);
    m_openMeshes.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.5f, 0.0f)));
    m_selected = a;
    const glm::mat4 model = m_open.GetModelMatrix();
    m_right->SetPosition({0.0f, 0.0f, 0.5f});
    Press(m_right);
    m_right->SetPosition({0.1f, 0.0f, 0.5f});
    Frame();
    ExpectNear(glm::vec3(a->GetTransform()[3]), {0.1f, 0.0f, 0.0f}, 1e-5f);
    EXPECT_EQ(b->GetTransform(), glm::mat4(1.0f));
    EXPECT_EQ(m_open.GetModelMatrix(), model);
    ExpectNear(glm::vec3(m_openMeshes.GetTransform()[3]), {0.0f, 0.5f, 0.0f}, 0.0f);
    ASSERT_EQ(m_shared.count("a"), 1u);
    EXPECT_EQ(m_shared["a"], a->GetTransform());
    Release(m_right);

    // Without a selection the whole set moves.
    m_selected = nullptr;
    Press(m_right);
    m_right->SetPosition({0.1f, 0.2f, 0.5f});
    Frame();
    ExpectNear(glm::vec3(m_openMeshes.GetTransform()[3]), {0.0f, 0.7f, 0.0f}, 1e-5f);
    EXPECT_TRUE(m_openMeshes.IsTransformDirty());
}

// Four point pairs, the first picked exactly at the project's local origin, align the surfaces:
// the origin is a picked point like any other.
TEST_F(TransformToolTest, PointPairsAlignTheSurfacesIncludingOneAtTheOrigin) {
    m_rightMenu->EventReceiver_OnEvent(Event("enable_point_set", "1"));
    ASSERT_EQ(m_rightLogic->GetPointSetMode(), TransformToolLogic::k_modeSurfaces);
    const glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(0.1f, -0.2f, 0.05f)) * Rotation(90.0f, {0, 0, 1}) *
                        glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    const std::vector<glm::vec3> surface = {{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f}};
    for (const glm::vec3& p : surface) {
        for (const glm::vec3& tip : {p, glm::vec3(m * glm::vec4(p, 1.0f))}) {
            m_right->PlaceTip(tip);
            Press(m_right, KZ::VR::ButtonTrigger);
            Release(m_right, KZ::VR::ButtonTrigger);
        }
    }
    EXPECT_TRUE(m_rightLogic->HasEnoughPointPairs());
    m_rightMenu->EventReceiver_OnEvent(Event("confirm_point_set"));
    const glm::mat4 got = m_openMeshes.GetTransform();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(got[c][r], m[c][r], 1e-4f) << c << "," << r;
    EXPECT_EQ(m_rightLogic->GetPointSetMode(), 0);
    EXPECT_EQ(m_rightMenu->GetSelectedCheckBox(), "point_checkbox_0");
}

// Confirming too few pairs, or pairs along one line, is refused with a pulse and a text: the
// surfaces keep their place and nothing becomes NaN.
TEST_F(TransformToolTest, DegenerateOrTooFewPairsAreRefused) {
    const struct {
        const char* name;
        std::vector<glm::vec3> firsts;
    } cases[] = {
        {"three pairs", {{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}}},
        {"along one line", {{0, 0, 0}, {0.1f, 0, 0}, {0.2f, 0, 0}, {0.3f, 0, 0}}},
        {"at one place", {{0.1f, 0, 0}, {0.1f, 0, 0}, {0.1f, 0, 0}, {0.1f, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_rightLogic->SetPointSetMode(0);
        m_rightMenu->EventReceiver_OnEvent(Event("enable_point_set", "1"));
        for (const glm::vec3& p : c.firsts)
            for (const glm::vec3& tip : {p, p + glm::vec3(0.0f, 0.0f, 0.3f)}) {
                m_right->PlaceTip(tip);
                Press(m_right, KZ::VR::ButtonTrigger);
                Release(m_right, KZ::VR::ButtonTrigger);
            }
        m_right->pulses.clear();
        m_notes.clear();
        m_rightMenu->EventReceiver_OnEvent(Event("confirm_point_set"));
        EXPECT_EQ(m_openMeshes.GetTransform(), glm::mat4(1.0f));
        EXPECT_EQ(m_right->pulses, std::vector<float>{2.0f});
        EXPECT_EQ(m_notes.size(), 1u);
        EXPECT_EQ(m_rightLogic->GetPointSetMode(), 1) << "the mode stays to correct the points";
    }
}

// Mode and wrist values are decimal integers; other text changes nothing: not the mode, not the
// picked points, not the ticked box, and the wrist does not end the grab.
TEST_F(TransformToolTest, MenuValuesThatAreNoDecimalIntegersChangeNothing) {
    m_rightMenu->EventReceiver_OnEvent(Event("enable_point_set", "1"));
    m_right->PlaceTip({0.1f, 0.1f, 0.1f});
    Press(m_right, KZ::VR::ButtonTrigger);
    ASSERT_TRUE(m_rightLogic->IsAwaitingSecondPoint());
    for (const char* bad : {"x", "1.5", " 1", "1 ", "", "0x1", "99999999999"}) {
        SCOPED_TRACE(bad);
        m_rightMenu->EventReceiver_OnEvent(Event("enable_point_set", bad));
        EXPECT_EQ(m_rightLogic->GetPointSetMode(), 1);
        EXPECT_TRUE(m_rightLogic->IsAwaitingSecondPoint()) << "the picked point is kept";
        EXPECT_EQ(m_rightMenu->GetSelectedCheckBox(), "point_checkbox_1");
    }
    // The mode already on: nothing is emptied either.
    m_rightMenu->EventReceiver_OnEvent(Event("enable_point_set", "1"));
    EXPECT_TRUE(m_rightLogic->IsAwaitingSecondPoint());

    m_rightMenu->EventReceiver_OnEvent(Event("enable_point_set", "0"));
    Press(m_right);
    ASSERT_EQ(m_rightLogic->GetGrabState(), TransformToolLogic::k_open);
    for (const char* bad : {"one", "2.0", "-", "4294967296"}) {
        m_rightMenu->EventReceiver_OnEvent(Event("wrist_selection_action", bad));
        EXPECT_EQ(m_rightLogic->GetGrabState(), TransformToolLogic::k_open) << bad;
    }
    m_rightMenu->EventReceiver_OnEvent(Event("wrist_selection_action", "1"));
    EXPECT_EQ(m_rightLogic->GetGrabState(), TransformToolLogic::k_none);
}

// Only one hand has a point-set mode: enabling one on the right switches the left one off in
// its next frame and ticks its "off" box; the lock ticked on one hand shows on the other.
TEST_F(TransformToolTest, HandsShareOneModeAndTheLock) {
    m_hasAttached = true;
    m_leftMenu->EventReceiver_OnEvent(Event("enable_point_set", "1"));
    m_rightMenu->EventReceiver_OnEvent(Event("enable_point_set", "2"));
    Frame();
    EXPECT_EQ(m_leftLogic->GetPointSetMode(), 0);
    EXPECT_EQ(m_leftMenu->GetSelectedCheckBox(), "point_checkbox_0");
    EXPECT_EQ(m_rightLogic->GetPointSetMode(), 2);

    m_rightMenu->EventReceiver_OnEvent(Event("projectLock", "", true));
    EXPECT_TRUE(m_leftLogic->GetProjectLock());
    EXPECT_TRUE(m_services->shared->lockRefresh[1]);
    Frame();
    EXPECT_FALSE(m_services->shared->lockRefresh[1]);
}

// The radial menu's surfaces-only switch: refused with a text for a project without meshes, and
// ends both hands' grabs when it switches.
TEST_F(TransformToolTest, SurfacesOnlyNeedsMeshesAndEndsBothGrabs) {
    m_rightLogic->ToggleSurfacesOnly();
    EXPECT_FALSE(m_openSurfaces);
    ASSERT_EQ(m_notes.size(), 1u);
    EXPECT_EQ(m_notes[0], "Project doesn't contain Meshes");

    m_openMeshes.AddMesh(std::make_shared<SurfaceMesh>("a"));
    Press(m_right);
    Press(m_left);
    m_rightLogic->ToggleSurfacesOnly();
    EXPECT_TRUE(m_openSurfaces);
    EXPECT_EQ(m_rightLogic->GetGrabState(), 0);
    EXPECT_EQ(m_leftLogic->GetGrabState(), 0);
    EXPECT_EQ(m_rightLogic->GetSectionIcon(3), "Transformation_SurfaceOnly_OFF.pvr");
    EXPECT_EQ(m_leftLogic->GetSectionIcon(3), "Transformation_SurfaceOnly_OFF.pvr");
}

// The radial sections as the menu opens: icons and labels, the pointer's label following its
// flag and the surfaces-only section its mode; a click on a section runs its action.
TEST_F(TransformToolTest, RadialSectionsShowTheirIconsLabelsAndActions) {
    m_openMeshes.AddMesh(std::make_shared<SurfaceMesh>("a"));
    m_rightTool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, true));
    m_leftTool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, false));
    RadialMenuComponent* radial = m_rightTool->GetRadialMenu();
    struct Section {
        int section;
        const char* icon;
        const char* label;
    };
    auto expect = [&](const std::vector<Section>& sections, const char* when) {
        for (const Section& s : sections) {
            EXPECT_EQ(radial->GetIcon(s.section), s.icon) << when << ", section " << s.section;
            EXPECT_EQ(radial->GetLabel(s.section), s.label) << when << ", section " << s.section;
        }
    };
    Press(m_right, KZ::VR::ButtonPad);
    expect({{0, "RotateData.pvr", "Rotate Data"},
            {1, "Transformation_LaserPointer.pvr", "Turn On Pointer"},
            {2, "Transformation_ResetMesh.pvr", "Reset Surfaces"},
            {3, "Transformation_SurfaceOnly_ON.pvr", "Transform Surfaces Only"},
            {4, "", "Cancel"}},
           "opened");
    radial->Trigger(1, RadialMenuComponent::k_click);
    radial->Trigger(3, RadialMenuComponent::k_click);
    EXPECT_TRUE(m_rightLogic->IsPointerOn());
    EXPECT_TRUE(m_openSurfaces);
    Press(m_right, KZ::VR::ButtonPad);
    expect({{1, "Transformation_LaserPointer.pvr", "Turn Off Pointer"},
            {3, "Transformation_SurfaceOnly_OFF.pvr", "Transform All Objects"}},
           "pointer and surfaces-only on");
    // The other hand shows the mode too.
    EXPECT_EQ(m_leftTool->GetRadialMenu()->GetIcon(3), "Transformation_SurfaceOnly_OFF.pvr");
    radial->Trigger(3, RadialMenuComponent::k_click);
    radial->Trigger(1, RadialMenuComponent::k_click);
    expect({{1, "Transformation_LaserPointer.pvr", "Turn On Pointer"},
            {3, "Transformation_SurfaceOnly_ON.pvr", "Transform Surfaces Only"}},
           "both off again");
    EXPECT_FALSE(m_openSurfaces);
}

// The pointer section's laser: half a metre along the hand from 5 cm ahead of it, 2 mm wide, in
// "Accent" alone, in the avatar's colour while in a room (connected, recording or paused), and
// nothing once it is turned off again.
TEST_F(TransformToolTest, ThePointerDrawsTheLaserInTheAccentOrAvatarColour) {
    static const char k_colours[] = "<colors><color name=\"Accent\" value=\"40, 80, 120, 255\"/></colors>";
    KZ::GUILoader::GetInstance().LoadColorVariablesFromText(k_colours, sizeof(k_colours) - 1);
    ConfigManager::SetIntVariable("avatarColorARGB", int(0xff102030u));
    m_right->SetPosition({0.1f, 1.0f, -0.3f});
    const glm::vec3 ahead = -glm::vec3(m_right->GetOrientation()[2]);
    const struct {
        int roomState;
        std::vector<int> colour;
    } cases[] = {{0, {40, 80, 120, 255}}, {1, {40, 80, 120, 255}}, {2, {16, 32, 48, 255}}, {3, {16, 32, 48, 255}},
                 {4, {16, 32, 48, 255}}};
    m_rightLogic->TogglePointer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roomState);
        m_roomState = c.roomState;
        m_geometry.Clear(false);
        m_rightTool->Update(0.01f);
        ASSERT_EQ(m_geometry.GetVertexCount(), 2);
        const GeometryVertex& from = m_geometry.GetVertices()[0];
        const GeometryVertex& to = m_geometry.GetVertices()[1];
        ExpectNear(from.position, m_right->GetPosition() + 0.05f * ahead, 1e-6f);
        ExpectNear(to.position, m_right->GetPosition() + 0.5f * ahead, 1e-6f);
        EXPECT_FLOAT_EQ(from.size, 0.002f);
        EXPECT_EQ(std::vector<int>(to.color, to.color + 4), c.colour);
    }
    m_rightLogic->TogglePointer();
    m_geometry.Clear(false);
    m_rightTool->Update(0.01f);
    EXPECT_EQ(m_geometry.GetVertexCount(), 0);
}

// The double arrows at the tip: three lines and six cones, thin in "AccentSolid" while idle,
// thick in "AccentBrightSolid" while grabbing, the avatar's colour in a room; while a point-set
// mode is on the tip shows the picking sphere instead.
TEST_F(TransformToolTest, TipAxesShowTheGrabAndHideForPointPicking) {
    static const char k_colours[] = "<colors><color name=\"AccentSolid\" value=\"10, 20, 30, 255\"/>"
                                    "<color name=\"AccentBrightSolid\" value=\"50, 60, 70, 255\"/></colors>";
    KZ::GUILoader::GetInstance().LoadColorVariablesFromText(k_colours, sizeof(k_colours) - 1);
    ConfigManager::SetIntVariable("avatarColorARGB", int(0xff405060u));
    m_right->PlaceTip({0.0f, 0.0f, 0.0f});
    auto axes = [&](float width, const std::vector<int>& colour, const char* when) {
        SCOPED_TRACE(when);
        m_axes.Clear(false);
        m_rightTool->Update(0.01f);
        ASSERT_EQ(m_axes.GetVertexCount(), 18);  // a line and two cones along each of three axes
        const GeometryVertex& line = m_axes.GetVertices()[0];
        EXPECT_FLOAT_EQ(line.size, width);
        EXPECT_EQ(std::vector<int>(line.color, line.color + 4), colour);
        EXPECT_NEAR(glm::length(line.position), 0.02f, 1e-6f) << "the arrows sit about the tip";
    };
    axes(0.001f, {10, 20, 30, 255}, "idle");
    Press(m_right);
    axes(0.002f, {50, 60, 70, 255}, "grabbing");
    m_roomState = 2;
    axes(0.002f, {64, 80, 96, 255}, "grabbing in a room");
    m_roomState = 0;
    Release(m_right);
    m_rightMenu->EventReceiver_OnEvent(Event("enable_point_set", "1"));
    m_axes.Clear(false);
    m_rightTool->Update(0.01f);
    // Only the picking sphere at the tip remains.
    ASSERT_EQ(m_axes.GetVertexCount(), 1) << "hidden while picking points";
    EXPECT_FLOAT_EQ(m_axes.GetVertices()[0].size, 0.0035f);
}
