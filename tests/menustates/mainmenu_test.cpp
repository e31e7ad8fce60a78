// The project list as a menu state: cards from the library, folders, sorting, the view
// switch, the alphabet bar, choosing one or two projects, relocating a missing project file,
// and the open project's idle state with its keys. Headless: trees load from the shipped
// layouts without GPU resources; the opener, the room and the dialog are recording fakes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "menustates/idlemenustate.h"
#include "menustates/projectmenuservices.h"
#include "menutestsupport.h"
#include "support/testsupport.h"

namespace mainmenutest {

using MenuTest::FakeDisplay;
using MenuTest::FakeSession;
using MenuTest::Join;
using MenuTest::Journal;

// Runs the list on a real library and a real menu machine, while opening, sharing, the file dialog
// and the frame steps are recorded in m_calls. Tests steer the answers of the services through the
// fields at the end of the class.
class MainMenuTest : public ::testing::Test {
protected:
    MainMenuTest() {
        MenuTest::UseShippedMenus();
        // Configuration values outlive a test, so the ones the list reads are set to a known
        // start; a test that switches to the grid would otherwise change the next one.
        ConfigManager::SetBoolVariable("useProjectGridView", false);
        ConfigManager::SetStringVariable("exhibitModeKeywords", "");
        ConfigManager::SetBoolVariable("demoMode", false);
        m_library.ReloadLibrary();
        m_input.RegisterWith(m_events);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
        m_machine->Services().Hand(Services());
    }
    ~MainMenuTest() override {
        // The machine has to go while the whole fixture is alive: its services read fields such as
        // m_missing that are declared after it and would be destroyed before it.
        m_machine.reset();
        KZ::GUIGraphics::SetEnabled(true);
    }
    // The lambdas read the fixture's fields when they are called, not when they are handed over,
    // so a test can change the client state, the chosen file or the view width halfway through.
    ProjectMenuServices Services() {
        ProjectMenuServices s;
        s.library = &m_library;
        s.clientState = [this] { return m_clientState; };
        s.exhibitMode = [this] { return m_exhibit; };
        s.shareOpening = [this](const std::string& a, const std::string& b) { m_calls.push_back("share " + a + "," + b); };
        s.openProjects = [this](const VolumeLibrary::LibraryEntry& main, const VolumeLibrary::LibraryEntry* attached) {
            // One project writes "open P"; with a second one attached it is "open P+Q".
            m_calls.push_back("open " + main.name + (attached ? "+" + attached->name : std::string()));
            return true;
        };
        s.chooseProjectFile = [this] {
            m_calls.push_back("dialog");
            return m_chosen;
        };
        // The length test keeps size() - 4 from wrapping below zero on short paths, and turns away
        // a bare ".qvg".
        s.isProjectFile = [](const std::string& path) { return path.size() > 4 && path.substr(path.size() - 4) == ".qvg"; };
        // Files count as present unless a test lists them in m_missing, so the entries need no
        // real files on disk.
        s.fileExists = [this](const std::string& path) { return m_missing.count(path) == 0; };
        s.hiddenPath = "/samples/MouseLight.qvg";
        s.viewPoints = [this](float& w, float& h) {
            w = m_viewWidth;
            // The height is fixed at 500 points, which the scroll expectations rely on.
            h = 500.0f;
        };
        s.stepFrame = [this](int32_t step) { m_calls.push_back("frame " + std::to_string(step)); };
        s.getRotation = [this](glm::mat4& r) {
            r = m_rotation;
            return true;
        };
        s.setRotation = [this](const glm::mat4& r) {
            m_rotation = r;
            // The count tells a rotation written back unchanged from one that was not written at
            // all.
            ++m_rotationWrites;
        };
        s.closeProjects = [this] { m_calls.push_back("close"); };
        s.resetCameraForOpening = [this] { m_calls.push_back("camera"); };
        return s;
    }
    void Put(const std::string& name, const std::string& folder = "") {
        VolumeLibrary::LibraryEntry e;
        e.name = name;
        // The path is made from the name alone; the folder goes into displayPath and decides where
        // the card is listed.
        e.path = "/data/" + name + ".qvg";
        e.displayPath = folder;
        m_library.PutEntry(e, "", false);
    }
    MainMenuState* OpenList() {
        m_machine->PushState<StartupMenuState>(1);
        m_machine->OnMenuButton();
        auto* menu = dynamic_cast<MainMenuState*>(m_machine->GetCurrentState());
        // The update lets the list finish its work before a test looks at the cards. The result is
        // null if the menu button opened something else, and it must be fetched again after
        // ClearStates.
        m_machine->Update(0.0f);
        return menu;
    }
    void Send(const std::string& action, const std::string& argument = "") {
        MenuEvent event;
        event.action = action;
        event.argument = argument;
        m_events.SendEvent(event, MenuMask::k_state);
        // Updates at once, so a rebuild asked for by the action is done before the next check. The
        // slot test sends its events without this.
        m_machine->Update(0.0f);
    }
    static std::string CardNames(const MainMenuState& menu) {
        std::string text;
        for (const KZ::GUIElement* card : menu.GetCards()) text += (text.empty() ? "" : " ") + card->GetName();
        return text;
    }
    std::string Take() {
        std::string text = Join(m_calls);
        // Emptied on reading, so the next check sees just the calls made since this one.
        m_calls.clear();
        return text;
    }
    // "1", "2" or "-" for a card's visible slot number.
    static std::string Number(MainMenuState& menu, const std::string& name) {
        for (KZ::GUIElement* card : menu.GetCards())
            if (card->GetName() == name) {
                auto* number = card->Find<KZ::GUILabel>("Number");
                return number && number->m_visible ? number->m_text : "-";
            }
        // A name with no card gives "?", which keeps a wrong name apart from a card without a
        // number.
        return "?";
    }

