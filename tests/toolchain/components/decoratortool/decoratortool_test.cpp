// The decorator tool over a real decorator manager: a shape takes two clicks and a second
// press released within 0.75 s (held longer it is dropped with a strong pulse), the grip
// selects and the trigger then deletes, the shape switches keep or drop a started point, and
// menu values that are no colour or shape change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "toolchain/components/toolhand.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "pointannotations/decoratortoolmanager/decoratortoolmanager.h"
#include "menustates/menuevent.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/decoratortool/decoratortoollogic.h"
#include "toolchain/components/decoratortool/decoratortoolmenuhandler.h"
#include "toolchain/components/decoratortool/decoratortoolregistration.h"
#include "toolchain/components/decoratortool/decoratortoolscene.h"
#include "toolchain/toolfactory.h"

namespace {

using QvTest::ToolHand;
using L = DecoratorToolLogic;

const char* const k_list = R"(<tools>
  <tool name="DecoratorTool" menu="DecoratorToolMenu.xml"><component class="DecoratorToolLogic"/>
    <component class="DecoratorToolScene"/><component class="DefaultToolDevices"/></tool>
</tools>)";

class DecoratorToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto services = std::make_shared<DecoratorToolServices>();
        services->decorations = [this] { return m_hasProject ? &m_decorations : nullptr; };
        services->projectScale = [this] { return m_scale; };
        ASSERT_TRUE(m_harness.Load(k_list, "DecoratorTool", [&](ComponentRegistry& r) { RegisterDecoratorTool(r, services); }));
        m_tool = m_harness.tool;
        m_logic = m_tool->GetComponent<DecoratorToolLogic>();
        m_scene = dynamic_cast<DecoratorToolScene*>(m_tool->GetScene());
        m_menu = dynamic_cast<DecoratorToolMenuHandler*>(m_tool->GetMenuHandler());
        ASSERT_TRUE(m_logic && m_scene && m_menu);
    }
    void Press(int button) { m_harness.Press(button); }
    void Release(int button) { m_harness.Release(button); }
    void Frames(float seconds) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.05f) m_logic->Update(0.05f);
    }
    // Press at `a`, release, press at `b`, hold for `hold` seconds, release.
    void Shape(const glm::vec3& a, const glm::vec3& b, float hold) {
        m_hand->TipAt(a);
        Press(KZ::VR::ButtonTrigger);
        Release(KZ::VR::ButtonTrigger);
        m_hand->TipAt(b);
        Press(KZ::VR::ButtonTrigger);
        Frames(hold);
        Release(KZ::VR::ButtonTrigger);
    }
    void Menu(const std::string& name, const std::string& value) {
        MenuEvent event;
        event.action = name;
        event.argument = value;
        m_menu->EventReceiver_OnEvent(event);
    }

    DecoratorToolManager m_decorations;
    bool m_hasProject = true;
    float m_scale = 2.0f;
    QvTest::ToolHarness m_harness;
    ToolchainPtr m_tool;
    std::shared_ptr<ToolHand> m_hand = m_harness.hand;
    DecoratorToolLogic* m_logic = nullptr;
    DecoratorToolScene* m_scene = nullptr;
    DecoratorToolMenuHandler* m_menu = nullptr;
};

