// The onion tracker: which way a detent change moves and how frames wrap; the trigger's new
// series, drag (a pulse each 2.5 cm), recolouring and eraser over a headless project's onion
// series; and menu values that must change nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "toolchain/components/toolrig.h"
#include "toolchain/components/framedproject.h"
#include "projects/voxelproject/sharingsession.h"
#include "configsettings/configmanager.h"
#include "regions/pointtracemanager/oniontrackingmanager.h"
#include "regions/roimanager/colortables.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/oniontrackertool/oniontrackertoollogic.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolmenuhandler.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolregistration.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"
#include "toolchain/toolfactory.h"

namespace {

// The table fixes two rules: a falling detent gives 1 and a rising one -1, and the ends of the 0
// to 7 dial are neighbours, so 0 to 7 counts as one detent down and gives 1. Four detents apart is
// a tie in both ways round, and there plain order decides: 5 to 1 falls, so it gives 1.
TEST(OnionDialTable, ADetentChangeMovesOneFrameSkipWithinTheFrames) {
    struct Row {
        int previous, current, direction;
    } steps[] = {
        {3, 3, 0}, {3, 2, 1}, {3, 4, -1}, {0, 7, 1}, {7, 0, -1}, {5, 1, 1}, {1, 5, -1},
    };
    for (const Row& row : steps)
        EXPECT_EQ(OnionTrackerToolScene::StepDirection(row.previous, row.current), row.direction)
            << row.previous << " -> " << row.current;
    // The result must stay within 0 and count - 1 however far delta reaches: 2 - 25 is -23, which
    // lands on 7 in 10 frames. A count of 0 must give 0 rather than divide by zero. The last row
    // uses the largest int, so adding count before taking the remainder would overflow.
    struct Wrap {
        int frame, delta, count, expect;
    } wraps[] = {
        {0, -1, 10, 9}, {9, 1, 10, 0}, {3, 5, 10, 8}, {8, 5, 10, 3}, {2, -25, 10, 7}, {4, 1, 0, 0}, {0, 2147483647, 10, 7},
    };
    for (const Wrap& row : wraps)
        EXPECT_EQ(OnionTrackerToolScene::WrapFrame(row.frame, row.delta, row.count), row.expect)
            << row.frame << " + " << row.delta << " in " << row.count;
}

// The tool name must equal the one SetUp passes to Build, and the logic and scene that SetUp looks
// up come from these component entries.
const char* const k_list = R"(<tools>
  <tool name="OnionTrackerTool" menu="OnionTrackerToolMenu.xml" radial="true"><component class="OnionTrackerToolLogic"/>
    <component class="OnionTrackerToolScene"/><component class="DefaultToolDevices"/></tool>
</tools>)";

// Member order matters here. The project takes a pointer to the session, so the session is built
// first and destroyed after it, and m_hand copies its pointer from m_rig, so the rig must be
// declared before it.
class OnionTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto services = std::make_shared<ProjectToolServices>();
        // The lambda reads m_project at each call and captures the fixture, which outlives the rig
        // that holds the tool.
        services->project = [this] { return m_project.get(); };
        ASSERT_TRUE(m_rig.Build(k_list, "OnionTrackerTool", [&](ComponentRegistry& r) { RegisterOnionTrackerTool(r, services); }));
        m_tool = m_rig.tool;
        m_logic = m_tool->GetComponent<OnionTrackerToolLogic>();
        m_scene = dynamic_cast<OnionTrackerToolScene*>(m_tool->GetScene());
        m_menu = dynamic_cast<OnionTrackerToolMenuHandler*>(m_tool->GetMenuHandler());
        // A cast to the wrong type gives null, so this stops the test before a body uses one of
        // these pointers. A fatal failure in SetUp makes gtest skip the body.
        ASSERT_TRUE(m_logic && m_scene && m_menu);
    }
    void Press(int button) { m_rig.Press(button); }
    void Release(int button) { m_rig.Release(button); }
    // Moving the tip is followed by one 16 ms update, so the tool picks its nearby point, or drags
    // the held one, at the new place before the next check or press.
    void MoveTo(const glm::vec3& tip) {
        m_hand->TipAt(tip);
        m_tool->Update(0.016f);
    }
    // Each action reads its own field: the colour comes as text in value, the frame skip as
    // number, and the on/off entries as checked.
    void Menu(const std::string& name, const std::string& value, float number = 0.0f, bool checked = false) {
        MenuEvent event;
        event.action = name;
        event.argument = value;
        event.value = number;
        event.checked = checked;
        m_menu->EventReceiver_OnEvent(event);
    }
    OnionTrackingManager& Onions() { return *m_project->GetOnionTrackingManager(); }

    QvTest::SharingSession m_session;
    std::unique_ptr<QvTest::FramedProject> m_project = std::make_unique<QvTest::FramedProject>(&m_session, false);
    QvTest::ToolRig m_rig;
    ToolchainPtr m_tool;
    std::shared_ptr<QvTest::FakeHand> m_hand = m_rig.hand;
    OnionTrackerToolLogic* m_logic = nullptr;
    OnionTrackerToolScene* m_scene = nullptr;
    OnionTrackerToolMenuHandler* m_menu = nullptr;
};

