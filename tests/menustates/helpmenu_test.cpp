// The help menu, headless: its tutorial list from the shipped layouts, what a tutorial's
// button does to what plays, and the ways it closes.
#include <gtest/gtest.h>

#include "rendering/kzgui/kzguiinput.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "menustates/helpmenuservices.h"
#include "menutestsupport.h"
#include "support/testsupport.h"

namespace helpmenutest {

using MenuTest::FakeDisplay;
using MenuTest::FakeSession;
using MenuTest::Join;
using MenuTest::Journal;

// Puts the help menu on top of a startup state, with services that write to m_calls instead of
// playing anything. The startup state is the root that a closed menu returns to.
class HelpMenuTest : public ::testing::Test {
protected:
    HelpMenuTest() {
        MenuTest::UseShippedMenus();
        m_input.RegisterWith(m_events);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
        HelpMenuServices help;
        help.stopPresentation = [this] { m_calls.push_back("stop presentation"); };
        help.stopNarration = [this] { m_calls.push_back("stop narration"); };
        help.playPresentation = [this](const std::filesystem::path& path) {
            m_calls.push_back("play " + path.string());
            return true;
        };
        // The services have to be with the machine before the help menu is used, because its
        // buttons act through them.
        m_machine->Services().Hand(std::move(help));
        m_machine->PushState<StartupMenuState>(1);
    }
    ~HelpMenuTest() override {
        // The menu trees go before graphics are turned on. The switch is shared by the whole
        // process, so it is left on for the tests that follow.
        m_machine.reset();
        KZ::GUIGraphics::SetEnabled(true);
    }
    HelpMenuState* Open() {
        m_machine->PushState<HelpMenuState>(1);
        // Null when the push put some other state on top, so the tests check the result before
        // using it.
        return dynamic_cast<HelpMenuState*>(m_machine->GetCurrentState());
    }
    // The button's own action and argument, as a press sends them.
    void Press(KZ::GUIElement* button) {
        auto* input = dynamic_cast<KZ::GUIInputElement*>(button);
        // A fatal assertion leaves just this function, so the calling test runs on after a failed
        // press. A null button, from a name that was not found, also ends here because the cast of
        // null gives null.
        ASSERT_NE(input, nullptr);
        MenuEvent event;
        event.action = input->GetAction();
        event.argument = input->GetArgument();
        m_events.SendEvent(event, MenuMask::k_state);
    }

