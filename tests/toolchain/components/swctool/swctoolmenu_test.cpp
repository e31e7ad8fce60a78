// The skeleton tracing tool's panel and radius dial: every panel event and what it changes, the
// controls held inactive while the helper graph is calculated, a project change, and the dial's
// fifty clamped detents behind the 0.3 s touch delay and the radius lock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "toolchain/components/framedproject.h"
#include "toolchain/components/toolrig.h"
#include "projects/voxelproject/sharingsession.h"
#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "support/testsupport.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/components/swctool/swctoolmenuhandler.h"
#include "toolchain/components/swctool/swctoolregistration.h"
#include "toolchain/components/swctool/swctoolscene.h"
#include "toolchain/radialmenucomponent.h"

namespace {

using Mode = SWCToolMode;

// The name in this list has to match the one SetUp passes to Build, which fails when no tool of
// that name is found.
const char* const k_menuList = R"(<tools>
  <tool name="SWCTool" menu="SWCToolMenu.xml" radial="true"><component class="SWCToolLogic"/>
    <component class="SWCToolScene"/><component class="DefaultToolDevices"/></tool>
</tools>)";

// Builds the tool without a headset around a real project and keeps plain pointers to its parts.
// Events go in through m_menu, and the tests read the effect back from the logic, the scene, the
// settings, the project's skeleton manager or the elements of m_root.
class SWCToolMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
        for (const char* name : {"assistedTracingCh.R", "assistedTracingCh.L"}) ConfigManager::SetIntVariable(name, 0);
        for (const char* name : {"lockRadiusR", "lockRadiusL", "swcCutR", "swcCutL"}) ConfigManager::SetBoolVariable(name, false);
        // Set before the tool is built, because the logic starts with the first type of this list.
        // The numbers skip 2, so index 2 is type 3 and an index mistaken for a type number shows
        // up.
        ConfigManager::SetStringVariable("swcTypes", "0:undefined;1:soma;3:dendrite");
        auto services = std::make_shared<SWCToolServices>();
        // Looks at m_hasProject at each call, so a test can take the project away while m_project,
        // and the m_skeleton pointer into it, stay alive.
        services->project = [this] { return m_hasProject ? m_project.get() : nullptr; };
        ASSERT_TRUE(m_rig.Build(k_menuList, "SWCTool", [&](ComponentRegistry& r) { RegisterSWCTool(r, services); }));
        m_rig.tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, true));
        m_logic = m_rig.tool->GetComponent<SWCToolLogic>();
        m_scene = dynamic_cast<SWCToolScene*>(m_rig.tool->GetScene());
        m_menu = dynamic_cast<SWCToolMenuHandler*>(m_rig.tool->GetMenuHandler());
        ASSERT_TRUE(m_logic && m_scene && m_menu);
        m_root = m_menu->LoadMenu();
        ASSERT_TRUE(m_root);
        m_skeleton = m_project->GetSWCManager();
    }
    MenuEvent Event(const char* action, bool checked = false, const char* argument = "", float value = 0.0f) const {
        MenuEvent event;
        event.action = action;
        event.checked = checked;
        event.argument = argument;
        event.value = value;
        return event;
    }
    // A missing element, or one of another class, reads as unchecked, so a true result also proves
    // that the menu has a check box of that name.
    bool Checked(const char* name) const {
        auto* box = dynamic_cast<KZ::GUICheckBox*>(m_root->FindElement(name));
        return box && box->IsChecked();
    }
    bool Active(const char* name) const {
        auto* element = dynamic_cast<KZ::GUIInputElement*>(m_root->FindElement(name));
        return element && element->IsActive();
    }
    std::string Text(const char* name) const {
        auto* label = dynamic_cast<KZ::GUILabel*>(m_root->FindElement(name));
        return label ? label->m_text : std::string("(none)");
    }
    bool Shown(const char* name) const {
        const KZ::GUIElement* element = m_root->FindElement(name);
        return element && element->IsVisible();
    }

    // Members are destroyed in reverse order: the menu elements go before the rig with the tool,
    // the tool before the project, and the project before the session it was given a pointer to.
    // Keep this order when adding members.
    QvTest::ScratchHome m_home;
    QvTest::SharingSession m_session;
    std::unique_ptr<QvTest::FramedProject> m_project = std::make_unique<QvTest::FramedProject>(&m_session, false);
    bool m_hasProject = true;
    SWCManager* m_skeleton = nullptr;
    QvTest::ToolRig m_rig;
    SWCToolLogic* m_logic = nullptr;
    SWCToolScene* m_scene = nullptr;
    SWCToolMenuHandler* m_menu = nullptr;
    std::unique_ptr<KZ::GUIElement> m_root;
};

