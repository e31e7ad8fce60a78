// The cut-plane tool: the slab width turned by the dial (wraps, limits, saved when the dial
// rests), a held trigger cutting with the controller's plane, plane indices that are no
// number or past the ten slots, and a held delete dropping its plane.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menuevent.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/cutplanetool/cutplanetoollogic.h"
#include "toolchain/components/cutplanetool/cutplanemath.h"
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"
#include "toolchain/components/cutplanetool/cutplanetoolscene.h"
#include "toolchain/components/cutplanetool/cutplanetoolregistration.h"
#include "toolchain/toolfactory.h"

namespace {

// Detents are numbered 0 to 24, so the step from 24 to 0 counts as one forward (+1) and 0 to 24 as
// one back (-1), not as jumps of 24. A forward step narrows the slab by 0.001 and a backward one
// widens it.
TEST(CutPlaneSlabDial, DetentsNarrowOrWidenWithinTheLimits) {
    struct Step {
        int previous, current, direction;
    } steps[] = {{3, 4, 1}, {4, 3, -1}, {24, 0, 1}, {0, 24, -1}, {5, 5, 0}, {0, 1, 1}, {23, 24, 1}};
    for (const Step& s : steps) EXPECT_EQ(SlabStepDirection(s.previous, s.current, 25), s.direction) << s.previous << "->" << s.current;
    // The limits are tested before the step is taken, not clamped after it: 0.0015 is still above
    // 0.001 and so goes down to 0.0005, while exactly 0.001 stays. At the top, 0.4995 goes to
    // 0.5005 and 0.5 stays.
    struct Width {
        float width;
        int direction;
        float expect;
    } widths[] = {{0.1f, 1, 0.099f}, {0.1f, -1, 0.101f}, {0.0015f, 1, 0.0005f}, {0.001f, 1, 0.001f},
                  {0.4995f, -1, 0.5005f}, {0.5f, -1, 0.5f}, {0.2f, 0, 0.2f}};
    for (const Width& w : widths) EXPECT_NEAR(StepSlabWidth(w.width, w.direction), w.expect, 1e-6f) << w.width;
}

// The hand's point and normal arrive in world space and the plane comes out in project space.
// World (4, 0, 0) maps to 4 * 0.5 - 1 = 1, which is where the planes below must pass.
TEST(CutPlaneMath, HandPlanesBecomeProjectPlanes) {
    // World to project: halve, then shift by -1 in x.
    const glm::mat4 toProject = glm::mat4(glm::vec4(0.5f, 0, 0, 0), glm::vec4(0, 0.5f, 0, 0), glm::vec4(0, 0, 0.5f, 0),
                                          glm::vec4(-1, 0, 0, 1));
    const glm::vec4 plane = ProjectCutPlane(toProject, {4, 0, 0}, {2, 0, 0}, false);
    EXPECT_NEAR(glm::length(glm::vec3(plane)), 1.0f, 1e-6f);
    EXPECT_NEAR(plane.x * 1.0f + plane.w, 0.0f, 1e-6f);  // through the project point x = 1
    // With snapping on, the largest component of the normal wins: 0.9 in x gives exactly (1, 0,
    // 0), so the compare needs no tolerance.
    const glm::vec4 snapped = ProjectCutPlane(toProject, {4, 0, 0}, {0.9f, 0.3f, -0.1f}, true);
    EXPECT_EQ(glm::vec3(snapped), glm::vec3(1, 0, 0));
    // A zero normal has no direction to normalise; the result is the all-zero plane rather than
    // NaNs, which would fail this compare.
    EXPECT_EQ(ProjectCutPlane(toProject, {4, 0, 0}, {0, 0, 0}, false), glm::vec4(0.0f));
    // A slab of width 0.2 in the world keeps the project points between x = 1 and x = 1.1.
    const auto [a, b] = ProjectSlab(toProject, {4, 0, 0}, {1, 0, 0}, 0.2f, false);
    // The two planes face each other, so a point is inside the slab when both dot products are
    // positive. The world width 0.2 is halved with the rest of the space, which puts the far side
    // at 1 + 0.1.
    for (float x : {1.01f, 1.05f, 1.09f}) {
        EXPECT_GT(glm::dot(a, glm::vec4(x, 0, 0, 1)), 0.0f) << x;
        EXPECT_GT(glm::dot(b, glm::vec4(x, 0, 0, 1)), 0.0f) << x;
    }
    // Each point outside is rejected by the plane on its own side: 1.15 lies past b, 0.95 lies
    // before a.
    EXPECT_LT(glm::dot(b, glm::vec4(1.15f, 0, 0, 1)), 0.0f);
    EXPECT_LT(glm::dot(a, glm::vec4(0.95f, 0, 0, 1)), 0.0f);
}

// A controller whose pose, pad and buttons are set by the test. The setters change what a poll
// returns and send no event, so a test can let the polled state and the dispatched events
// disagree, as after a lost release.
class Hand : public KZ::VR::IHandController {
public:
    Hand() : IHandController("hand", 1) {
        m_axes.push_back(glm::vec2(0.0f));
        m_buttons = {0, 0, 0, 0, 0};
        // A right hand makes the tool read and write the settings ending in R, which are the ones
        // the tests set and check.
        SetRightHand(true);
    }
    void SetPosition(const glm::vec3& p) override { m_position = p; }
    void SetRotation(const glm::mat4& r) override { m_orientation = r; }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float strength, int) override { pulses.push_back(strength); }
    // The button constant is the position in the list, so it must stay below the five entries made
    // in the constructor. The tests use 2 for held and 0 for released.
    void SetTrigger(int state) { *std::next(m_buttons.begin(), KZ::VR::ButtonTrigger) = state; }
    void SetPad(const glm::vec2& pad) { m_axes.front() = pad; }
    std::vector<float> pulses;

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

// Runs the real tool, built from a tool list, against a project that is just the fixture's own
// fields. The services are lambdas over `this`: what the tool does to planes, selection and flags
// lands in those fields, and a test changes the fields to play the project or the other hand.
class CutPlaneToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
        // These settings are reached through static calls and outlive a fixture, so both are put
        // back here; otherwise the 0.097 left by the dial test would show up in a later one.
        ConfigManager::SetBoolVariable("useSlabClippingR", false);
        ConfigManager::SetFloatVariable("slabWidthR", 0.1f);
        auto s = std::make_shared<CutPlaneToolServices>();
        // The identity frame makes world and project coordinates the same, so expected planes can
        // be read straight from the hand's position. The return value says whether a project is
        // open.
        s->projectFrame = [this](glm::mat4& m) {
            m = glm::mat4(1.0f);
            return m_hasProject;
        };
        s->setCut = [this](const glm::vec4& plane) { m_planes[size_t(m_index)] = plane; };
        // A slab takes slots 0 and 1 whatever the current index is, unlike a single cut, which
        // goes to the current slot.
        s->setSlab = [this](const glm::vec4& a, const glm::vec4& b) {
            m_planes[0] = a;
            m_planes[1] = b;
            ++m_slabs;
        };
        s->planes = [this] { return m_planes; };
        s->planeIndex = [this] { return m_index; };
        s->selectPlane = [this](int i) { m_index = i; };
        // The planes behind the removed one move down a slot and a zero plane is added at the end,
        // so the list keeps its ten entries and indices 0 to 9 stay valid.
        s->removePlane = [this](int i) {
            m_planes.erase(m_planes.begin() + i);
            m_planes.push_back(glm::vec4(0.0f));
        };
        s->sharePlanes = [this](const std::vector<glm::vec4>& planes) { m_shared = planes; };
        s->planeColor = [](int i) { return glm::vec4(25.5f * float(i), 0, 255, 255); };
        // Reading a flag also clears it, so one raise is seen by one reader once.
        s->takeMenuFlag = [this](bool right) { return std::exchange(right ? m_flags.first : m_flags.second, false); };
        // Flags are merged with "or": passing false for a hand leaves a flag that is still waiting
        // for it.
        s->flagMenus = [this](bool right, bool left) {
            m_flags.first = m_flags.first || right;
            m_flags.second = m_flags.second || left;
        };
        // The tool list names its components by class, so the classes are registered and the
        // registry is handed to the factory before the list is loaded.
        m_registry.RegisterAll();
        RegisterCutPlaneTool(m_registry, s);
        m_factory.SetRegistry(&m_registry);
        ASSERT_TRUE(m_factory.LoadToolListText(R"(<tools><tool name="CutplaneTool" menu="ToolOptions.xml">
            <component class="CutPlane"/><component class="CutPlaneToolScene"/><component class="DefaultToolDevices"/>
            </tool></tools>)"));
        m_tool = m_factory.FindTool("CutplaneTool");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the tool
        // and the pointers taken from it without checking them again.
        ASSERT_TRUE(m_tool);
        m_tool->m_controller = m_hand;
        m_tool->GetDevices()->SetControllers({m_hand}, nullptr, m_hand);
        m_logic = m_tool->GetComponent<CutPlaneLogic>();
        m_menu = dynamic_cast<CutPlaneToolMenuHandler*>(m_tool->GetMenuHandler());
        ASSERT_TRUE(m_logic && m_menu && dynamic_cast<CutPlaneToolScene*>(m_tool->GetScene()));
    }
    void Touch(int button) {
        m_tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonTouch(m_hand, nullptr, button); });
    }
    void Press(int button) {
        m_tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonPress(m_hand, nullptr, button); });
    }
    MenuEvent Event(const std::string& name, const std::string& value) {
        MenuEvent e;
        e.action = name;
        e.argument = value;
        return e;
    }

    bool m_hasProject = true;
    // An all-zero plane stands for an empty slot; the cuts tab shows no row for it.
    std::vector<glm::vec4> m_planes = std::vector<glm::vec4>(10, glm::vec4(0.0f));
    std::vector<glm::vec4> m_shared;
    int m_index = 0;
    int m_slabs = 0;
    std::pair<bool, bool> m_flags{false, false};
    ComponentRegistry m_registry;
    ToolFactory m_factory;
    ToolchainPtr m_tool;
    std::shared_ptr<Hand> m_hand = std::make_shared<Hand>();
    CutPlaneLogic* m_logic = nullptr;
    CutPlaneToolMenuHandler* m_menu = nullptr;
};