    QvTest::ScratchHome m_home;
    VolumeLibrary m_library;
    Journal m_journal;
    Journal m_calls;
    KZ::EventManager m_events;
    InputManager m_input;
    FakeDisplay m_display{m_journal};
    FakeSession m_session;
    std::unique_ptr<MenuStateMachine> m_machine;
    // As the opening test shows, 0 opens here, 2 leaves the opening to the room, and 3 does both.
    int32_t m_clientState = 0;
    bool m_exhibit = false;
    float m_viewWidth = 1000.0f;
    std::string m_chosen;
    std::set<std::string> m_missing;
    glm::mat4 m_rotation{1.0f};
    int m_rotationWrites = 0;
};

TEST_F(MainMenuTest, TheListShowsTheLibraryFolderByFolderSortedEitherWay) {
    // Upper and lower case are mixed on purpose: by character code "B" would come before "a", but
    // the list puts "a" first.
    m_library.AddFolder("B", false, false);
    m_library.AddFolder("a", false, false);
    m_library.AddFolder("a\\inner", false, false);
    for (const char* name : {"zeta", "Alpha", "10x", "gone", "MouseLight"}) Put(name);
    Put("deep", "a");
    m_missing.insert("/data/gone.qvg");
    // The sample is left out because of its path, not its name, so the entry that Put made under
    // /data is stored again with the hidden path.
    VolumeLibrary::LibraryEntry sample = m_library.GetEntry("MouseLight");
    sample.path = "/samples/MouseLight.qvg";
    m_library.PutEntry(sample, "", false);

    MainMenuState* menu = OpenList();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CardNames(*menu), "a B 10x Alpha zeta") << "a missing file and the sample are not listed";
    KZ::GUIElement* back = menu->GetRoot()->FindElement("BackButton");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->m_visible);

    // The action flips the direction each time. Folders and projects are reversed within their own
    // groups, and the folders stay in front.
    Send("sort_name");
    EXPECT_EQ(CardNames(*menu), "B a zeta Alpha 10x");
    Send("sort_name");
    EXPECT_EQ(CardNames(*menu), "a B 10x Alpha zeta");

    Send("folder_action", "a");
    EXPECT_EQ(CardNames(*menu), "inner deep");
    EXPECT_TRUE(back->m_visible);
    EXPECT_EQ(menu->GetRoot()->Find<KZ::GUILabel>("CurrentDirLabel")->m_text, "a");
    // The argument is the folder's own name, joined to the current folder: "inner" inside "a"
    // leads to "a\inner".
    Send("folder_action", "inner");
    EXPECT_EQ(menu->GetCurrentFolder(), "a\\inner");
    EXPECT_EQ(CardNames(*menu), "");
    Send("previous_dir");
    Send("previous_dir");
    EXPECT_EQ(menu->GetCurrentFolder(), "");
    Send("previous_dir");
    EXPECT_EQ(CardNames(*menu), "a B 10x Alpha zeta") << "the top level goes nowhere";

    // A folder card sends the folder action with its name; a project card its own.
    auto* folderButton = dynamic_cast<KZ::GUIInputElement*>(menu->GetCards()[0]);
    // Index 2 is the first project, behind the folders "a" and "B".
    auto* projectButton = dynamic_cast<KZ::GUIInputElement*>(menu->GetCards()[2]);
    ASSERT_TRUE(folderButton && projectButton);
    EXPECT_EQ(folderButton->GetAction() + " " + folderButton->GetArgument(), "folder_action a");
    EXPECT_EQ(projectButton->GetAction() + " " + projectButton->GetArgument(), "dense_voxel_action 10x");
}

