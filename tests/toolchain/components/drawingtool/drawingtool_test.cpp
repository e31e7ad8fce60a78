// The drawing tool over a real drawing manager: sampling a stroke every project unit, the
// grip's eraser and its colour coming back (also after a lost release), the nodes shared while
// drawing is shared (an erase node carrying the brush in use), the stroke counter stepping over
// the erase marker, undo and redo, and the menu's colour reaching the other hand once.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "toolchain/components/toolhand.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "pointannotations/drawingmanager/drawingmanager.h"
#include "menustates/menuevent.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/drawingtool/drawingtoollogic.h"
#include "toolchain/components/drawingtool/drawingtoolmenuhandler.h"
#include "toolchain/components/drawingtool/drawingtoolregistration.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolfactory.h"

namespace {

using QvTest::ToolHand;

const char* const k_list = R"(<tools>
  <tool name="DrawingTool" menu="DrawingToolMenu.xml" radial="true"><component class="DrawingToolLogic"/>
    <component class="DefaultToolScene"/><component class="DefaultToolDevices"/></tool>
</tools>)";

class OfflineHost : public EmptyDrawingHost {};

class DrawingToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto services = std::make_shared<DrawingToolServices>();
        services->drawings = [this] { return &m_drawings; };
        services->placement = [this](DrawingPlacement& placement) {
            placement.scale = m_scale;
            return m_hasProject;
        };
        services->sendNode = [this](const DrawingNode& node) { m_sent.push_back(node); };
        services->shared = [this] { return m_shared; };
        ASSERT_TRUE(m_harness.Load(k_list, "DrawingTool", [&](ComponentRegistry& r) { RegisterDrawingTool(r, services); }));
        m_tool = m_harness.tool;
        m_harness.tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, true));
        m_logic = m_tool->GetComponent<DrawingToolLogic>();
        m_menu = dynamic_cast<DrawingToolMenuHandler*>(m_tool->GetMenuHandler());
        ASSERT_TRUE(m_logic && m_menu);
    }
    void Press(int button) { m_harness.Press(button); }
    void Release(int button) { m_harness.Release(button); }
    void Frame(const glm::vec3& tip) {
        m_hand->TipAt(tip);
        m_logic->Update(0.01f);
        m_drawings.ClearRenderLists();
    }
    // A stroke through the tips, the trigger held from the first to the last.
    void Stroke(const std::vector<glm::vec3>& tips) {
        Frame(tips.front());
        Press(KZ::VR::ButtonTrigger);
        for (const glm::vec3& tip : tips) Frame(tip);
        Release(KZ::VR::ButtonTrigger);
    }
    const DrawingManager::Drawing& Local() { return m_drawings.GetLocalStrokes(); }

    OfflineHost m_host;
    DrawingManager m_drawings{m_host};
    bool m_hasProject = true;
    bool m_shared = false;
    float m_scale = 1.0f;
    std::vector<DrawingNode> m_sent;
    QvTest::ToolHarness m_harness;
    ToolchainPtr m_tool;
    std::shared_ptr<ToolHand> m_hand = m_harness.hand;
    DrawingToolLogic* m_logic = nullptr;
    DrawingToolMenuHandler* m_menu = nullptr;
};

TEST_F(DrawingToolTest, StrokesTakeANodePerProjectUnitMoved) {
    struct Row {
        const char* what;
        std::vector<glm::vec3> tips;
        size_t nodes;  // of the stroke handed over; 0: nothing handed over
    } rows[] = {
        {"three steps of two units", {{2, 0, 0}, {4, 0, 0}, {6, 0, 0}}, 3},
        {"small moves join nothing", {{6.5f, 0, 0}, {6.9f, 0, 0}}, 0},  // within one unit of the last node
        {"one far sample", {{20, 0, 0}}, 1},
        {"half-unit steps sample every third", {{20.5f, 0, 0}, {21, 0, 0}, {21.5f, 0, 0}}, 1},
    };
    for (const Row& r : rows) {
        const size_t before = Local().size();
        const uint16_t number = m_logic->GetStrokeNumber();
        Stroke(r.tips);
        if (r.nodes == 0) {
            EXPECT_EQ(Local().size(), before) << r.what;
            EXPECT_EQ(m_logic->GetStrokeNumber(), number) << r.what;
            continue;
        }
        ASSERT_EQ(Local().size(), before + 1) << r.what;
        EXPECT_EQ(Local().back().size(), r.nodes) << r.what;
        EXPECT_EQ(Local().back().front().strokeId, number) << r.what;
        EXPECT_EQ(Local().back().front().kind, DrawingNode::Point) << r.what;
        EXPECT_FLOAT_EQ(Local().back().front().size, 0.05f) << r.what;
        EXPECT_EQ(m_logic->GetStrokeNumber(), uint16_t(number + 1)) << r.what;
    }
}

