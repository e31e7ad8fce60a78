// The toolbar built from our tool list, a tool put into each hand with its menu or its
// description, and the buttons' hand labels and colours.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kztextengine/kztextengine.h"
#include "menustates/menutestsupport.h"
#include "support/testsupport.h"
#include "toolchain/toolchainmanager.h"
#include "toolchain/toolmenuhandler.h"
#include "virtualdisplay/virtualdisplaylayout.h"

namespace {

// Reads a menu from the source tree, so the tests check the shipped layout files. The file name
// goes along with the text as the loader's third argument, and the caller owns the returned tree.
std::unique_ptr<KZ::GUIElement> LoadMenu(const std::string& file) {
    const std::string text = QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/Menus/" + file);
    return KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), file);
}

// Wires a real menu state machine and a real tool chain manager to a fake display and session.
// Tests act through SelectTool, Update and sent events, then look at the element tree, the
// handlers and the recorded reports.
class ToolbarTest : public ::testing::Test {
protected:
    // The order matters: the tool list is loaded and handed to the machine before BuildToolbar,
    // because the toolbar's buttons are made from that list. Graphics are switched off before any
    // menu is loaded, so no test needs a window.
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        // The theme's colours, and the tools' own menus by name, from the source tree.
        KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
        ToolchainServices services;
        services.menus = m_machine.get();
        // Asked through a callback rather than copied, so a test can flip m_projectOpen halfway
        // and the next question gets the new answer.
        services.projectOpen = [this] { return m_projectOpen; };
        // Joins the names as right|left. A hand without a tool leaves its side empty, as in
        // "CameraTool|".
        services.reportToolNames = [this](const std::string& r, const std::string& l) { m_reports.push_back(r + "|" + l); };
        m_tools = std::make_shared<ToolchainManager>(services);
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs on
        // an empty tool list.
        ASSERT_TRUE(m_tools->GetToolFactory().LoadToolListText(
            QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/Toolchain.xml")));
        m_machine->SetToolchain(m_tools);
        m_machine->BuildToolbar(LoadMenu("Toolbar.xml"), LoadMenu("Toolmenu.xml"));
        m_machine->PushState<MenuTest::TestState>(m_journal, MenuTest::TestStateOptions{"A"});
    }
    // The hand's area of the tool menu. Its children are replaced when a tool is selected, so
    // child pointers kept from an earlier call may belong to an old menu.
    KZ::GUIElement* Content(bool right) { return m_machine->GetToolMenu()->FindElement(right ? "UserContentRight" : "UserContentLeft"); }
    // Gives null when the tool's handler is of another type or there is none; the tests that use
    // it expect a ToolMenuHandler.
    ToolMenuHandler* Handler(bool right, const std::string& tool) {
        return dynamic_cast<ToolMenuHandler*>(m_tools->GetMenuHandler(right, tool));
    }

    // Members are destroyed in reverse order, so the machine goes before the events, input,
    // session and display whose addresses it was given. Keep it declared after them.
    MenuTest::Journal m_journal;
    MenuTest::FakeDisplay m_display{m_journal};
    MenuTest::FakeSession m_session;
    InputManager m_input;
    KZ::EventManager m_events;
    std::unique_ptr<MenuStateMachine> m_machine;
    std::shared_ptr<ToolchainManager> m_tools;
    bool m_projectOpen = false;
    std::vector<std::string> m_reports;
};

TEST_F(ToolbarTest, TwentyFiveToolsInRowsOfElevenElevenAndThree) {
    KZ::GUIElement* list = m_machine->GetToolList();
    ASSERT_NE(list, nullptr);
    // Fatal on purpose: the loop and the checks below index children up to 24.
    ASSERT_EQ(list->GetChildCount(), 25u);
    // The template element is only the pattern for the buttons and must not stay behind in the
    // finished toolbar.
    EXPECT_EQ(m_machine->GetToolbar()->FindElement("ToolButtomTemplate"), nullptr);
    // The template's width and left make the column step; rows are 1.2 steps apart.
    const float step = 0.5f + 0.05f;
    // Laid out on the real toolbar band's surface.
    VirtualDisplayLayout band;
    band.Init({1.175f, 0.4f}, 0.5f, {72, 72});
    const KZ::GUIScreen screen = band.GetSurface(band.GetTargetSize(1));
    // The update does the layout; m_center and GetRect are read only after it.
    m_machine->GetToolbar()->Update(screen, 0.0f, true);
    const glm::vec2 first = list->GetChild(0)->m_center;
    for (size_t n = 0; n < 25; ++n) {
        SCOPED_TRACE(n);
        KZ::GUIElement& button = *list->GetChild(n);
        // Integer division gives the row and the remainder the column. Button 21 is row 1, column
        // 10, so its top is 0.66 and its left 5.5; button 24 is row 2, column 2, with top 1.32 and
        // left 1.1.
        const float row = static_cast<float>(n / 11);
        const float column = static_cast<float>(n % 11);
        // Constraint 2 holds the offset from the top and constraint 3 the offset from the left.
        EXPECT_FLOAT_EQ(button.GetLayoutConstraints()[2].value, row * step * 1.2f);
        EXPECT_FLOAT_EQ(button.GetLayoutConstraints()[3].value, column * step);
        EXPECT_NEAR(button.m_center.x - first.x, column * step, 1e-4f);
        // Screen y grows upwards while rows run downwards, so the difference is taken the other
        // way round than for x.
        EXPECT_NEAR(first.y - button.m_center.y, row * step * 1.2f, 1e-4f);
        auto* input = dynamic_cast<KZ::GUIButton*>(&button);
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input->GetAction(), "toolbuttom_action");
        MenuToolIcon icon;
        // The argument is the tool's internal name, such as "CountingTool", while the element is
        // named after the display name, "Counting". Other tests find buttons by the display name
        // and select tools by the argument.
        ASSERT_TRUE(m_tools->GetToolIcon(input->GetArgument(), icon));
        EXPECT_EQ(button.GetName(), icon.displayName);
        EXPECT_EQ(button.Find<KZ::GUILabel>("ToolButtomLabel")->m_text, icon.displayName);
    }
    // The multiplayer tool is offered too (usable only in a room).
    EXPECT_EQ(dynamic_cast<KZ::GUIButton*>(list->GetChild(20))->GetArgument(), "MultiplayerTool");
    // So is the skeleton proofreading tool, in its order.
    EXPECT_EQ(dynamic_cast<KZ::GUIButton*>(list->GetChild(8))->GetArgument(), "ProofreadingTool");
    EXPECT_EQ(dynamic_cast<KZ::GUIButton*>(list->GetChild(24))->GetArgument(), "VoiceRecorderTool");
    // The whole grid lies on the toolbar's band.
    const KZ::GUIRect last = list->GetChild(21)->GetRect();
    // Button 21 stands in the last column and button 24 in the last row, so with button 0 they
    // bound the grid. The surface runs from -aspect to aspect across and from -1 to 1 upwards.
    EXPECT_LT(last.right, screen.aspect);
    EXPECT_GT(list->GetChild(0)->GetRect().left, -screen.aspect);
    EXPECT_LT(list->GetChild(0)->GetRect().top, 1.0f);
    EXPECT_GT(list->GetChild(24)->GetRect().bottom, -1.0f);
}