TEST_F(MainMenuTest, RebuildsKeepTwentyEightLettersAndTheViewSwitchIsSaved) {
    for (const char* name : {"Alpha", "Mouse", "Zebra"}) Put(name);
    MainMenuState* menu = OpenList();
    KZ::GUIElement* content = menu->GetRoot()->FindElement("Content");
    ASSERT_NE(content, nullptr);
    // Each sort rebuilds the cards. Letters left over from an earlier build would raise the child
    // count above 28.
    for (int i = 0; i < 4; ++i) Send("sort_name");
    EXPECT_EQ(content->GetChildCount(), 28u);
    // Rows are 85 points apart in the list, and "Mouse" is the second of three.
    EXPECT_EQ(menu->GetLetterOffsets().at("M"), 85.0f);

    // The grid: the view's width sets the columns; a change of width rebuilds, in the grid only.
    Send("icon_view");
    EXPECT_TRUE(ConfigManager::GetBoolVariable("useProjectGridView"));
    EXPECT_EQ(menu->GetLayout().columns, 4);
    m_viewWidth = 150.0f;
    // The width is read during the update; no event announces the change.
    m_machine->Update(0.0f);
    EXPECT_EQ(menu->GetLayout().columns, 1);
    // Zebra is the third card, 2 x 200 points below the first, which leaves 50 points above the
    // first card.
    EXPECT_EQ(menu->GetLetterOffsets().at("Z"), 450.0f) << "one card a row, 200 points apart";
    Send("icon_view");
    m_viewWidth = 1000.0f;
    m_machine->Update(0.0f);
    EXPECT_FALSE(menu->GetLayout().grid);
    EXPECT_EQ(content->GetChildCount(), 28u);
}

TEST_F(MainMenuTest, LettersScrollTheListAndTheScrollLightsItsLetter) {
    for (const char* name : {"Alpha", "Apex", "Zebra"}) Put(name);
    MainMenuState* menu = OpenList();
    KZ::GUIScrollWindow* list = menu->GetScrollList();
    ASSERT_NE(list, nullptr);
    // The view is 500 points high: a scroll position counts 2 per view height.
    Send("letter", "M");
    EXPECT_FLOAT_EQ(list->GetScrollPosition(), 170.0f * 2.0f / 500.0f);
    EXPECT_EQ(menu->GetHighlightedKey(), "Z");
    auto* z = menu->GetRoot()->FindElement("Z")->Find<KZ::GUILabel>("ButtonLabel");
    auto* a = menu->GetRoot()->FindElement("A")->Find<KZ::GUILabel>("ButtonLabel");
    // The colour is part of the label's text, so these comparisons check both the letter and
    // whether it is lit.
    EXPECT_EQ(z->m_text, "<c#ffffffff>Z</c>");
    Send("letter", "#");
    EXPECT_EQ(list->GetScrollPosition(), 0.0f) << "no digits: the top";
    EXPECT_EQ(menu->GetHighlightedKey(), "A");
    EXPECT_EQ(z->m_text, "<c#444444ff>Z</c>");
    EXPECT_EQ(a->m_text, "<c#ffffffff>A</c>");
}