    Journal m_journal;
    Journal m_calls;
    FakeDisplay m_display{m_journal};
    FakeSession m_session;
    KZ::EventManager m_events;
    InputManager m_input;
    std::unique_ptr<MenuStateMachine> m_machine;
};

TEST_F(HelpMenuTest, ListsTheTwelveTutorialsInOrderOneRowPerStep) {
    HelpMenuState* help = Open();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->IsMenuOpen());
    EXPECT_EQ(help->GetMenuId(), k_menuHelp);
    auto* list = dynamic_cast<KZ::GUIScrollWindow*>(help->GetRoot()->FindElement("ScrollList"));
    ASSERT_NE(list, nullptr);
    // Twelve rows of 85 points.
    EXPECT_FLOAT_EQ(list->GetInternalLength(), 1020.0f);
    const struct {
        const char* title;
        const char* argument;
    } expected[] = {
        {"Intro to Controls", "training/OculusControlTutorial.qvp"},
        {"Transformation Tool", "training/Transformation.qvp"},
        {"Cutting Plane Tool", "training/CutplaneTool.qvp"},
        {"Visualization Settings", "training/VisualizationSetting.qvp"},
        {"Watching Narrations", "training/ResumePlayback.qvp"},
        {"Measuring Tool", "training/MeasureTool.qvp"},
        {"Decorate Data Tool", "training/DecorateDataTool.qvp"},
        {"Studio Tool", "training/StudioTool.qvp"},
        {"Camera Tool", "training/CameraTool.qvp"},
        {"Label Tool", "training/LabelTool.qvp"},
        {"Narration Tool", "training/NarrationTool.qvp"},
        {"Raycaster Tool", "training/RayCasterTool.qvp"},
    };
    // Has to be fatal: the loop below asks for a child for each row of the table, and a shorter
    // list would not have them.
    ASSERT_EQ(list->GetChildCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        KZ::GUIElement* row = list->GetChild(i);
        SCOPED_TRACE(expected[i].title);
        // Left and right at the list's edges, the top 85 points below the row before.
        const auto& c = row->GetLayoutConstraints();
        ASSERT_EQ(c.size(), 3u);
        EXPECT_EQ(c[0].anchor, KZ::GUIAnchor::Left);
        EXPECT_EQ(c[1].anchor, KZ::GUIAnchor::Top);
        EXPECT_EQ(c[1].unit, KZ::GUIUnit::Pt);
        EXPECT_FLOAT_EQ(c[1].value, 85.0f * float(i));
        EXPECT_EQ(c[2].anchor, KZ::GUIAnchor::Right);
        // The row is searched by the element's name, and the visible text is checked separately
        // below, because a layout can change one without the other.
        auto* button = dynamic_cast<KZ::GUIInputElement*>(row->FindElement(expected[i].title));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetAction(), "help_menu_action");
        EXPECT_EQ(button->GetArgument(), expected[i].argument);
        auto* label = dynamic_cast<KZ::GUILabel*>(row->FindElement("ButtonLabel"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->m_text, expected[i].title);
        EXPECT_EQ(label->m_fontIndex, 1);
    }
}

TEST_F(HelpMenuTest, ATutorialStopsWhatPlaysThenPlaysAndTheMenuStaysOpen) {
    HelpMenuState* help = Open();
    ASSERT_NE(help, nullptr);
    Press(help->GetRoot()->FindElement("Measuring Tool"));
    // The order matters: both stops come before the play, or the tutorial just started would be
    // stopped too.
    EXPECT_EQ(Join(m_calls), "stop presentation;stop narration;play training/MeasureTool.qvp;");
    EXPECT_TRUE(m_machine->IsCurrentMenu(k_menuHelp));
    // A second tutorial stops the first the same way.
    m_calls.clear();
    Press(help->GetRoot()->FindElement("Raycaster Tool"));
    EXPECT_EQ(Join(m_calls), "stop presentation;stop narration;play training/RayCasterTool.qvp;");
    // A close may wait for the next update, so the count is taken after one: the startup state and
    // the help menu.
    m_machine->Update(0.0f);
    EXPECT_EQ(m_machine->GetStateCount(), 2u);
}

TEST_F(HelpMenuTest, TheCloseButtonAndTheMenuButtonBothCloseIt) {
    // The state is looked up when the lambda runs, so each round presses the button of the menu it
    // has just opened. Opening a second time also shows that the first close left the machine
    // usable.
    const std::function<void()> ways[] = {
        [this] { Press(m_machine->GetCurrentState()->GetRoot()->FindElement("HelpExitButton")); },
        [this] { m_machine->OnMenuButton(); },
    };
    for (const auto& close : ways) {
        ASSERT_NE(Open(), nullptr);
        close();
        m_machine->Update(0.0f);
        EXPECT_TRUE(m_machine->IsAtRootState());
        // Closing neither stops nor starts playback.
        EXPECT_EQ(Join(m_calls), "");
    }
}

// A misspelt action in the menu's layouts is logged when they load (and fails here).
TEST_F(HelpMenuTest, ItsShippedLayoutsNameOnlyActionsItHandles) {
    // The recorder must be there before the menu opens, since the message appears while the
    // layouts load. The text searched for has to stay in step with the loader's wording, or the
    // check no longer sees the message.
    QvTest::LogRecorder log;
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(log.Contains("names the action")) << log.Text();
}

}  // namespace helpmenutest