TEST_F(ToolbarTest, ToolsNeedingAProjectAreGreyUntilOneIsOpen) {
    m_machine->Update(0.0f);
    KZ::GUIElement* counting = m_machine->GetToolList()->FindElement("Counting");
    KZ::GUIElement* drawing = m_machine->GetToolList()->FindElement("Drawing");
    KZ::GUIElement* proofreading = m_machine->GetToolList()->FindElement("Proofreading");
    ASSERT_NE(proofreading, nullptr);
    const glm::vec4 darker = KZ::GUILoader::GetInstance().GetColorVariable("AccentDarkerSolid");
    const glm::vec4 accent = KZ::GUILoader::GetInstance().GetColorVariable("AccentSolid");
    // If the theme gave both styles one colour, the comparisons below could not tell grey from
    // usable.
    ASSERT_NE(darker, accent);
    // The expected colours pass through a proxy as well, so both sides of each comparison have
    // been through the same SetColor and GetColor.
    KZ::RenderProxy expectDarker, expectAccent;
    expectDarker.SetColor(darker);
    expectAccent.SetColor(accent);
    EXPECT_EQ(counting->m_renderProxy.GetColor(), expectDarker.GetColor());
    EXPECT_EQ(proofreading->m_renderProxy.GetColor(), expectDarker.GetColor());
    EXPECT_EQ(drawing->m_renderProxy.GetColor(), expectAccent.GetColor());
    m_projectOpen = true;
    m_machine->Update(0.0f);
    EXPECT_EQ(counting->m_renderProxy.GetColor(), expectDarker.GetColor()) << "rebuilt on request only";
    // The request is carried out by the next Update, which asks again whether a project is open.
    m_machine->RequestToolListRefresh(true);
    m_machine->Update(0.0f);
    EXPECT_EQ(counting->m_renderProxy.GetColor(), expectAccent.GetColor());
    EXPECT_EQ(proofreading->m_renderProxy.GetColor(), expectAccent.GetColor());
    // Its button puts it into the hand, which shows its description (it has no menu).
    m_machine->SelectTool(true, dynamic_cast<KZ::GUIButton*>(proofreading)->GetArgument());
    EXPECT_EQ(m_tools->GetRightToolName(), "ProofreadingTool");
    ASSERT_EQ(Content(true)->GetChildCount(), 1u);
    auto* label = dynamic_cast<KZ::GUILabel*>(Content(true)->GetChild(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_text, "Review skeleton nodes: mark them visited and go on to the next.");
}

TEST_F(ToolbarTest, ToolWithoutAMenuShowsItsDescription) {
    // Marked visible beforehand, so that the selection has something to close.
    m_display.m_visible[5] = true;
    m_machine->SelectTool(true, "CameraTool");
    EXPECT_FALSE(m_display.m_visible[5]) << "the hand's radial menu closes";
    EXPECT_EQ(m_tools->GetRightToolName(), "CameraTool");
    EXPECT_EQ(m_reports.back(), "CameraTool|");
    EXPECT_EQ(m_machine->GetToolMenu()->Find<KZ::GUILabel>("ToolNameRight")->m_text, "Camera");
    ASSERT_EQ(Content(true)->GetChildCount(), 1u);
    auto* label = dynamic_cast<KZ::GUILabel*>(Content(true)->GetChild(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_text, "Take pictures and videos from the hand.");
    EXPECT_EQ(label->m_fontIndex, KZ::TextEngine::GetInstance().GetFontIndex("Large"));
    EXPECT_EQ(label->m_alignment, 8 | 2);
    EXPECT_EQ(Content(false)->GetChildCount(), 0u) << "the other hand is left alone";
}

TEST_F(ToolbarTest, UnknownToolChangesNothing) {
    m_machine->SelectTool(true, "CountingTool");
    // Kept to show that the failed selections do not even rebuild the menu: the very same element
    // must still be there.
    KZ::GUIElement* menu = Content(true)->GetChild(0);
    m_display.m_visible[5] = true;
    // Must exist before the failing calls in order to catch their log lines.
    QvTest::LogRecorder log;
    m_machine->SelectTool(true, "NoSuchTool");
    m_machine->SelectTool(false, "");
    EXPECT_TRUE(log.Contains("Unknown tool: NoSuchTool"));
    EXPECT_EQ(m_tools->GetRightToolName(), "CountingTool");
    EXPECT_EQ(m_tools->GetLeftToolName(), "");
    EXPECT_EQ(Content(true)->GetChild(0), menu);
    EXPECT_TRUE(m_display.m_visible[5]);
    EXPECT_FALSE(Handler(true, "CountingTool")->GetEventsDisabled());
    // Asked directly, the manager tells of an unknown tool by its return value.
    EXPECT_FALSE(m_tools->SetTool(true, "NoSuchTool"));
}

TEST_F(ToolbarTest, TheRoomHearsOfAHandsToolOnlyWhenItChanges) {
    // Reselecting rebuilds the hand's menu but is no news for the other users.
    m_machine->SelectTool(true, "CountingTool");
    m_machine->SelectTool(true, "CountingTool");
    m_machine->SelectTool(false, "CountingTool");
    m_machine->SelectTool(false, "CountingTool");
    m_tools->ResetToolchains();  // new tool objects of the same names
    m_machine->SelectTool(true, "CameraTool");
    // Seven steps give three reports. Both repeats and the reset are silent, and the last entry
    // shows that the left hand keeps its tool name through the reset.
    EXPECT_EQ(m_reports, (std::vector<std::string>{"CountingTool|", "CountingTool|CountingTool", "CameraTool|CountingTool"}));
}

TEST_F(ToolbarTest, ReselectedToolsOldMenuHearsNothingAndGoesAFrameLater) {
    // A click on the hand's menu: pointer events of the tool-menu view (mask 28) on the
    // decorator menu's "Clear arrows" button, wherever the menu was laid out.
    const auto click = [this] {
        // Looked up anew for each click, since reselecting the tool replaces the menu and its
        // button.
        KZ::GUIElement* button = Content(true)->FindElement("arrows_clear_button");
        const glm::vec2 at = button->m_center;
        m_events.SendEvent(KZ::BasicEvents::GUIPointerMoveEvent{at.x, at.y, 0}, MenuDisplay::GetMask(2));
        // The first flag is the button's state: pressed here, released in the next event. The move
        // comes first so that the press lands on the button.
        m_events.SendEvent(KZ::BasicEvents::GUIPointerButtonEvent{true, false, 0}, MenuDisplay::GetMask(2));
        m_events.SendEvent(KZ::BasicEvents::GUIPointerButtonEvent{false, false, 0}, MenuDisplay::GetMask(2));
    };
    m_machine->SelectTool(true, "DecoratorTool");
    ToolMenuHandler* handler = Handler(true, "DecoratorTool");
    ASSERT_NE(handler, nullptr);
    click();
    EXPECT_EQ(handler->GetEventCount(), 1);
    EXPECT_EQ(handler->GetLastAction(), "arrows_clear");
    // The left hand's tool does not hear the right hand's menu.
    m_machine->SelectTool(false, "MeasuringTool");
    click();
    EXPECT_EQ(Handler(false, "MeasuringTool")->GetEventCount(), 0);
    EXPECT_EQ(handler->GetEventCount(), 2);

    // Plain pointers into the tree being replaced. They may be read until the Update below, which
    // destroys that tree.
    KZ::GUIElement* old = Content(true)->GetChild(0);
    KZ::GUIElement* oldButton = old->FindElement("arrows_clear_button");
    m_machine->SelectTool(true, "DecoratorTool");
    ASSERT_EQ(Content(true)->GetChildCount(), 1u);
    EXPECT_NE(Content(true)->GetChild(0), old) << "a new menu";
    EXPECT_FALSE(handler->GetEventsDisabled()) << "disabled and enabled again";
    // Put the new button where the old one was, so a click there would reach both.
    Content(true)->FindElement("arrows_clear_button")->m_center = oldButton->m_center;
    // The size is copied along with the centre, so both buttons cover the same area.
    Content(true)->FindElement("arrows_clear_button")->m_halfSize = oldButton->m_halfSize;
    click();
    EXPECT_EQ(handler->GetEventCount(), 3) << "one click, one event: the old menu hears nothing";
    m_journal.clear();
    m_machine->Update(0.0f);  // the old tree goes here; nothing may use it afterwards
    click();
    EXPECT_EQ(handler->GetEventCount(), 4);

    // Another tool for the hand silences the old tool's handler.
    m_machine->SelectTool(true, "CameraTool");
    EXPECT_TRUE(handler->GetEventsDisabled());
    MenuEvent event;
    event.action = "arrows_clear";
    // Sent straight to the right hand's tool mask, past any menu, so the unchanged count shows
    // that the handler itself ignores it.
    m_events.SendEvent(event, MenuMask::k_rightTool);
    EXPECT_EQ(handler->GetEventCount(), 4);
}

// The left hand goes from Drawing to Camera and back, so the camera's button must lose its mark
// again while Drawing carries both.
TEST_F(ToolbarTest, ButtonsShowWhichHandHoldsTheirTool) {
    m_machine->SelectTool(true, "DrawingTool");
    m_machine->SelectTool(false, "DrawingTool");
    m_machine->SelectTool(false, "CameraTool");
    m_machine->SelectTool(false, "DrawingTool");
    // The labels and colours are read after an Update, once the selections have reached the
    // buttons.
    m_machine->Update(0.0f);
    KZ::GUIElement* drawing = m_machine->GetToolList()->FindElement("Drawing");
    KZ::GUIElement* camera = m_machine->GetToolList()->FindElement("Camera");
    EXPECT_TRUE(drawing->FindElement("RightToolLabel")->m_visible);
    EXPECT_TRUE(drawing->FindElement("LeftToolLabel")->m_visible);
    EXPECT_FALSE(camera->FindElement("RightToolLabel")->m_visible);
    EXPECT_FALSE(camera->FindElement("LeftToolLabel")->m_visible);
    KZ::RenderProxy bright;
    bright.SetColor(KZ::GUILoader::GetInstance().GetColorVariable("AccentBrightSolid"));
    EXPECT_EQ(drawing->m_renderProxy.GetColor(), bright.GetColor());
    EXPECT_NE(camera->m_renderProxy.GetColor(), bright.GetColor());
}

TEST_F(ToolbarTest, MirroredToolbarShowsThePresentersToolsNotOurs) {
    // Our own hands hold other tools: the mirror follows the presenter alone.
    m_machine->SelectTool(true, "CameraTool");
    m_machine->SelectTool(false, "DrawingTool");
    m_machine->Update(0.0f);
    KZ::GUILoader& loader = KZ::GUILoader::GetInstance();
    auto colour = [&](const char* variable) {
        KZ::RenderProxy proxy;
        proxy.SetColor(loader.GetColorVariable(variable));
        return proxy.GetColor();
    };
    // One presenter state and the single button looked at. The cases share one mirror, so each
    // also shows that the marks of the case before are gone: Counting loses both labels once the
    // presenter holds other tools.
    struct Case {
        const char* right;
        const char* left;
        const char* button;  // its display name
        bool rightLabel;
        bool leftLabel;
        const char* style;
    };
    // Counting needs a project (none is open), Drawing does not.
    const Case cases[] = {
        {"CountingTool", "", "Counting", true, false, "AccentBrightSolid"},
        {"", "CountingTool", "Counting", false, true, "AccentBrightSolid"},
        {"CountingTool", "CountingTool", "Counting", true, true, "AccentBrightSolid"},
        {"RoiTool", "CameraTool", "Counting", false, false, "AccentDarkerSolid"},
        {"", "", "Drawing", false, false, "AccentSolid"},
        {"", "", "Camera", false, false, "AccentSolid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.right) + "|" + c.left + " on " + c.button);
        m_machine->ShowRemoteTools(c.right, c.left);
        // Searched within the mirror's own tool list, since our toolbar has buttons of the same
        // names.
        KZ::GUIElement* button = m_machine->GetRemoteToolbar()->FindElement("ToolList")->FindElement(c.button);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->FindElement("RightToolLabel")->m_visible, c.rightLabel);
        EXPECT_EQ(button->FindElement("LeftToolLabel")->m_visible, c.leftLabel);
        // In the last case our right hand holds the camera, yet the mirrored button keeps the
        // plain accent colour because the presenter's hands are empty.
        EXPECT_EQ(button->m_renderProxy.GetColor(), colour(c.style));
    }
    // Our own toolbar still shows our hands.
    KZ::GUIElement* camera = m_machine->GetToolList()->FindElement("Camera");
    EXPECT_TRUE(camera->FindElement("RightToolLabel")->m_visible);
    EXPECT_EQ(camera->m_renderProxy.GetColor(), colour("AccentBrightSolid"));
}

}  // namespace