TEST_F(DrawingToolTest, TheGripErasesTouchedStrokesAndGivesTheColourBack) {
    m_drawings.SelectColor(3, true);
    Stroke({{2, 0, 0}, {4, 0, 0}});
    Stroke({{10, 0, 0}, {12, 0, 0}});
    Stroke({{20, 0, 0}});
    ASSERT_EQ(Local().size(), 3u);
    Press(KZ::VR::ButtonGrip);
    EXPECT_EQ(m_drawings.GetColorIndex(true), DrawingToolLogic::k_eraser);
    EXPECT_EQ(m_drawings.GetSavedColorIndex(true), 3);
    // The brush (0.05) reaches 4 + 0.04 but not 12 - 0.06.
    Stroke({{4.04f, 0, 0}, {11.94f, 0, 0}});
    ASSERT_EQ(Local().size(), 2u);
    EXPECT_EQ(Local()[0].front().position.x, 10.0f);
    // A stroke drawn while erasing is never handed over.
    Release(KZ::VR::ButtonGrip);
    EXPECT_EQ(m_drawings.GetColorIndex(true), 3);

    // A grip release that never arrives: the next update gives the colour back.
    Press(KZ::VR::ButtonGrip);
    m_hand->SetButton(KZ::VR::ButtonGrip, 0);
    Frame({50, 50, 50});
    EXPECT_EQ(m_drawings.GetColorIndex(true), 3);
}

TEST_F(DrawingToolTest, SharedNodesAndTheEraseNodeCarryEveryField) {
    m_shared = true;
    m_drawings.SetBrushType(1, true);
    Stroke({{2, 0, 0}, {4, 0, 0}});
    ASSERT_EQ(m_sent.size(), 2u);
    EXPECT_EQ(m_sent[0].kind, DrawingNode::Point);
    EXPECT_EQ(m_sent[0].brushType, 1);
    m_sent.clear();
    Press(KZ::VR::ButtonGrip);
    Stroke({{30, 0, 0}});
    ASSERT_EQ(m_sent.size(), 1u);
    const DrawingNode& erase = m_sent[0];
    EXPECT_EQ(erase.kind, DrawingNode::Erase);
    EXPECT_EQ(erase.strokeId, DrawingToolLogic::k_eraseStroke);
    EXPECT_EQ(erase.brushType, 1);  // the brush in use, not a default
    EXPECT_FLOAT_EQ(erase.size, 0.05f);
    // While shared the radial sides step the colour.
    EXPECT_EQ(m_tool->GetRadialMenu()->GetLabel(RadialMenuComponent::k_left), "Prev Color");
    EXPECT_EQ(m_tool->GetRadialMenu()->GetLabel(RadialMenuComponent::k_right), "Next Color");
}

TEST_F(DrawingToolTest, TheStrokeCounterStepsOverTheEraseMarker) {
    m_logic->SetStrokeNumber(65534);
    Stroke({{2, 0, 0}});
    EXPECT_EQ(Local().back().front().strokeId, 65534);
    EXPECT_EQ(m_logic->GetStrokeNumber(), 0);
    Stroke({{4, 0, 0}});
    EXPECT_EQ(Local().back().front().strokeId, 0);
}