TEST_F(CutPlaneToolTest, AHeldTriggerCutsWithTheControllersDownwardPlane) {
    m_hand->SetPosition({0.1f, 0.2f, 0.3f});
    m_hand->SetTrigger(2);
    Press(KZ::VR::ButtonTrigger);
    // The press by itself is not checked for a plane; the cut is expected after an update with the
    // trigger still reading held.
    m_tool->Update(0.01f);
    // Identity orientation: the normal is -y, through the controller.
    EXPECT_NEAR(m_planes[0].y, -1.0f, 1e-6f);
    // The plane passes through the hand at y = 0.2: -1 * 0.2 + w = 0 gives w = 0.2.
    EXPECT_NEAR(m_planes[0].w, 0.2f, 1e-6f);
    EXPECT_EQ(m_shared, m_planes);
    // A lost release: the trigger reads released, the plane stays and stops following.
    m_hand->SetTrigger(0);
    // No release event is dispatched here, so the update has to notice the end of the hold from
    // the polled button state.
    m_tool->Update(0.01f);
    EXPECT_FALSE(m_logic->IsTriggerHeld());
    // A plane that still followed the hand would now get w = 0.7.
    m_hand->SetPosition({0, 0.7f, 0});
    m_tool->Update(0.01f);
    EXPECT_NEAR(m_planes[0].w, 0.2f, 1e-6f);
}