TEST_F(SWCToolMenuTest, EveryPanelEventHasItsEffect) {
    m_project->GetCountingPointManager()->InsertPoint({0.0f, 0.0f, 0.0f}, 0);
    m_project->GetCountingPointManager()->InsertPoint({5.0f, 0.0f, 0.0f}, 0);
    // The calculation goes on beside the test, so this polls for its end in at most 5000 sleeps of
    // at least 1 ms; one that never ends gives false instead of an endless wait. The update
    // afterwards gives the tool a frame to react to the end.
    auto waitCalculated = [this] {
        for (int i = 0; i < 5000 && m_logic->IsCalculating(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_rig.tool->Update(0.016f);
        return !m_logic->IsCalculating();
    };
    struct Case {
        const char* name;
        MenuEvent event;
        std::function<bool()> effect;
    };
    // The cases run in this order on one tool and build on each other: Sholl mode has to clear the
    // box that retype mode ticked, wrist selection drops the graph that linking calculated, and
    // the manual tab undoes what the assisted tab switched. Inserting or moving a case changes
    // what the later ones start from. The slider value 7.9 is kept whole as the radius, while its
    // label shows 7.
    const std::vector<Case> cases = {
        {"cut", Event("swctool_cut", true), [] { return ConfigManager::GetBoolVariable("swcCutR") && !ConfigManager::GetBoolVariable("swcCutL"); }},
        {"lock", Event("swctool_lockRadius", true), [] { return ConfigManager::GetBoolVariable("lockRadiusR"); }},
        {"type by index", Event("select_swc_color", false, "2"), [this] { return m_logic->GetSWCType() == 3; }},
        {"snap on", Event("assisted_tracing", true),
         [] { return ConfigManager::GetIntVariable("assistedTracingCh.R") == 1 && ConfigManager::GetIntVariable("assistedTracingCh.L") == 0; }},
        {"retype mode", Event("edit_node_type", true),
         [this] { return m_logic->GetMode() == Mode::EditType && Checked("edit_node_type_checkbox"); }},
        {"Sholl mode", Event("sholl_analysis", true),
         [this] { return m_logic->GetMode() == Mode::Sholl && Checked("sholl_analysis_checkbox") && !Checked("edit_node_type_checkbox"); }},
        {"Sholl off", Event("sholl_analysis", false), [this] { return m_logic->GetMode() == Mode::Place; }},
        {"counting points hidden", Event("show_counting_points", false),
         [this] { return !m_project->GetCountingPointManager()->GetShowCount(); }},
        {"assisted tab", Event("assistedTab"),
         [this] {
             // Opening this tab has to switch off the lock and Sholl controls of the other one and
             // highlight its own title alone. The 15 is the radius before any slider event.
             return m_menu->GetCurrentTab() == 1 && Shown("assistedTabContent") && !Shown("manualTabContent") &&
                    Text("AssistedLabel") == "<b><c#e89c38ff>Assisted</c></b>" && Text("ManualLabel") == "Manual" &&
                    Text("knn_value") == "15" && !Active("swctool_lockRadius") && !Active("sholl_analysis_checkbox") &&
                    Active("linker_type_checkbox");
         }},
        {"helper radius", Event("set_knn_radius", false, "", 7.9f),
         [this] { return m_skeleton->GetHelperGraphRadius() == 7.9f && Text("knn_value") == "7"; }},
        {"linking mode", Event("linker_type", true),
         [&] { return m_logic->GetMode() == Mode::Linking && waitCalculated() && m_skeleton->GetHelperNodeCount() == 2; }},
        {"calculate again", Event("calculate_nodes"),
         [&] { return waitCalculated() && m_logic->GetMode() == Mode::Linking && m_logic->IsHelperGraphCalculated(); }},
        {"wrist selection", Event("wrist_selection_action"),
         [this] { return m_logic->GetMode() == Mode::Place && !m_logic->IsHelperGraphCalculated() && m_skeleton->GetHelperNodeCount() == 0; }},
        {"clear", Event("clear_nodes"), [this] { return !m_skeleton->GetVisualizeHelperGraph(); }},
        {"manual tab", Event("manualTab"),
         [this] {
             return m_menu->GetCurrentTab() == 0 && Shown("manualTabContent") && Active("swctool_lockRadius") &&
                    Active("sholl_analysis_checkbox") && !Active("calculate_nodes") &&
                    Text("ManualLabel") == "<b><c#e89c38ff>Manual</c></b>";
         }},
    };
    for (const Case& c : cases) {
        m_menu->EventReceiver_OnEvent(c.event);
        EXPECT_TRUE(c.effect()) << c.name;
    }
}

TEST_F(SWCToolMenuTest, EventsThatCannotApplyChangeNothing) {
    // With three types the indexes run from 0 to 2, so 3 is one past the end even though a type
    // numbered 3 exists. The others are negative, not a number, empty, trailed by a letter, or too
    // large for 32 bits.
    for (const char* value : {"3", "-1", "x", "", "1x", "99999999999"}) {
        // Set anew for each value, so one that slips through, such as x read as index 0, shows as
        // type 0 and does not carry over to the next.
        m_logic->SetSWCType(1);
        m_menu->EventReceiver_OnEvent(Event("select_swc_color", false, value));
        EXPECT_EQ(m_logic->GetSWCType(), 1) << value;
    }
    // Without a project the modes stay and the slider goes back to 1.
    m_hasProject = false;
    m_menu->EventReceiver_OnEvent(Event("edit_node_type", true));
    m_menu->EventReceiver_OnEvent(Event("set_knn_radius", false, "", 40.0f));
    EXPECT_EQ(m_logic->GetMode(), Mode::Place);
    EXPECT_EQ(m_skeleton->GetHelperGraphRadius(), 15.0f);
}

TEST_F(SWCToolMenuTest, AProjectChangeTurnsBothSnapsOffAndClearsTheHelperGraph) {
    // Both hands start from a value other than 0, although the rig holds only one tool: its Reset
    // must clear the other hand's setting too.
    for (const char* name : {"assistedTracingCh.R", "assistedTracingCh.L"}) ConfigManager::SetIntVariable(name, 2);
    m_project->GetCountingPointManager()->InsertPoint({0.0f, 0.0f, 0.0f}, 0);
    m_logic->StartHelperGraphCalculation();
    for (int i = 0; i < 5000 && m_logic->IsCalculating(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_menu->Reset();
    EXPECT_EQ(ConfigManager::GetIntVariable("assistedTracingCh.R"), 0);
    EXPECT_EQ(ConfigManager::GetIntVariable("assistedTracingCh.L"), 0);
    EXPECT_FALSE(m_logic->IsHelperGraphCalculated());
    EXPECT_EQ(m_skeleton->GetHelperNodeCount(), 0);
}

TEST_F(SWCToolMenuTest, TheCalculationControlsAreInactiveUntilTheCalculationEnds) {
    // Enough nodes that the calculation is still running when the tab is opened (without the
    // project's host they are not published one by one).
    m_project->GetCountingPointManager()->InjectHost(nullptr);
    // Fills a grid of 100 by 100 by 30 points one unit apart, no two alike: i = 123456 gives (56,
    // 34, 12).
    for (int i = 0; i < 300000; ++i)
        m_project->GetCountingPointManager()->InsertPoint({float(i % 100), float(i / 100 % 100), float(i / 10000)}, 0);
    m_skeleton->SetHelperGraphRadius(1.5f);
    m_menu->EventReceiver_OnEvent(Event("assistedTab"));
    m_logic->StartHelperGraphCalculation();
    // A fast machine may be done already; the inactive state is then not looked at, so the test
    // does not fail on timing.
    if (m_logic->IsCalculating()) {
        // Selecting the tab again meanwhile does not wake them either.
        m_menu->EventReceiver_OnEvent(Event("assistedTab"));
        for (const char* name : {"edit_node_type_checkbox", "sholl_analysis_checkbox", "knn_slider", "calculate_nodes",
                                 "clear_nodes", "linker_type_checkbox"})
            EXPECT_FALSE(Active(name)) << name;
    }
    for (int i = 0; i < 30000 && m_logic->IsCalculating(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The controls are expected back only after a tool update that follows the end of the
    // calculation.
    m_rig.tool->Update(0.016f);
    // The assisted tab is shown: its controls are active again, the manual tab's stay off.
    for (const char* name : {"knn_slider", "calculate_nodes", "linker_type_checkbox"}) EXPECT_TRUE(Active(name)) << name;
    EXPECT_FALSE(Active("edit_node_type_checkbox"));
}

// The dial: pad positions around the circle, counter-clockwise, with the pad touched.
class Pad {
public:
    Pad(QvTest::ToolRig& rig) : m_rig(rig) {}
    void Touch() {
        // The state is set before the event is dispatched, so a component that reads the hand
        // during the event or in a later update finds the pad touched. Untouch keeps the same
        // order.
        m_rig.hand->SetButton(KZ::VR::ButtonPad, 1);
        m_rig.tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonTouch(m_rig.hand, nullptr, KZ::VR::ButtonPad); });
    }
    void Untouch() {
        m_rig.hand->SetButton(KZ::VR::ButtonPad, 0);
        m_rig.tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonUntouch(m_rig.hand, nullptr, KZ::VR::ButtonPad); });
    }
    // `turns` of the finger (negative: clockwise) in frames of 0.2 rad.
    void Circle(float turns, float frameSeconds = 0.016f) {
        // Cut to whole frames, so the finger travels a little less than asked: 0.25 turns are 1.57
        // rad, which gives 7 frames and 1.4 rad.
        const int frames = int(std::fabs(turns) * 6.2831855f / 0.2f);
        for (int i = 0; i < frames; ++i) {
            // The angle is kept from call to call, so the next Circle goes on where the finger
            // last was instead of jumping back.
            m_angle += turns > 0 ? 0.2f : -0.2f;
            m_rig.hand->SetPad({0.8f * std::cos(m_angle), 0.8f * std::sin(m_angle)});
            m_rig.tool->Update(frameSeconds);
        }
    }
    // Lets time pass with the finger still. The last frame may run past the end: 0.05 s takes four
    // frames, which is 0.064 s.
    void Hold(float seconds) {
        for (float t = 0.0f; t < seconds; t += 0.016f) m_rig.tool->Update(0.016f);
    }

private:
    QvTest::ToolRig& m_rig;
    float m_angle = 0.0f;
};

TEST_F(SWCToolMenuTest, TheRadiusDialHasFiftyClampedStepsBehindATouchDelay) {
    Pad pad(m_rig);
    EXPECT_EQ(m_scene->GetRadiusStep(), 1);
    // A short tap never turns the dial: a quarter turn within 0.3 s leaves it at the detent of
    // its starting value (an eighth of a turn: step 7).
    pad.Touch();
    pad.Circle(0.25f);
    EXPECT_FALSE(m_scene->IsDialStarted());
    pad.Untouch();
    EXPECT_EQ(m_scene->GetRadiusStep(), 7);
    // A held touch first flips the dial to its radius channel, then circling turns it.
    pad.Touch();
    pad.Hold(0.4f);
    ASSERT_TRUE(m_scene->IsDialStarted());
    pad.Hold(2.0f);
    EXPECT_EQ(m_scene->GetDial().activeChannel, 1);
    pad.Circle(0.2f);
    const int some = m_scene->GetRadiusStep();
    EXPECT_GT(some, 6);
    // One more frame lets the logic take over the dial's step. The radius is 0.003 per step, so
    // step 50 gives 0.15.
    m_rig.tool->Update(0.016f);
    EXPECT_FLOAT_EQ(m_logic->GetRadius(), float(m_scene->GetRadiusStep()) * 0.003f);
    // Past either end the step stays at 50 and at 1.
    pad.Circle(2.0f);
    // The finger made 62 frames, 12.4 rad or almost two full turns, far more than fifty steps need
    // when an eighth of a turn is already step 7.
    EXPECT_EQ(m_scene->GetRadiusStep(), 50);
    pad.Circle(-2.5f);
    EXPECT_EQ(m_scene->GetRadiusStep(), 1);
    // A step set from a vertex is taken at the next touched update.
    for (const int n : {1, 17, 50}) {
        // The finger stays down and still, so the step must survive the updates and not be
        // overwritten by the angle the dial had before. The values are both ends and one between.
        m_scene->SetRadiusStep(n);
        pad.Hold(0.05f);
        EXPECT_EQ(m_scene->GetRadiusStep(), n);
    }
    pad.Untouch();
}

TEST_F(SWCToolMenuTest, ALockedRadiusLeavesTheDialAlone) {
    ConfigManager::SetBoolVariable("lockRadiusR", true);
    Pad pad(m_rig);
    pad.Touch();
    pad.Hold(2.5f);
    pad.Circle(0.5f);
    EXPECT_FALSE(m_scene->IsDialStarted());
    // Without the lock even a short tap moves the step from 1 to 7; here a long touch and 3 rad of
    // circling leave it at 1.
    EXPECT_EQ(m_scene->GetRadiusStep(), 1);
    EXPECT_EQ(m_scene->GetDial().activeChannel, 0);
}

}  // namespace