TEST_F(DecoratorToolTest, TheSecondPressPushesWithinTheHoldAndDropsAfter) {
    struct Row {
        bool box;
        float hold;
        size_t arrows, boxes;
        int modeAfter;
        size_t strongPulses;
    } rows[] = {
        {false, 0.2f, 1, 0, L::k_arrowStart, 0},
        {false, 0.8f, 0, 0, L::k_arrowStart, 1},
        {true, 0.5f, 0, 1, L::k_boxStart, 0},
        {true, 1.0f, 0, 0, L::k_boxStart, 1},
    };
    for (const Row& r : rows) {
        m_decorations.ClearArrows();
        m_decorations.ClearBoxes();
        Menu("select_decorator_mode", r.box ? "1" : "0");
        Frames(0.05f);
        ASSERT_EQ(m_logic->GetMode(), r.box ? L::k_boxStart : L::k_arrowStart);
        m_hand->pulses.clear();
        // The release after the first press pushes nothing.
        m_hand->TipAt({0, 0, 0});
        Press(KZ::VR::ButtonTrigger);
        Release(KZ::VR::ButtonTrigger);
        EXPECT_EQ(m_logic->GetMode(), r.box ? L::k_boxEnd : L::k_arrowEnd);
        EXPECT_TRUE(m_decorations.GetArrowContainer().empty() && m_decorations.GetBoxContainer().empty());
        m_hand->TipAt({0.1f, 0.1f, 0.1f});
        Press(KZ::VR::ButtonTrigger);
        Frames(r.hold);
        Release(KZ::VR::ButtonTrigger);
        EXPECT_EQ(m_decorations.GetArrowContainer().size(), r.arrows) << r.box << " " << r.hold;
        EXPECT_EQ(m_decorations.GetBoxContainer().size(), r.boxes) << r.box << " " << r.hold;
        EXPECT_EQ(m_logic->GetMode(), r.modeAfter) << r.box << " " << r.hold;
        EXPECT_EQ(size_t(std::count(m_hand->pulses.begin(), m_hand->pulses.end(), 2.0f)), r.strongPulses);
    }
}

TEST_F(DecoratorToolTest, ThicknessIsDividedByTheScaleAtThePush) {
    Shape({0, 0, 0}, {0.2f, 0, 0}, 0.1f);
    ASSERT_EQ(m_decorations.GetArrowContainer().size(), 1u);
    // The dial starts in the middle of step 25: 26 x 0.0004, at scale 2.
    EXPECT_NEAR(m_scene->GetThickness(), 26 * 0.0004f, 1e-7f);
    EXPECT_NEAR(m_decorations.GetArrowContainer()[0].bRadius, 26 * 0.0004f / 2.0f, 1e-7f);
    EXPECT_EQ(m_decorations.GetArrowContainer()[0].color, glm::ivec4(240, 0, 15, 255));
    EXPECT_EQ(m_scene->GetColor(), glm::ivec4(240, 0, 15, 255));
}

TEST_F(DecoratorToolTest, GripSelectsAndTheTriggerDeletes) {
    Shape({0, 0, 0}, {0.2f, 0, 0}, 0.1f);
    Shape({1, 1, 1}, {1.2f, 1, 1}, 0.1f);
    ASSERT_EQ(m_decorations.GetArrowContainer().size(), 2u);
    m_hand->TipAt({0.1f, 0, 0});
    Press(KZ::VR::ButtonGrip);
    EXPECT_EQ(m_logic->GetMode(), L::k_selectFromArrow);
    EXPECT_EQ(m_menu->GetColorIndex(), DecoratorToolScene::k_noColour);
    m_logic->Update(0.01f);
    Press(KZ::VR::ButtonTrigger);
    Release(KZ::VR::ButtonTrigger);
    ASSERT_EQ(m_decorations.GetArrowContainer().size(), 1u);
    EXPECT_EQ(glm::vec3(m_decorations.GetArrowContainer()[0].a), glm::vec3(1, 1, 1));
    // A lost grip release ends the selection on the next update; the late release does not
    // toggle it back on.
    m_hand->SetButton(KZ::VR::ButtonGrip, 0);
    m_logic->Update(0.01f);
    EXPECT_EQ(m_logic->GetMode(), L::k_arrowStart);
    Release(KZ::VR::ButtonGrip);
    EXPECT_EQ(m_logic->GetMode(), L::k_arrowStart);
}