TEST_F(CutPlaneToolTest, TheSlabDialSavesWhenItRests) {
    ConfigManager::SetBoolVariable("useSlabClippingR", true);
    m_hand->SetPad({0.9f, 0.0f});
    Touch(KZ::VR::ButtonPad);
    // Turn counter-clockwise by three detents, a detent every four frames.
    const float step = 6.2831855f / 25.0f;
    int detents = 0;
    // Fourteen frames of a quarter detent turn the finger by 3.5 detents, of which three are
    // expected to count. The radius stays at 0.9, so nothing but the angle changes.
    for (int i = 1; i <= 14; ++i) {
        // A detent is recognised by its effect on the setting. The exact compare below works
        // because a frame without a detent leaves the stored value untouched.
        const float before = ConfigManager::GetFloatVariable("slabWidthR");
        const float angle = step * 0.25f * float(i);
        m_hand->SetPad(0.9f * glm::vec2(std::cos(angle), std::sin(angle)));
        m_tool->Update(0.01f);
        // A detent's frame changes the width and leaves the save for when the dial rests.
        if (ConfigManager::GetFloatVariable("slabWidthR") != before) {
            ++detents;
            EXPECT_TRUE(m_logic->IsWidthUnsaved()) << i;
        }
    }
    EXPECT_EQ(detents, 3);
    EXPECT_NEAR(ConfigManager::GetFloatVariable("slabWidthR"), 0.1f - 3 * 0.001f, 1e-5f);
    EXPECT_NEAR(m_menu->GetShownWidth(), 0.097f, 1e-5f);
    EXPECT_EQ(m_slabs, 0);  // the trigger is up: no slab applied
    m_tool->Update(0.01f);  // no detent this frame: the dial rests, the width is saved
    EXPECT_FALSE(m_logic->IsWidthUnsaved());
}