TEST_F(DrawingToolTest, UndoRedoAndALostTriggerRelease) {
    Stroke({{2, 0, 0}});
    Stroke({{4, 0, 0}});
    m_logic->Undo();
    ASSERT_EQ(Local().size(), 1u);
    m_logic->Redo();
    ASSERT_EQ(Local().size(), 2u);
    EXPECT_EQ(Local().back().front().position.x, 4.0f);
    // The trigger let go without its event: the next update hands the stroke over.
    Frame({8, 0, 0});
    Press(KZ::VR::ButtonTrigger);
    Frame({8, 0, 0});
    m_hand->SetButton(KZ::VR::ButtonTrigger, 0);
    Frame({8, 0, 0});
    EXPECT_EQ(Local().size(), 3u);
    EXPECT_TRUE(m_logic->GetStroke().empty());
}

TEST_F(DrawingToolTest, MenuColourMarksTheOtherHandWhichRefreshesOnce) {
    MenuEvent event;
    event.action = "select_count_color";
    for (const char* bad : {"x", "8", "-1", ""}) {
        event.argument = bad;
        m_menu->EventReceiver_OnEvent(event);
        EXPECT_EQ(m_drawings.GetColorIndex(true), 0) << bad;
    }
    EXPECT_EQ(m_drawings.GetAreMenusDirty(), std::make_pair(false, false));
    event.argument = "5";
    m_menu->EventReceiver_OnEvent(event);
    EXPECT_EQ(m_drawings.GetColorIndex(true), 5);
    EXPECT_EQ(m_drawings.GetSavedColorIndex(true), 5);
    EXPECT_EQ(m_drawings.GetAreMenusDirty(), std::make_pair(false, true));

    Toolchain leftTool(m_tool->GetDescription(), false);
    DrawingToolMenuHandler left(m_tool->GetDescription(), false, leftTool,
                                std::make_shared<DrawingToolServices>(DrawingToolServices{
                                    [this] { return &m_drawings; }, nullptr, nullptr, nullptr, nullptr}));
    m_drawings.SetSavedColorIndex(2, false);
    for (int frame = 0; frame < 5; ++frame) left.Update(0.01f);
    EXPECT_EQ(left.GetColorSelections(), 1);
    EXPECT_EQ(left.GetShownColor(), 2);
    EXPECT_EQ(m_drawings.GetAreMenusDirty(), std::make_pair(false, false));

    event.action = "select_brush_type";
    event.argument = "1";
    m_menu->EventReceiver_OnEvent(event);
    EXPECT_EQ(m_drawings.GetBrushType(true), 1);
}

// The shipped menu: the seven colours with the hand's colour checked (while the grip erases,
// the colour it returns to), and the brush group following a swap from the radial menu.
TEST_F(DrawingToolTest, TheMenuFileShowsTheHandsColourAndBrush) {
    KZ::GUIGraphics::SetEnabled(false);
    KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
    m_drawings.SelectColor(4, true);
    m_drawings.SetSavedColorIndex(4, true);
    Press(KZ::VR::ButtonGrip);
    std::unique_ptr<KZ::GUIElement> menu = m_menu->LoadMenu();
    ASSERT_NE(menu, nullptr);
    auto* colours = dynamic_cast<KZ::GUIRadioButton*>(menu->FindElement("count_color_radio_button"));
    auto* brushes = dynamic_cast<KZ::GUIRadioButton*>(menu->FindElement("brush_radio_button"));
    ASSERT_TRUE(colours && brushes);
    EXPECT_EQ(colours->GetChildCount(), 7u);
    EXPECT_EQ(colours->GetSelected(), 4);
    EXPECT_EQ(brushes->GetChildCount(), 2u);
    EXPECT_EQ(brushes->GetSelected(), 0);
    Release(KZ::VR::ButtonGrip);
    m_drawings.SetBrushType(1, true);
    m_menu->Update(0.01f);
    EXPECT_EQ(brushes->GetSelected(), 1);
    // The other hand's choice reaches this menu once, through the manager's mark.
    m_drawings.SetSavedColorIndex(6, true);
    m_drawings.SetAreMenusDirty({true, false});
    m_menu->Update(0.01f);
    EXPECT_EQ(colours->GetSelected(), 6);
    m_menu->SetDisabled(true);
    menu.reset();
    m_drawings.SetBrushType(0, true);
    m_menu->Update(0.01f);  // the dropped menu is not touched
}

}  // namespace