TEST_F(OnionTrackerTest, ATriggerAwayFromEveryPointStartsASeriesAndDragsIt) {
    Menu("select_onion_color", "4");
    MoveTo(glm::vec3(0.0f, 1.0f, 0.0f));
    Press(KZ::VR::ButtonTrigger);
    // This must be fatal, because the next line dereferences begin().
    ASSERT_EQ(Onions().GetPointSeries().size(), 1u);
    const OnionTrackingManager::OnionPointSeries& series = Onions().GetPointSeries().begin()->second;
    EXPECT_EQ(series.m_color, GetOnionColorValue(4));
    EXPECT_EQ(series.m_framePositions.count(0), 1u);
    EXPECT_TRUE(m_logic->IsDragging());
    // Drops whatever the press itself pulsed, so the later count holds the drag's pulses alone.
    m_hand->pulses.clear();
    // 10 cm in 1 cm moves: a half pulse every 2.5 cm.
    for (int i = 1; i <= 10; ++i) MoveTo(glm::vec3(0.01f * float(i), 1.0f, 0.0f));
    // Three pulses and not four, because the moves are 1 cm long: 2.5 cm is first passed at 3 cm,
    // and counting afresh from there gives 6 and 9 cm. Carrying the rest over would add a fourth.
    EXPECT_EQ(m_hand->pulses, (std::vector<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_NEAR(series.m_grabHandle->GetPosition().x, 0.1f, 1e-5f);
    EXPECT_TRUE(series.m_grabHandle->GetMoved());
    Release(KZ::VR::ButtonTrigger);
    EXPECT_FALSE(m_logic->IsDragging());
    // The moved mark lasts for the drag and must be cleared by the release.
    EXPECT_FALSE(series.m_grabHandle->GetMoved());
}

TEST_F(OnionTrackerTest, ColourSeriesModeRecoloursAndTheGripRemovesTheFramesPoint) {
    Onions().CreatePointSeries(0, glm::vec3(0.0f, 1.0f, 0.0f), GetOnionColorValue(0));
    Menu("onion_color_series", "", 0.0f, true);
    Menu("select_onion_color", "5");
    // One millimetre from the point is near enough to select it. Without a selected point the
    // trigger would start a new series instead of recolouring this one.
    MoveTo(glm::vec3(0.0f, 1.0f, 0.001f));
    ASSERT_TRUE(m_logic->GetSelectedPoint());
    Press(KZ::VR::ButtonTrigger);
    EXPECT_FALSE(m_logic->IsDragging());
    EXPECT_EQ(Onions().GetPointSeries().begin()->second.m_color, GetOnionColorValue(5));
    Release(KZ::VR::ButtonTrigger);

    // The grip holds the eraser; the series goes with its only point; letting go restores.
    Press(KZ::VR::ButtonGrip);
    // The held state is set beside the press because updates check it too: with it at 0, the
    // update inside the next MoveTo would put the colour back before the trigger could erase.
    m_hand->SetButton(KZ::VR::ButtonGrip, 3);
    EXPECT_EQ(m_scene->GetColor(), OnionTrackerToolScene::k_eraser);
    MoveTo(glm::vec3(0.0f, 1.0f, 0.001f));
    Press(KZ::VR::ButtonTrigger);
    EXPECT_TRUE(Onions().GetPointSeries().empty());
    Release(KZ::VR::ButtonTrigger);
    m_hand->SetButton(KZ::VR::ButtonGrip, 0);
    m_tool->Update(0.016f);  // a grip release that never arrived
    // The colour restored is the 5 chosen before the grip, though the update saw just the button
    // state and no release event.
    EXPECT_EQ(m_scene->GetColor(), 5);
}

TEST_F(OnionTrackerTest, MenuValuesThatAreNoColourOrFrameSkipChangeNothing) {
    Menu("select_onion_color", "2");
    Menu("onion_frame_skip", "", 5.0f);
    // 4294967297 is 2^32 + 1, so cutting it to 32 bits would give the valid colour 1. The text
    // that is no number must not let a parsing exception out of the handler.
    for (const char* value : {"-1", "8", "x", "", "2.5", "4294967297"}) {
        SCOPED_TRACE(value);
        EXPECT_NO_THROW(Menu("select_onion_color", value));
        EXPECT_EQ(m_scene->GetColor(), 2);
    }
    // NaN compares false with everything, so a plain "less than 1" check would let it through.
    // 1.0e9 still fits an int, so it takes an upper limit to refuse it.
    for (float skip : {0.0f, -3.0f, std::nanf(""), 1.0e9f}) {
        EXPECT_NO_THROW(Menu("onion_frame_skip", "", skip));
        EXPECT_EQ(m_scene->GetFrameSkip(), 5);
    }
    // No new series takes a colour with no value.
    MoveTo(glm::vec3(0.5f));
    Press(KZ::VR::ButtonTrigger);
    for (const auto& [id, series] : Onions().GetPointSeries()) EXPECT_EQ(series.m_color, GetOnionColorValue(2));
}

TEST_F(OnionTrackerTest, TheOtherHandsMenuRefreshesAfterATrailsChange) {
    // The setting is static and outlives a test, so it is put in a known state first, as are both
    // dirty flags.
    ConfigManager::SetBoolVariable("showOnionTrails", false);
    Onions().SetAreMenusDirty({false, false});
    Menu("onion_trails", "", 0.0f, true);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("showOnionTrails"));
    // This is the right hand's menu: the left hand's flag goes up.
    EXPECT_EQ(Onions().GetAreMenusDirty(), std::make_pair(false, true));
    m_scene->SetFrameSkip(3);
    // Frames are counted from 0 but shown from 1, so frame 0 reads as 1 here.
    EXPECT_EQ(m_scene->DisplayText(), "Frame: <c#a0a010ff>1</c><n>Frame Skip: <c#a0a010ff>3</c>");
}

}  // namespace