TEST_F(CutPlaneToolTest, PlaneIndicesThatAreNoSlotChangeNothing) {
    // Starting at 3 exposes a bad string that is read as 0 or 1, which a start at 0 could hide.
    m_index = 3;
    // Among these, 10 is the first index past the slots, 4294967296 is 2^32 and would wrap to 0 in
    // 32 bits, and 1e1 would pass as 1 in a parser that stops at the first odd character.
    for (const char* bad : {"", "x", "-1", "10", "99", "4294967296", "1e1"}) {
        m_menu->EventReceiver_OnEvent(Event("select_cut", bad));
        EXPECT_EQ(m_index, 3) << '"' << bad << '"';
        ToolCommandEvent hold;
        hold.action = "delete_item";
        hold.argument = bad;
        m_menu->EventReceiver_OnEvent(hold);
        // -1 means that no delete is waiting, so a refused index must not start a hold either.
        EXPECT_EQ(m_menu->GetPendingDelete(), -1) << '"' << bad << '"';
    }
    // The last slot can be selected even though it is empty here.
    m_menu->EventReceiver_OnEvent(Event("select_cut", "9"));
    EXPECT_EQ(m_index, 9);
    // Without a project nothing is selected.
    m_hasProject = false;
    m_menu->EventReceiver_OnEvent(Event("select_cut", "2"));
    EXPECT_EQ(m_index, 9);
}

TEST_F(CutPlaneToolTest, AHeldDeleteDropsItsPlaneAndAnEarlyReleaseKeepsIt) {
    // The planes sit at x = 0.1, 0.2 and 0.3, so each can be told apart after the list has
    // shifted.
    for (int i = 0; i < 3; ++i) m_planes[size_t(i)] = glm::vec4(1, 0, 0, -0.1f * float(i + 1));
    const std::vector<glm::vec4> before = m_planes;
    m_index = 1;
    ToolCommandEvent hold;
    hold.action = "delete_item";
    hold.argument = "1";
    // The command only marks plane 1 as pending; the updates that follow measure how long the
    // trigger is held.
    m_menu->EventReceiver_OnEvent(hold);
    // Just the polled state changes and no press is dispatched, so the hold does not also start a
    // cut, which would overwrite a plane and break the compare below.
    m_hand->SetTrigger(2);
    for (int i = 0; i < 20; ++i) m_tool->Update(0.01f);  // 0.4 s of hold: not yet
    m_hand->SetTrigger(0);
    m_tool->Update(0.01f);
    EXPECT_EQ(m_planes, before);
    EXPECT_EQ(m_menu->GetPendingDelete(), -1);

    m_menu->EventReceiver_OnEvent(hold);
    m_hand->SetTrigger(2);
    for (int i = 0; i < 60; ++i) m_tool->Update(0.01f);  // 0.6 s of hold: a held button counts twice
    // Plane 2 has moved down into the freed slot 1.
    EXPECT_EQ(m_planes[1], before[2]);
    EXPECT_EQ(m_shared, m_planes);
    EXPECT_EQ(m_index, 0);  // the current plane went: plane 0 is selected
    m_hand->SetTrigger(0);
}