TEST_F(MainMenuTest, TwoProjectSlotsFillInTurnAndSwap) {
    for (const char* name : {"P", "Q", "R"}) Put(name);
    MainMenuState* menu = OpenList();
    Send("select_multiple");
    EXPECT_TRUE(menu->GetRoot()->FindElement("ConfirmButton")->m_visible);
    // Without a choice of slot the two are filled in turn. "first_project" and "second_project"
    // change no slot, they set which one is filled next. A project is never in both: choosing for
    // one slot what the other holds swaps the two. The numbers are read in the order P, Q, R, so
    // "2-1" means P is second, Q is free and R is first.
    const struct {
        const char* action;
        const char* argument;
        const char* first;
        const char* second;
        const char* numbers;  // P Q R
    } steps[] = {
        {"dense_voxel_action", "P", "P", "", "1--"},
        {"dense_voxel_action", "Q", "P", "Q", "12-"},
        {"dense_voxel_action", "R", "R", "Q", "-21"},  // the first slot is next: P leaves it
        {"dense_voxel_action", "P", "R", "P", "2-1"},  // then the second: Q leaves
        {"second_project", "", "R", "P", "2-1"},
        {"dense_voxel_action", "R", "P", "R", "1-2"},  // the first slot's project for the second: swap
        {"first_project", "", "P", "R", "1-2"},
        {"dense_voxel_action", "R", "R", "P", "2-1"},  // and back
        {"dense_voxel_action", "unknown", "R", "P", "2-1"},
    };
    for (const auto& step : steps) {
        // Events go through the dispatch without a rebuild in between, as a click does.
        MenuEvent event;
        // With no update after the event, the numbers on the cards have to change in the handler
        // itself.
        event.action = step.action;
        event.argument = step.argument;
        m_events.SendEvent(event, MenuMask::k_state);
        const std::string where = std::string(step.action) + " " + step.argument;
        EXPECT_EQ(menu->GetSelection().First(), step.first) << where;
        EXPECT_EQ(menu->GetSelection().Second(), step.second) << where;
        EXPECT_EQ(Number(*menu, "P") + Number(*menu, "Q") + Number(*menu, "R"), step.numbers) << where;
    }
    // A rebuild draws the same numbers; switching the mode off and on keeps the slots.
    m_machine->Update(0.0f);
    EXPECT_EQ(Number(*menu, "P") + Number(*menu, "Q") + Number(*menu, "R"), "2-1");
    // Turning the mode off hides the numbers but forgets nothing, as the third press shows.
    Send("select_multiple");
    EXPECT_FALSE(menu->GetRoot()->FindElement("ConfirmButton")->m_visible);
    EXPECT_EQ(Number(*menu, "R"), "-");
    Send("select_multiple");
    EXPECT_EQ(menu->GetSelection().First(), "R");
    EXPECT_EQ(Number(*menu, "R"), "1");
    EXPECT_EQ(Take(), "") << "choosing opens nothing";
    Send("confirm_selection");
    // The first slot is the main project and the second is attached to it.
    EXPECT_EQ(Take(), "open R+P;");
}

TEST_F(MainMenuTest, OpeningFollowsTheRoomAndNeedsBothSlots) {
    for (const char* name : {"P", "Q"}) Put(name);
    const struct {
        int32_t client;
        const char* single;
        const char* pair;
    } cases[] = {
        {0, "open P", "open P+Q"},
        {2, "share P,", "share P,Q"},                    // connected: the room opens them
        {3, "share P,;open P", "share P,Q;open P+Q"},     // recording: sent and opened here
    };
    for (const auto& c : cases) {
        // Each round starts from a fresh list, so slots filled for the previous client state
        // cannot affect this one.
        m_machine->ClearStates();
        m_clientState = c.client;
        MainMenuState* menu = OpenList();
        // An unknown name must be stopped before the sharing step too, or the room would be asked
        // to open it.
        Send("dense_voxel_action", "nothere");
        EXPECT_EQ(Take(), "") << "a name the library lacks";
        Send("dense_voxel_action", "P");
        EXPECT_EQ(Take(), std::string(c.single) + ";") << c.client;
        // Cleared again so that the pair is tried from empty slots, not from the state the single
        // opening left.
        m_machine->ClearStates();
        menu = OpenList();
        Send("select_multiple");
        Send("dense_voxel_action", "P");
        // Just one slot is filled here. The refused confirmation keeps both the mode and the slot,
        // so adding Q is enough to go on.
        Send("confirm_selection");
        EXPECT_EQ(Take(), "") << "a free slot opens nothing";
        Send("dense_voxel_action", "Q");
        Send("confirm_selection");
        EXPECT_EQ(Take(), std::string(c.pair) + ";") << c.client;
        (void)menu;
    }
}

