/*
 * Drives a MenuStateMachine through pushes, pops, clicks, keys and menu events and compares what
 * its states and surroundings were told with an exact expected text. The fixture's states and
 * display write into one shared journal, so the order of calls across them is checked too;
 * messages to the room land in the session's separate list. A test acts, then calls Take, which
 * also empties the journal for the next step. Clicks need an Update after a Push, since that is
 * when the tree on top gets its layout. ParseMenuArgument is tested at the end without a machine.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "rendering/kzgui/kzguilabel.h"
#include "menutestsupport.h"
#include "support/testsupport.h"

namespace {

using MenuTest::FakeDisplay;
using MenuTest::FakeSession;
using MenuTest::Join;
using MenuTest::Journal;
using MenuTest::TestState;
using MenuTest::TestStateOptions;

// A machine on a fake display and session, with real input and event managers, trees loaded
// without GPU resources.
class MenuMachineTest : public ::testing::Test {
protected:
    MenuMachineTest() {
        KZ::GUIGraphics::SetEnabled(false);
        m_input.RegisterWith(m_events);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
    }
    // The machine goes first, while graphics are still off and the journal, display and managers
    // are alive: the states it deletes still write "deleted" into the journal.
    ~MenuMachineTest() override {
        m_machine.reset();
        KZ::GUIGraphics::SetEnabled(true);
    }
    // The machine owns the returned state. The pointer is good until the Update after its pop, or
    // until ClearStates.
    TestState* Push(const std::string& name, uint8_t id = 1, bool open = true, bool root = false, bool tree = true) {
        return m_machine->PushState<TestState>(m_journal, TestStateOptions{name, id, open, root, tree});
    }
    // A press and release of the pointer at (x, y), through the trees registered with mask 1.
    void Click(float x, float y) {
        // The move comes first because the button events carry no position here; the press and
        // release then act where the pointer was put. Mask 0xFF includes bit 1, under which the
        // trees are registered.
        m_events.SendEvent(KZ::BasicEvents::GUIPointerMoveEvent{x, y, 0}, 0xFF);
        KZ::BasicEvents::GUIPointerButtonEvent button;
        button.pressed = true;
        m_events.SendEvent(button, 0xFF);
        button.pressed = false;
        m_events.SendEvent(button, 0xFF);
    }
    // Sends a menu event directly, past the trees. The argument tells it apart in the journal from
    // a click, whose argument is the name of the state: "A go y" was sent, "A go A" was clicked.
    void Send(const std::string& action, uint8_t mask, const std::string& argument = "", int32_t pointer = 0) {
        MenuEvent event;
        event.action = action;
        event.argument = argument;
        event.pointer = pointer;
        m_events.SendEvent(event, mask);
    }
    // Empties the journal as well, so the next check sees just what happened since. It leaves
    // m_session.sent alone.
    std::string Take() {
        std::string text = Join(m_journal);
        m_journal.clear();
        return text;
    }

    // Declaration order matters: members are destroyed in reverse, so the journal outlives the
    // display that holds a reference to it, and the machine is the first to go.
    Journal m_journal;
    KZ::EventManager m_events;
    InputManager m_input;
    FakeDisplay m_display{m_journal};
    FakeSession m_session;
    std::unique_ptr<MenuStateMachine> m_machine;
};

TEST_F(MenuMachineTest, PushPopAndClearKeepTheStackAndDeleteLate) {
    Push("A", 1);
    EXPECT_EQ(Take(), "A init;") << "nothing to pause under the first state";
    m_machine->Update(0.0f);  // lays the tree out so that the click finds its button
    // (0, 0) is the centre of the screen, where the test state's button lies.
    Click(0.0f, 0.0f);
    EXPECT_EQ(Take(), "A update;A go A;") << "the first state's tree is registered";

    Push("B", 3);
    EXPECT_EQ(Take(), "A pause;B init;");
    EXPECT_TRUE(m_machine->IsCurrentMenu(3));
    m_machine->PopState();
    EXPECT_EQ(Take(), "B exit;A resume;") << "popped, but not deleted before the next update";
    m_machine->Update(0.0f);
    EXPECT_EQ(Take(), "A update;B deleted;");
    // A was pushed with its root option false, so it stays because it is the last state on the
    // stack, not because of what IsRootState says.
    m_machine->PopState();
    EXPECT_EQ(Take(), "") << "the root state never pops";

    Push("C");
    Push("D");
    Take();
    // Works from the top down, and each state is deleted right after its own exit. Unlike after
    // PopState, no Update is needed for the deletion.
    m_machine->ClearStates();
    EXPECT_EQ(Take(), "D exit;D deleted;C exit;C deleted;A exit;A deleted;") << "at once, nothing resumed";
    EXPECT_EQ(m_machine->GetCurrentState(), nullptr);
}

TEST_F(MenuMachineTest, OnlyTheTopStateHearsEventsClicksAndKeys) {
    Push("A");
    m_machine->Update(0.0f);  // only the top tree is laid out: A's now, B's next
    Push("B");
    m_machine->Update(0.0f);
    Take();
    // The three inputs take separate routes: a sent event, key code 10 and a click through the
    // tree. Each leaves a different line, so the expected text shows which route reached which
    // state.
    Send("go", MenuMask::k_state, "x");
    m_input.Dispatch(10, InputManager::Released);
    Click(0.0f, 0.0f);
    EXPECT_EQ(Take(), "B go x;B key;B go B;") << "the paused state is silent, even for its own mask";

    m_machine->PopState();
    Take();
    // No Update is needed between the pop and this click, because A kept the layout from its first
    // one.
    Click(0.0f, 0.0f);
    Send("go", MenuMask::k_wrist, "y");
    m_input.Dispatch(10, InputManager::Released);
    EXPECT_EQ(Take(), "A go A;A go y;A key;")
        << "resumed: its tree, events and keys again; the popped state's tree, receiver and keys are gone at once";
    m_machine->Update(0.0f);
    EXPECT_EQ(Take(), "A update;B deleted;");
}

TEST_F(MenuMachineTest, UnknownActionIsLoggedOnceAndToolButtonsReachTheToolchain) {
    // Knows the two tools it is asked for and writes down which hand took which.
    struct Tools : MenuToolchain {
        const std::vector<std::string>& GetUserToolNames() const override { return names; }
        // The display name is filled in for any name; the result alone says whether the tool is
        // known.
        bool GetToolIcon(const std::string& name, MenuToolIcon& icon) const override {
            icon.displayName = name;
            return name == "Pen" || name == "Eraser";
        }
        std::vector<std::string> RebuildDisabledToolList() override { return {}; }
        const std::string& GetToolName(bool right) const override { return right ? right_ : left_; }
        bool SetTool(bool right, const std::string& name) override {
            // Shows the hand as well as the tool, so a swap of hands fails the test: Pen on the
            // right gives "R:Pen;".
            picked += (right ? "R:" : "L:") + name + ";";
            (right ? right_ : left_) = name;
            return true;
        }
        MenuToolHandler* GetMenuHandler(bool, const std::string&) override { return nullptr; }
        std::vector<std::string> names{"Pen", "Eraser"};
        std::string right_, left_, picked;
    };
    // The test keeps its own share of the toolchain so that it can read the picks afterwards.
    auto tools = std::make_shared<Tools>();
    m_machine->SetToolchain(tools);
    Push("A");
    QvTest::LogRecorder log;
    // Pointer 0 picks for the right hand and pointer 1 for the left. The top state has no handler
    // for this action, so the warning is logged although the toolchain does get the pick.
    Send("toolbuttom_action", MenuMask::k_toolbar, "Pen", 0);
    Send("toolbuttom_action", MenuMask::k_toolbar, "Eraser", 1);
    Send("nosuch", MenuMask::k_state);
    EXPECT_EQ(tools->picked, "R:Pen;L:Eraser;");
    const std::string text = log.Text();
    size_t warnings = 0;
    // Searching on from at + 1 finds the next occurrence. The count would show a warning logged by
    // both the state and the machine as four instead of two.
    for (size_t at = text.find("Unknown event: toolbuttom_action"); at != std::string::npos;
         at = text.find("Unknown event: toolbuttom_action", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2u) << "one warning per event: " << text;
    EXPECT_TRUE(log.Contains("Unknown event: nosuch"));
    EXPECT_TRUE(log.Contains("File:")) << text;
    EXPECT_EQ(Take(), "A init;") << "no handler ran";
}

TEST_F(MenuMachineTest, RegisteringTwiceKeepsOneEntryWithEveryBit) {
    TestState* a = Push("A");
    // Init has registered the state once already, so these are its second and third registrations.
    // A duplicate entry would raise the receiver count and make the one event below run its
    // handler several times.
    a->RegisterMenuEvents();
    a->RegisterMenuEvents();
    EXPECT_EQ(m_events.GetChannel<MenuEvent>().GetReceiverCount(), 2u) << "the state and the machine";
    Take();
    Send("go", 128, "z");
    EXPECT_EQ(Take(), "A go z;");
    EXPECT_EQ(m_machine->GetCurrentState()->GetMenuId(), 1);
    // A state without its own id is menu 0.
    EXPECT_EQ(StartupMenuState(m_machine.get(), 1).GetMenuId(), 0);
}

TEST_F(MenuMachineTest, MenuStateReachesTheRoomAsTheClientStateSays) {
    struct Row {
        const char* what;
        int32_t clientState;
        int32_t userId;
        // The high byte is the user who presents and the low byte the menu id: 0x0400 means that
        // user 4 presents menu 0.
        uint16_t shared;
        // One bit per user id; user 4 has bit 4, which is 0x10.
        uint32_t openMask;
        const char* sent;
    };
    // Push menu 5 (open) over menu 0 (closed), update once, pop it, update again.
    const Row rows[] = {
        {"offline", 0, -1, 0, 0, ""},
        {"recording: own menu id, mask from 0", 3, 4, 0x0900, 0xFF, "menu 0;open 0 n;menu 5;open 0 y;menu 0;open 0 n;"},
        {"connected presenter", 2, 4, 0x0400, 0, "menu 1024;menu 1029;open 0 y;menu 1024;"},
        {"connected, bit already right", 2, 4, 0x0400, 0x10, "menu 1024;menu 1029;menu 1024;open 16 n;"},
        {"connected, not presenting: only the open bit", 2, 4, 0x0300, 0, "open 0 y;"},
        {"paused", 4, 4, 0x0400, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_session.clientState = row.clientState;
        m_session.userId = row.userId;
        m_session.sharedMenuState = row.shared;
        m_session.sharedMenusOpen = row.openMask;
        // The fake does not feed sent values back, so the mask and the shared state stay as the
        // row gives them through all the steps. Clearing here also drops what the previous row's
        // ClearStates may have sent.
        m_session.sent.clear();
        Push("root", 0, false);
        Push("menu", 5, true);
        m_machine->Update(0.0f);
        m_machine->PopState();
        m_machine->Update(0.0f);
        EXPECT_EQ(Join(m_session.sent), row.sent);
        // Empties the stack for the next row; PopState could not remove the last state.
        m_machine->ClearStates();
    }
}

TEST_F(MenuMachineTest, MenuTransformGoesOutOnlyFromThePresenter) {
    Push("menu", 1, true, false, false);
    // Set after the push, while the session was still offline, so that the push itself adds
    // nothing to the sent list.
    m_session.clientState = 2;
    m_session.userId = 1;
    // High byte 2 is not our user id 1, so nothing goes out. With 0x0101 below we are the
    // presenter and the transform is sent.
    m_session.sharedMenuState = 0x0201;
    m_machine->PreDrawGUIStates();
    EXPECT_EQ(Join(m_session.sent), "");
    m_session.sharedMenuState = 0x0101;
    m_machine->PreDrawGUIStates();
    EXPECT_EQ(Join(m_session.sent), "transform 2.000000;");
}

TEST_F(MenuMachineTest, MenuKeyInDemoModeAnswersWithTheModeOffAndRestoresIt) {
    QvTest::ScratchHome home;
    ConfigManager::LoadConfig();
    ConfigManager::SetBoolVariable("demoMode", true);
    Push("A");
    Take();
    m_input.Dispatch(MenuStateMachine::k_leftControl, InputManager::Pressed);
    EXPECT_EQ(Take(), "") << "the key works on release";
    m_input.Dispatch(MenuStateMachine::k_rightControl, InputManager::Released);
    EXPECT_EQ(Take(), "A button demo off;");
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
    // Turned off in memory before loading, so that a true afterwards can come only from the saved
    // file.
    ConfigManager::SetBoolVariable("demoMode", false);
    ASSERT_TRUE(ConfigManager::LoadConfig());
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode")) << "saved with the mode back on";
    // The configuration is shared by the whole process; left on, demo mode would leak into later
    // tests.
    ConfigManager::SetBoolVariable("demoMode", false);
}

TEST_F(MenuMachineTest, StartupMenuButtonOpensTheProjectListUnlessInDemoMode) {
    QvTest::ScratchHome home;
    ConfigManager::SetBoolVariable("demoMode", true);
    m_machine->PushState<StartupMenuState>(1);
    // Called directly, the button sees demo mode on and the startup menu stays. The key release
    // below opens the list because the mode is off while the button is answered.
    m_machine->OnMenuButton();
    EXPECT_TRUE(m_machine->IsAtRootState());
    m_session.clientState = 2;
    m_session.userId = 0;
    // User 5 presents and we are user 0, so opening the main menu sends our open bit but no menu
    // id.
    m_session.sharedMenuState = 0x0500;  // another user presents
    m_input.Dispatch(MenuStateMachine::k_leftControl, InputManager::Released);
    EXPECT_TRUE(m_machine->IsCurrentMenu(MainMenuState::k_menuId)) << "the desktop key in demo mode";
    EXPECT_EQ(Join(m_session.sent), "open 0 y;");
    m_machine->OnMenuButton();
    EXPECT_TRUE(m_machine->IsAtRootState()) << "the main menu's button closes it";
    ConfigManager::SetBoolVariable("demoMode", false);
}

TEST_F(MenuMachineTest, MinMaxFollowsTheDisplayTransition) {
    const std::string text = "<layout><body><element name=\"MinimizeMaximize\" class=\"Label\"/></body></layout>";
    auto menu = KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), "t.xml");
    ASSERT_NE(menu, nullptr);
    m_machine->SetToolMenu(std::move(menu));
    // Fetched from the machine after the tree was handed over. The pointer is into that tree and
    // is not used once the tool menu is set to null.
    auto* label = dynamic_cast<KZ::GUILabel*>(m_machine->GetToolMenu()->FindElement("MinimizeMaximize"));
    ASSERT_NE(label, nullptr);
    struct Row {
        int32_t transition;
        const char* call;
        const char* text;
    };
    const Row rows[] = {{2, "", "old"},
                        {3, "", "old"},
                        {1, "to normal;", "<c#4C97BDFF>Minimize Menu</c>"},
                        {0, "to dedicated;", "<c#4C97BDFF>Maximize Menu</c>"}};
    for (const Row& row : rows) {
        // Reset for each row, so text left by an earlier row cannot pass for a change or hide a
        // missing one.
        label->m_text = "old";
        m_display.m_transition = row.transition;
        Send("minmax", MenuMask::k_toolMenu);
        EXPECT_EQ(Take(), row.call) << row.transition;
        EXPECT_EQ(label->m_text, row.text) << row.transition;
    }
    m_machine->SetToolMenu(nullptr);
    m_display.m_transition = 0;
    QvTest::LogRecorder log;
    Send("minmax", MenuMask::k_toolMenu);
    EXPECT_EQ(Take(), "to dedicated;") << "without the panel only the display moves";
    EXPECT_TRUE(log.Contains("no element MinimizeMaximize")) << "the missing element is logged";
}

TEST_F(MenuMachineTest, UpdateLaysOutVisibleViewsOnlyAndEnablesTheDisplayForATree) {
    TestState* a = Push("A");
    m_machine->Update(0.0f);
    EXPECT_TRUE(m_display.m_enabled);
    const KZ::GUIRect shown = a->GetRoot()->GetRect();
    EXPECT_NEAR(shown.right - shown.left, 2.0f * 2.0f, 1e-5f) << "the root fills view 0's surface (aspect 2)";
    // No tree this time: the next Update switches the display off again, although A underneath has
    // one.
    Push("B", 0, false, false, false);
    m_machine->Update(0.0f);
    EXPECT_FALSE(m_display.m_enabled) << "a state without a tree is pushed all the same";

    m_machine->ClearStates();
    Take();
    // The empty stack: every frame hook returns at once.
    m_machine->Update(0.0f);
    m_machine->PreDrawGUIStates();
    m_machine->DrawGUIStates(nullptr);
    m_machine->NonGUIDraw(nullptr);
    m_machine->OnMenuButton();
    EXPECT_EQ(Take(), "");
    // 0 is also the id of a state without its own, so an empty stack must not be taken for menu 0.
    EXPECT_FALSE(m_machine->IsCurrentMenu(0));
    EXPECT_FALSE(m_machine->IsMenuOpen());
}

TEST_F(MenuMachineTest, MenuKeyAndButtonOnAnEmptyStackTellNoRoomAndWriteNoConfiguration) {
    QvTest::ScratchHome home;
    ConfigManager::SetBoolVariable("demoMode", true);
    for (int32_t client : {2, 3}) {
        m_session.clientState = client;
        m_session.userId = 0;
        // User 0 owns bit 0, so the mask 1 marks our menu as open.
        m_session.sharedMenusOpen = 1;  // our bit says open: a "closed" would be news
        m_input.Dispatch(MenuStateMachine::k_leftControl, InputManager::Released);
        m_machine->OnMenuButton();
        EXPECT_EQ(Join(m_session.sent), "") << "client state " << client;
    }
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
    EXPECT_FALSE(std::filesystem::exists(home.Path() / "config.xml")) << "the configuration is not saved";
    bool anyFile = false;
    // Looks through all subfolders as well, so a file saved under another name or place is also
    // found.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path())) anyFile |= entry.is_regular_file();
    EXPECT_FALSE(anyFile) << "nothing written under the home folder";
    ConfigManager::SetBoolVariable("demoMode", false);
}

TEST_F(MenuMachineTest, DrawHooksFollowTheTopState) {
    // Two root states, to show that the search for one starts at the top. The menu above them is
    // not a root state, so it is passed over.
    Push("bottom-root", 0, false, true, false);
    Push("root", 0, false, true, false);
    Push("menu", 1, true, false, false);
    Take();
    m_machine->NonGUIDraw(nullptr);
    EXPECT_EQ(Take(), "root nongui;") << "the first root state from the top, never the bottom one";
    m_machine->DrawGUIStates(nullptr);
    EXPECT_EQ(Take(), "");
    // With neither a tree nor a handle menu nothing was drawn. The handle menu alone is enough for
    // a draw, and the display is then told that no menu is open, although the state reports itself
    // open.
    m_display.m_handleMenu = true;
    m_machine->DrawGUIStates(nullptr);
    EXPECT_EQ(Take(), "draw handles;");
}

TEST(MenuEventArgument, WholeDecimalNumbersOnly) {
    struct Row {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Row rows[] = {{"0", true, 0},         {"17", true, 17},  {"-3", true, -3},   {"+2", true, 2},
                        {"", false, 7},         {"x", false, 7},   {"3x", false, 7},   {" 3", false, 7},
                        {"2147483648", false, 7}, {"+", false, 7}, {"1.5", false, 7}, {"+-1", false, 7}};
    for (const Row& row : rows) {
        QvTest::LogRecorder log;
        MenuEvent event;
        event.action = "channel";
        event.argument = row.text;
        // 7 appears in none of the valid rows, so finding it afterwards proves that a failed parse
        // left the value untouched.
        int32_t value = 7;
        EXPECT_EQ(ParseMenuArgument(event, value), row.ok) << row.text;
        EXPECT_EQ(value, row.value) << row.text;
        EXPECT_EQ(log.Contains("not a whole number"), !row.ok) << row.text;
    }
}

}  // namespace