TEST_F(CutPlaneToolTest, TheCutsTabListsStoredPlanesAtTheirPlaces) {
    m_planes[0] = glm::vec4(1, 0, 0, 0);
    m_planes[2] = glm::vec4(0, 1, 0, -0.5f);
    m_index = 2;
    ConfigManager::SetFloatVariable("slicePatchSizeR", 0.25f);
    const std::unique_ptr<KZ::GUIElement> root = m_menu->LoadMenu();
    ASSERT_TRUE(root);
    // Gives the value of the first constraint on that anchor, or -1 if there is none, which cannot
    // be mistaken for the 180, 20 and 0 expected below.
    auto constraint = [](KZ::GUIElement* element, KZ::GUIAnchor anchor) {
        for (const KZ::GUILayoutConstraint& c : element->GetLayoutConstraints())
            if (c.anchor == anchor) return c.value;
        return -1.0f;
    };
    // A missing element and one that is not a label both end as a null pointer here, so both read
    // "(none)" and fail the compare instead of crashing.
    auto text = [&](const char* name) {
        auto* label = dynamic_cast<KZ::GUILabel*>(root->FindElement(name));
        return label ? label->m_text : std::string("(none)");
    };
    // The settings tab opens first, filled from this hand's keys.
    EXPECT_EQ(m_menu->GetCurrentTab(), 0);
    EXPECT_EQ(text("slab_width_value"), "0.100");
    EXPECT_EQ(text("patch_size_value"), "0.250");
    EXPECT_TRUE(root->FindElement("settingsTabContent")->IsVisible());
    EXPECT_FALSE(root->FindElement("cutsTabContent")->IsVisible());

    m_menu->EventReceiver_OnEvent(Event("cutsTab", ""));
    m_tool->Update(0.01f);
    EXPECT_EQ(text("CutsLabel"), "<b><c#e89c38ff>Cuts</c></b>");
    auto* list = root->Find<KZ::GUIScrollWindow>("cut_list_container");
    ASSERT_TRUE(list);
    // Rows only for the stored planes, each at 90 points times its index: plane 1 leaves a gap;
    // the scroll length covers all ten slots.
    EXPECT_EQ(list->GetChildCount(), 2u);
    EXPECT_FALSE(root->FindElement("item_root_1"));
    auto* row = root->Find<KZ::GUIInputElement>("item_root_2");
    ASSERT_TRUE(row);
    // The row carries its slot index as text, and this is what a click sends back with select_cut.
    // It is 2 although the row is the second child of the list.
    EXPECT_EQ(row->GetArgument(), "2");
    EXPECT_EQ(row->GetAction(), "select_cut");
    // Child 1 is the row of plane 2, so its top is 2 * 90 = 180; placing rows by child number
    // would give 90.
    EXPECT_EQ(constraint(list->GetChild(1), KZ::GUIAnchor::Top), 180.0f);
    EXPECT_EQ(list->GetInternalLength(), 900.0f);
    EXPECT_FLOAT_EQ(list->GetScrollEasing(), 0.2f);
    EXPECT_EQ(dynamic_cast<KZ::GUILabel*>(list->GetChild(1)->FindElement("item_name"))->m_text, "<b>#2</b>");
    // The current plane's row stands out.
    KZ::RenderProxy accent;
    // The expected colour goes through a proxy as well, so both sides are compared in the form
    // GetColor returns.
    accent.SetColor(KZ::GUILoader::GetInstance().GetColorVariable("Accent"));
    EXPECT_EQ(row->GetRenderProxy().GetColor(), accent.GetColor());
    EXPECT_NE(root->FindElement("item_root_0")->GetRenderProxy().GetColor(), accent.GetColor());

    // A slider of the hidden settings tab changes nothing.
    MenuEvent width = Event("slab_width", "");
    // A slider sends its number in `value`, not in the argument. 0.3 lies within the slab limits,
    // so it is the hidden tab and not the range that must stop it.
    width.value = 0.3f;
    m_menu->EventReceiver_OnEvent(width);
    EXPECT_NEAR(ConfigManager::GetFloatVariable("slabWidthR"), 0.1f, 1e-6f);

    // A click on plane 0's row selects it and flags the other hand's panel.
    m_menu->EventReceiver_OnEvent(Event("select_cut", root->Find<KZ::GUIInputElement>("item_root_0")->GetArgument()));
    EXPECT_EQ(m_index, 0);
    // `second` is the left hand's flag; the tool under test is in the right hand.
    EXPECT_TRUE(m_flags.second);

    // A held delete fills its row's progress line; the release empties it.
    ToolCommandEvent hold;
    hold.action = "delete_item";
    hold.argument = "2";
    m_menu->EventReceiver_OnEvent(hold);
    m_hand->SetTrigger(2);
    // The held time counts twice: 0.1 s becomes 0.2, drawn as a width of 20.
    m_tool->Update(0.1f);
    // The search starts at plane 2's row, so it cannot return the progress line of another row.
    KZ::GUIElement* progress = root->FindElement("item_root_2")->FindElement("delete_progress");
    EXPECT_NEAR(constraint(progress, KZ::GUIAnchor::Width), 20.0f, 1e-3f);
    m_hand->SetTrigger(0);
    m_tool->Update(0.01f);
    EXPECT_EQ(constraint(progress, KZ::GUIAnchor::Width), 0.0f);

    // A plane cut by the other hand reaches this panel through the flag.
    m_planes[1] = glm::vec4(0, 0, 1, 0);
    // The plane was written straight into the list, without telling the menu; the right hand's
    // flag is what makes this panel look again.
    m_flags.first = true;
    m_tool->Update(0.01f);
    EXPECT_EQ(list->GetChildCount(), 3u);
    EXPECT_FALSE(m_flags.first);

    // Without a project the panel empties once.
    m_hasProject = false;
    m_tool->Update(0.01f);
    // The three planes are still in m_planes, so the rows go because the project is gone and not
    // because the list is empty.
    EXPECT_EQ(list->GetChildCount(), 0u);
}

}  // namespace