TEST_F(MainMenuTest, ARelocatedProjectFileIsCheckedBeforeTheLibraryIsSaved) {
    Put("P");
    // Puts an index file on disk, so that its bytes can be compared after the refused choices.
    ASSERT_TRUE(m_library.SaveLibrary());
    MainMenuState* menu = OpenList();
    ASSERT_NE(menu, nullptr);
    const std::string saved = QvTest::ReadFileBytes(VolumeLibrary::GetIndexPath());

    m_chosen = "";  // cancelled
    Send("bad_dense_voxel_path", "P");
    m_chosen = "/elsewhere/notes.txt";  // no project file
    QvTest::LogRecorder log;
    Send("bad_dense_voxel_path", "P");
    EXPECT_TRUE(log.Contains("\"/elsewhere/notes.txt\" is not a project file"));
    Send("bad_dense_voxel_path", "absent");
    // Three requests, two dialogs: the name is looked up before the dialog opens.
    EXPECT_EQ(Take(), "dialog;dialog;") << "an unknown name shows no dialog";
    EXPECT_EQ(QvTest::ReadFileBytes(VolumeLibrary::GetIndexPath()), saved) << "nothing was saved";
    // The entry in memory is checked as well as the file, since a refused path must not stay
    // behind for a later save.
    EXPECT_EQ(m_library.GetEntry("P").path, "/data/P.qvg");

    m_chosen = "/elsewhere/P.qvg";
    Send("bad_dense_voxel_path", "P");
    // A second library reads the index from disk, which shows that the new path was saved and not
    // just set in memory.
    VolumeLibrary reread;
    ASSERT_TRUE(reread.ReloadLibrary());
    EXPECT_EQ(reread.GetEntry("P").path, "/elsewhere/P.qvg") << "saved";
}

TEST_F(MainMenuTest, TheIdleStateStepsFramesAndTurnsOnlyWhileOnTop) {
    Put("P");
    OpenList();
    Send("dense_voxel_action", "P");
    // The recording opener pushes no state, so the test does it.
    ASSERT_TRUE(m_machine->PushIdleState()) << "what the opener does";
    auto* idle = dynamic_cast<IdleMenuState*>(m_machine->GetCurrentState());
    ASSERT_NE(idle, nullptr);
    ASSERT_TRUE(idle->IsBound());
    // Searched for, not compared, because the journal still holds the opening of P.
    EXPECT_NE(Take().find("camera;"), std::string::npos) << "the camera goes where a new project is seen from";
    auto key = [this](int32_t code, int32_t kind) { m_input.Dispatch(code, kind); };
    key(IdleMenuState::k_comma, InputManager::Pressed);
    EXPECT_EQ(Take(), "") << "frames step on release";
    key(IdleMenuState::k_comma, InputManager::Released);
    key(IdleMenuState::k_period, InputManager::Released);
    EXPECT_EQ(Take(), "frame -1;frame 1;");

    // Nothing held: the rotation is not written back.
    m_machine->Update(0.5f);
    EXPECT_EQ(m_rotationWrites, 0);
    // Both keys of an axis cancel but write back; releasing one turns at a radian a second.
    key(IdleMenuState::k_keypad4, InputManager::Pressed);
    key(IdleMenuState::k_keypad6, InputManager::Pressed);
    m_machine->Update(0.5f);
    // Holding two opposite keys still counts as turning, so there is one write, with an angle of
    // zero.
    EXPECT_EQ(m_rotationWrites, 1);
    // glm stores columns, so m_rotation[1] is where the Y axis ends up; (0, 1, 0, 0) means not
    // turned.
    EXPECT_NEAR(glm::length(m_rotation[1] - glm::vec4(0, 1, 0, 0)), 0.0f, 1e-6);
    key(IdleMenuState::k_keypad4, InputManager::Released);
    m_machine->Update(0.5f);
    // Half a second with keypad 6 alone turns by 0.5 radians, which moves the Y axis to (0, cos
    // 0.5, sin 0.5).
    EXPECT_NEAR(m_rotation[1][1], std::cos(0.5f), 1e-5);
    EXPECT_NEAR(m_rotation[1][2], std::sin(0.5f), 1e-5) << "positive about X";
    key(IdleMenuState::k_keypad6, InputManager::Released);
    EXPECT_EQ(idle->GetRotateFlags(0), 0);
    const struct {
        int32_t code;
        int axis;
        int32_t bit;
    } keys[] = {{IdleMenuState::k_keypad2, 1, 1}, {IdleMenuState::k_keypad8, 1, 2}, {IdleMenuState::k_keypad1, 2, 1},
                {IdleMenuState::k_keypad7, 2, 2}};
    // Each axis has its own flags, with bit 1 for one direction and bit 2 for the other; a release
    // clears the bit its press set.
    for (const auto& k : keys) {
        key(k.code, InputManager::Pressed);
        EXPECT_EQ(idle->GetRotateFlags(k.axis), k.bit) << k.code;
        key(k.code, InputManager::Released);
        EXPECT_EQ(idle->GetRotateFlags(k.axis), 0) << k.code;
    }

    // A menu above the idle state silences its keys until it goes.
    m_machine->PushState<HelpMenuState>(1);
    key(IdleMenuState::k_period, InputManager::Released);
    // The press is dropped, not kept for later, so no turn starts when the menu above goes away.
    key(IdleMenuState::k_keypad4, InputManager::Pressed);
    EXPECT_EQ(Take(), "");
    EXPECT_EQ(idle->GetRotateFlags(0), 0);
    m_machine->PopState();
    key(IdleMenuState::k_period, InputManager::Released);
    EXPECT_EQ(Take(), "frame 1;");

    // Leaving the project closes it, and the list is back.
    m_machine->PopState();
    m_machine->Update(0.0f);
    EXPECT_EQ(Take(), "close;");
    EXPECT_TRUE(m_machine->IsCurrentMenu(MainMenuState::k_menuId));
}