TEST_F(DecoratorToolTest, ShapeSwitchesKeepOrDropTheStartedPoint) {
    m_hand->TipAt({0.3f, 0, 0});
    Press(KZ::VR::ButtonTrigger);
    Release(KZ::VR::ButtonTrigger);
    // The menu's switch keeps the start and changes the preview.
    Menu("select_decorator_mode", "1");
    m_logic->Update(0.01f);
    EXPECT_EQ(m_logic->GetMode(), L::k_boxEnd);
    EXPECT_TRUE(m_scene->IsBoxPreview());
    EXPECT_EQ(m_menu->GetShownShape(), 1);
    // The radial switch keeps a box corner as an arrow start...
    m_logic->ToggleShape();
    EXPECT_EQ(m_logic->GetMode(), L::k_arrowEnd);
    // ...and drops a started arrow.
    m_logic->ToggleShape();
    EXPECT_EQ(m_logic->GetMode(), L::k_boxStart);
    EXPECT_FALSE(m_scene->IsArrowPreview() || m_scene->IsBoxPreview());
    m_logic->Update(0.01f);
    EXPECT_TRUE(m_scene->IsTipDot());
}

TEST_F(DecoratorToolTest, MenuValuesPastTheTablesChangeNothing) {
    for (const char* bad : {"x", "8", "-1", "99999999999", "", "2.5"}) {
        Menu("select_decorator_color", bad);
        EXPECT_EQ(m_scene->GetColorIndex(), 0) << bad;
        EXPECT_EQ(m_scene->GetColor(), glm::ivec4(240, 0, 15, 255)) << bad;
        Menu("select_decorator_mode", bad);
        EXPECT_FALSE(m_logic->IsBoxChosen()) << bad;
    }
    Menu("select_decorator_mode", "2");
    EXPECT_FALSE(m_logic->IsBoxChosen());
    Menu("select_decorator_color", "6");
    EXPECT_EQ(m_scene->GetColor(), glm::ivec4(139, 0, 139, 255));
    // None: the selection.
    m_hand->SetButton(KZ::VR::ButtonGrip, 2);
    Menu("select_decorator_color", "7");
    EXPECT_EQ(m_logic->GetMode(), L::k_selectFromArrow);
    EXPECT_EQ(m_scene->GetColor(), glm::ivec4(139, 0, 139, 255));
    // Without a project the clears do nothing and the tool resets (a selection survives).
    m_hasProject = false;
    Menu("arrows_clear", "");
    m_logic->Update(0.01f);
    EXPECT_EQ(m_logic->GetMode(), L::k_selectFromArrow);
}

// The shipped menu: seven colours and two shapes, checked as the tool's mode goes (no colour
// while selecting, BOX for the box modes), the shape back to ARROW on the wrist's reset.
TEST_F(DecoratorToolTest, TheMenuFileShowsTheColourAndShapeOfTheMode) {
    KZ::GUIGraphics::SetEnabled(false);
    KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
    std::unique_ptr<KZ::GUIElement> menu = m_menu->LoadMenu();
    ASSERT_NE(menu, nullptr);
    auto* colours = dynamic_cast<KZ::GUIRadioButton*>(menu->FindElement("decorator_color_radio_button"));
    auto* shapes = dynamic_cast<KZ::GUIRadioButton*>(menu->FindElement("decorator_mode_radio_button"));
    ASSERT_TRUE(colours && shapes);
    EXPECT_EQ(colours->GetChildCount(), 7u);
    EXPECT_EQ(shapes->GetChildCount(), 2u);
    EXPECT_EQ(colours->GetSelected(), 0);
    EXPECT_EQ(shapes->GetSelected(), 0);
    ASSERT_NE(menu->FindElement("arrows_clear_button"), nullptr);
    Menu("select_decorator_color", "3");
    Menu("select_decorator_mode", "1");
    m_logic->Update(0.05f);  // the switch to boxes reaches the tool, which syncs the menu
    EXPECT_EQ(shapes->GetSelected(), 1);
    EXPECT_EQ(colours->GetSelected(), 3);
    Press(KZ::VR::ButtonGrip);  // selecting: no colour is checked
    EXPECT_EQ(colours->GetSelected(), 7);
    Release(KZ::VR::ButtonGrip);
    EXPECT_EQ(colours->GetSelected(), 3);
    Menu("wrist_selection_action", "");
    EXPECT_EQ(shapes->GetSelected(), 0);
    m_menu->SetDisabled(true);  // the menu machine drops the menu: nothing refers to it then
    menu.reset();
    m_menu->SyncMode(L::k_boxStart);
}

}  // namespace