TEST_F(MainMenuTest, AnIdleStateOffTheListBindsNothing) {
    m_machine->PushState<StartupMenuState>(1);
    // The call reports failure, yet the idle state is on top afterwards, just not bound. Callers
    // have to go by the result, not by the state they find.
    EXPECT_FALSE(m_machine->PushIdleState());
    auto* idle = dynamic_cast<IdleMenuState*>(m_machine->GetCurrentState());
    ASSERT_NE(idle, nullptr);
    EXPECT_FALSE(idle->IsBound());
    m_input.Dispatch(IdleMenuState::k_period, InputManager::Released);
    // The empty journal also shows that the camera was not moved.
    EXPECT_EQ(Take(), "");
}

TEST_F(MainMenuTest, InExhibitModeTheMenuButtonReturnsToTheList) {
    Put("P");
    OpenList();
    Send("dense_voxel_action", "P");
    ASSERT_TRUE(m_machine->PushIdleState());
    // Drops the calls made while opening, so that the later check sees the close alone.
    Take();
    m_exhibit = true;
    m_machine->OnMenuButton();
    EXPECT_TRUE(m_machine->IsCurrentMenu(MainMenuState::k_menuId));
    m_machine->Update(0.0f);
    EXPECT_EQ(Take(), "close;") << "the project closes one update later";
    // In demo mode the button does nothing; the desktop key still opens the list.
    m_machine->ClearStates();
    Take();
    ConfigManager::SetBoolVariable("demoMode", true);
    m_machine->PushState<StartupMenuState>(1);
    m_machine->OnMenuButton();
    // The startup state alone does not count as an open menu. Exhibit mode is still on here, so
    // demo mode wins over it for the button.
    EXPECT_FALSE(m_machine->IsMenuOpen());
    m_machine->OnMenuKey();
    EXPECT_TRUE(m_machine->IsCurrentMenu(MainMenuState::k_menuId));
    // Put back because the value would outlive this test and reach others that do not set it
    // themselves.
    ConfigManager::SetBoolVariable("demoMode", false);
}

// A misspelt action in the list's layouts is logged when they load (and fails here); the filter
// check box, placed with no handler, is not.
TEST_F(MainMenuTest, ItsShippedLayoutsNameOnlyActionsItHandles) {
    // Has to exist before the list opens, because the layouts load during OpenList.
    QvTest::LogRecorder log;
    ASSERT_NE(OpenList(), nullptr);
    EXPECT_FALSE(log.Contains("names the action")) << log.Text();
}

}  // namespace mainmenutest
