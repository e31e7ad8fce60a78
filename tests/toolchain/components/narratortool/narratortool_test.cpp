// The narrator tool: recording names made plain; the radial sections and the panel's buttons
// for every player state (and one outside the table); a narration recorded, stopped, saved and
// deleted by a held trigger through the tool over a real player, library and client; and the
// events a user can repeat, which change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "datalibraries/narrationlibrary.h"
#include "interactiveobject/interactiveobject.h"
#include "kzframework/kzeventmanager.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzscene/kzrenderproxy.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "panels/confirmationprompt.h"
#include "panels/panelscene.h"
#include "statesync/worldstate.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/narratortool/narratortoollogic.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/components/narratortool/narratortoolregistration.h"
#include "toolchain/components/narratortool/recordingname.h"
#include "toolchain/radialmenucomponent.h"

namespace {

using RM = RadialMenuComponent;

// A path separator, a control character or a double dot becomes an underscore, and a run of them
// becomes just one: the "../../" before "etc" shrinks to a single "_". A lone dot inside a name
// stays, a leading one goes, and letters outside ASCII pass unchanged. Names that are empty or
// blank give way to the second argument.
TEST(NarratorRecordingName, ScriptAndProjectNamesBecomeOnePlainFileName) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Tour", "Tour"},
        {"Cells 2", "Cells 2"},
        {"a/b", "a_b"},
        {"..", "_"},
        {"../../etc/passwd", "_etc_passwd"},
        {"..\\..\\x", "_x"},
        {"one..two", "one_two"},
        {"line\nbreak\ttab\x7f", "line_break_tab_"},
        {"", "stamp"},
        {"   ", "stamp"},
        {"/", "_"},
        {"a/./b", "a_._b"},
        {".hidden", "hidden"},
        {"Zoë", "Zoë"},
    };
    for (const Case& c : cases) {
        const std::string plain = PlainRecordingName(c.in, "stamp");
        EXPECT_EQ(plain, c.out) << c.in;
        // Checked on each result besides the exact text, so that a new row in the table cannot
        // accept a name that would lead into another folder.
        EXPECT_EQ(plain.find_first_of("/\\"), std::string::npos);
        EXPECT_EQ(plain.find(".."), std::string::npos);
    }
    // A name that is too long is replaced by the fallback, not cut short.
    EXPECT_EQ(PlainRecordingName(std::string(300, 'x'), "stamp"), "stamp");
}

// A controller driven by the test: it reports whatever the button list holds and keeps the
// strength of each haptic pulse for later checks.
class Hand : public KZ::VR::IHandController {
public:
    Hand() : IHandController("hand", 1) {
        m_axes.push_back(glm::vec2(0.0f));
        SetRightHand(true);
    }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    // Returns the live list, so a trigger set by the test is seen the next time the tool reads the
    // buttons.
    const std::list<int>& GetButtonStates() override { return buttons; }
    void TriggerHapticPulse(float strength, int) override { pulses.push_back(strength); }
    // The list has no index access, so the entry is reached by stepping from the front; the list
    // must therefore be long enough to hold the trigger's position.
    void SetTrigger(bool down) { *std::next(buttons.begin(), KZ::VR::ButtonTrigger) = down ? 3 : 0; }
    std::list<int> buttons{0, 0, 0, 0, 0};
    std::vector<float> pulses;

private:
    std::list<glm::vec2> m_axes;
};

// Hears the menu events another hand's menu sends.
struct Listener : KZ::EventReceiver<MenuEvent> {
    // Only the action is kept, as the tests compare which events arrived and in what order.
    void EventReceiver_OnEvent(const MenuEvent& event) override { actions.push_back(event.action); }
    std::vector<std::string> actions;
};

// The tool in a session of its own: a player over a real client, world state and narration
// library in a scratch home; presentations, the room and the prompt are local fakes.
class NarratorToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        // Colours are looked up by variable name both by the menus and by the expected values, so
        // the path has to be set before a menu is loaded.
        KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
        ConfigManager::SetFloatVariable("narratorVolume", 1.0f);
        world.Reset();
        library.ReloadLibrary();
        NarrationPlayer::Services p;
        p.client = &client;
        p.worldState = &world;
        // The player asks the library anew through these callbacks, so a narration saved during a
        // test is found without rebuilding the player.
        p.libraryFiles = [this] { return library.GetFiles(); };
        p.libraryPathOf = [this](const std::string& file) { return library.GetPathFromFilename(file); };
        p.createNarrationFile = [this](int build, const std::string& name, const KZ::FileHandle& recording, int seconds,
                                       const std::vector<std::string>& projects, const std::vector<std::string>& files,
                                       const KZ::FileHandle& preview) {
            return library.CreateNarrationFile(build, name, recording, seconds, projects, files, preview);
        };
        player = std::make_unique<NarrationPlayer>(p);
        // The services are filled in before the registration below. A test that replaces one
        // afterwards has to register again in a fresh registry for the tool to see it.
        services.player = [this] { return player.get(); };
        services.library = [this] { return &library; };
        services.presentationState = [this] { return presentationState; };
        // Presentations are only noted by name, and slide steps only by direction, so a test can
        // assert on them without a real presentation.
        services.playPresentation = [this](const std::string& name, int) { presentationsPlayed.push_back(name); };
        services.presentationFiles = [this] { return presentations; };
        services.multiplayerState = [this] { return roomState; };
        services.scriptName = [this] { return script; };
        services.projectName = [this] { return project; };
        services.stepSlide = [this](bool forward) { slides.push_back(forward); };
        services.prompt = [this] { return &prompt; };
        services.events = [this] { return &events; };
        services.userGain = [](int) { return 1.0f; };
        RegisterNarratorTool(registry, services);
    }

    // Builds the tool by hand instead of from a tool list, with the radial menu in place before
    // the logic and the menu handler are created. The flag decides which hand the tool belongs to.
    std::unique_ptr<Toolchain> MakeTool(bool right) {
        ToolDescription description = ToolDescription::Named("NarratorTool");
        description.menu = "NarratorToolMenu.xml";
        auto tool = std::make_unique<Toolchain>(description, right);
        tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, right));
        // A fatal assertion needs a function returning void, so failures here are only recorded
        // and the tool is still returned.
        EXPECT_NE(registry.Create(*tool, "NarratorToolLogic"), nullptr);
        EXPECT_NE(registry.Create(*tool, "NarratorToolMenuHandler"), nullptr);
        return tool;
    }
    // Needs a tool from MakeTool, since the component is dereferenced without a check.
    static NarratorToolLogic& Logic(Toolchain& tool) { return *tool.GetComponent<NarratorToolLogic>(); }
    static NarratorToolMenuHandler& Menu(Toolchain& tool) { return *tool.GetComponent<NarratorToolMenuHandler>(); }
    static MenuEvent Event(const std::string& action, const std::string& argument = "") {
        MenuEvent e;
        e.action = action;
        e.argument = argument;
        return e;
    }
    // Gives the texts of the recordings list from top to bottom, section headers included, such as
    // "Narrations", "Talks", "Presentations". Children without a button label are skipped, and a
    // menu without the list gives no rows.
    static std::vector<std::string> Rows(KZ::GUIElement& root) {
        std::vector<std::string> rows;
        KZ::GUIElement* scroll = root.FindElement("recordings_scrollwindow");
        for (size_t i = 0; scroll && i < scroll->GetChildCount(); ++i)
            if (auto* label = dynamic_cast<KZ::GUILabel*>(scroll->GetChild(i)->FindElement("ButtonLabel")))
                rows.push_back(label->m_text);
        return rows;
    }
    // The variable's colour passes through a render proxy so that the expected value goes through
    // the same set and get as the colour read from the menu.
    static glm::vec4 Colour(const char* variable) {
        KZ::RenderProxy proxy;
        proxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable(variable));
        return proxy.GetColor();
    }
    // Frames until the countdown has started the recording (or gave up).
    void RunCountdown(Toolchain& tool) {
        // Twenty frames of a quarter second bound the wait at five seconds, so a countdown that
        // never starts a recording ends the loop and leaves the verdict to the caller.
        for (int i = 0; i < 20 && player->GetState() != NarrationPlayer::Recording; ++i) Step(tool, 0.25f);
    }
    // Runs one frame in a fixed order: the client, then the player, then the tool. The tool comes
    // last so that its labels and buttons show the state the player reached in this same frame.
    void Step(Toolchain& tool, float dt) {
        client.Update(dt);
        player->Update(dt);
        tool.Update(dt);
    }
    // The library deals in paths relative to the program data folder; checks on the file system
    // need the absolute one.
    std::filesystem::path Disk(const std::filesystem::path& libraryPath) {
        return KZ::FileSystem::GetAbsolutePath(libraryPath, KZ::Location::ProgramData);
    }

    // Declared first and so destroyed last: the scratch home has to be there for the library and
    // the player that write into it.
    QvTest::ScratchHome home;
    StateSync::WorldState world;
    // The client keeps company with the world state it is given by pointer, so the world state
    // must be declared before it.
    MultiplayerClient client{&world};
    NarrationLibrary library;
    std::unique_ptr<NarrationPlayer> player;
    NarratorToolServices services;
    ComponentRegistry registry;
    ConfirmationPrompt prompt{PanelScene{}};
    KZ::EventManager events;
    // The values from here on feed the service callbacks or collect what they were asked to do.
    // Since the callbacks read them at each call, a test can change the room or the script name
    // between frames.
    int presentationState = 0;
    int roomState = MultiplayerClient::Idle;
    std::string script;
    std::string project;
    std::vector<std::filesystem::path> presentations;
    std::vector<std::string> presentationsPlayed;
    std::vector<bool> slides;
};

// Each player state against the radial sections and the panel's buttons; a state outside the
// table logs and leaves Play and Record on the radial menu.
TEST_F(NarratorToolTest, RadialSectionsAndPanelButtonsFollowThePlayerState) {
    int fakeState = 0;
    // Replaces the state the tool sees, so every row can be tried without bringing the real player
    // into it. The variable is captured by reference and is declared before the tool, so it
    // outlives it.
    services.state = [&fakeState] { return fakeState; };
    // The fixture has already registered the tool without this override, so a new registry is
    // needed before the tool is made.
    registry = ComponentRegistry();
    RegisterNarratorTool(registry, services);
    auto tool = MakeTool(true);
    std::unique_ptr<KZ::GUIElement> root = Menu(*tool).LoadMenu();
    ASSERT_NE(root, nullptr);
    RadialMenuComponent& radial = *tool->GetRadialMenu();
    struct Section {
        const char* icon;
        const char* label;
        bool click;
    };
    // One row gives the state, whether a recording is selected, and what the menus must then show.
    // In state 2, for example, up is Pause, down is Stop, right is Fast Forward, and left is blank
    // but still has a click bound.
    struct Case {
        int state;
        bool selected;
        Section up, down, left, right;
        bool fastForward;  // section 3 holds the every-frame fast forward
        // Panel: stop, capture, trim, delete, play or pause, play all, record video enabled.
        bool stop, capture, trim, del, playPause, playAll, video;
        const char* label;
    } cases[] = {
        {0, false, {"", "", false}, {"captureIcon.pvr", "Record", true}, {"previous_icon.pvr", "Previous Slide", true},
         {"next_icon.pvr", "Next Slide", true}, false, false, true, false, false, false, false, false, "IDLE"},
        {0, true, {"playIcon.pvr", "Play", true}, {"captureIcon.pvr", "Record", true},
         {"previous_icon.pvr", "Previous Slide", true}, {"next_icon.pvr", "Next Slide", true}, false, false, true, false,
         true, true, true, true, "IDLE"},
        {1, true, {"", "", false}, {"stopIcon.pvr", "Stop", true}, {"previous_icon.pvr", "Previous Slide", true},
         {"next_icon.pvr", "Next Slide", true}, false, true, false, false, false, false, false, false, "RECORDING"},
        {2, true, {"pauseIcon.pvr", "Pause", true}, {"stopIcon.pvr", "Stop", true}, {"", "", true},
         {"next_icon.pvr", "Fast Forward", true}, true, true, false, false, false, true, false, false, "PLAYING"},
        // Paused after playing: the slide labels again, the fast forward still bound.
        {3, true, {"playIcon.pvr", "Play", true}, {"stopIcon.pvr", "Stop", true},
         {"previous_icon.pvr", "Previous Slide", true}, {"next_icon.pvr", "Next Slide", true}, true, true, false, true,
         false, true, true, true, "PAUSED"},
        {4, true, {"playIcon.pvr", "Play", true}, {"captureIcon.pvr", "Record", true},
         {"previous_icon.pvr", "Previous Slide", true}, {"next_icon.pvr", "Next Slide", true}, true, false, false, false,
         false, false, false, false, "CONFIRM"},
    };
    // An element that is missing or takes no input counts as inactive.
    auto active = [&root](const char* name) {
        auto* input = dynamic_cast<KZ::GUIInputElement*>(root->FindElement(name));
        return input && input->IsActive();
    };
    // All rows run on one tool, so what a row leaves behind carries over. The fast forward bound
    // in state 2 is still expected in states 3 and 4, which means the order of the rows matters.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << (c.selected ? " selected" : ""));
        fakeState = c.state;
        if (c.selected)
            Menu(*tool).EventReceiver_OnEvent(Event("selected_recording", "Tour"));
        else
            Menu(*tool).ClearSelection();
        // A single frame has to carry the new state to the radial sections, the buttons and the
        // label.
        tool->Update(0.01f);
        // The order matches the section numbers: 0 up, 1 down, 2 left, 3 right.
        const Section* sections[] = {&c.up, &c.down, &c.left, &c.right};
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(radial.GetIcon(s), sections[s]->icon) << s;
            EXPECT_EQ(radial.GetLabel(s), sections[s]->label) << s;
            EXPECT_EQ(radial.HasCallback(s, RM::k_click), sections[s]->click) << s;
        }
        EXPECT_EQ(radial.HasCallback(RM::k_right, RM::k_hold), c.fastForward);
        EXPECT_EQ(radial.GetLabel(RM::k_center), "Cancel");
        EXPECT_EQ(active("recording_stop_button"), c.stop);
        EXPECT_EQ(active("recording_capture_button"), c.capture);
        EXPECT_EQ(active("trim_remaining_button"), c.trim);
        EXPECT_EQ(active("delete_current_recording_button"), c.del);
        EXPECT_EQ(active("recording_pause_play_checkbox"), c.playPause);
        EXPECT_EQ(active("play_all_button"), c.playAll);
        EXPECT_EQ(active("record_video_button"), c.video);
        // The colours follow the same flags as the buttons, so a button that is active but still
        // drawn grey fails here.
        EXPECT_EQ(root->FindElement("recording_stop_button")->m_renderProxy.GetColor(),
                  Colour(c.stop ? "RedSolid" : "InactiveLightGray"));
        EXPECT_EQ(root->FindElement("capture_background")->m_renderProxy.GetColor(),
                  Colour(c.capture ? "RedButton" : "TransparentGray"));
        EXPECT_EQ(root->FindElement("play_all_background")->m_renderProxy.GetColor(),
                  Colour(c.playAll ? "AccentDarker" : "TransparentGray"));
        auto* label = dynamic_cast<KZ::GUILabel*>(root->FindElement("state_description"));
        ASSERT_NE(label, nullptr);
        // The label may hold more than the state's name, so only its presence is checked.
        EXPECT_NE(label->m_text.find(c.label), std::string::npos) << label->m_text;
        EXPECT_EQ(prompt.IsShown(), c.state == 4);
        // Hidden again so that a prompt raised by one row is not still showing in the next check.
        prompt.Hide();
    }
    // A presentation selected while idle: no play all, re-record, restore or delete.
    fakeState = 0;
    Menu(*tool).EventReceiver_OnEvent(Event("selected_presentation", "Talk"));
    tool->Update(0.01f);
    EXPECT_TRUE(active("recording_pause_play_checkbox"));
    EXPECT_TRUE(active("record_video_button"));
    EXPECT_FALSE(active("play_all_button"));
    EXPECT_FALSE(active("record_audio_button"));
    EXPECT_FALSE(active("restore_state_button"));
    EXPECT_FALSE(active("delete_current_recording_button"));

    // Outside the table: Play and Record stay, nothing else moves.
    fakeState = 7;
    const std::string left = radial.GetLabel(RM::k_left);
    tool->Update(0.01f);
    EXPECT_EQ(radial.GetLabel(RM::k_up), "Play");
    EXPECT_EQ(radial.GetLabel(RM::k_down), "Record");
    EXPECT_EQ(radial.GetLabel(RM::k_left), left);
}

TEST_F(NarratorToolTest, TheRadialMenuRecordsStopsAndSavesAndTheListShowsIt) {
    // A project name that reaches for other folders still names a file in the library.
    project = "../outside/Cells";
    auto right = MakeTool(true);
    std::unique_ptr<KZ::GUIElement> root = Menu(*right).LoadMenu();
    RadialMenuComponent& radial = *right->GetRadialMenu();
    right->Update(0.01f);
    // Down means Record while idle. The same section turns into Stop once recording, so the
    // identical trigger further on ends it.
    radial.Trigger(RM::k_down, RM::k_click);
    RunCountdown(*right);
    ASSERT_EQ(player->GetState(), NarrationPlayer::Recording);
    // The leading "../" becomes one underscore and the slash before "Cells" another.
    EXPECT_EQ(player->GetCurrentRecordingName(), "_outside_Cells");
    EXPECT_EQ(radial.GetLabel(RM::k_down), "Stop");

    // Record again while recording, from the panel and the radial logic: logged, nothing changes.
    QV_EXPECT_ASSERTION(Menu(*right).EventReceiver_OnEvent(Event("recording_capture")));
    Logic(*right).StartRecording();
    EXPECT_EQ(player->GetState(), NarrationPlayer::Recording);
    // Gives the recording a second of length, and shows that its name survives the repeated
    // requests.
    for (int i = 0; i < 10; ++i) Step(*right, 0.1f);
    EXPECT_EQ(player->GetCurrentRecordingName(), "_outside_Cells");

    radial.Trigger(RM::k_down, RM::k_click);
    // Stopping does not save yet. The player waits in this state until the prompt is answered.
    EXPECT_EQ(player->GetState(), NarrationPlayer::RecordingStopped);
    // The prompt is raised by the tool's update, so a frame has to pass before it can be checked.
    Step(*right, 0.01f);
    ASSERT_TRUE(prompt.IsShown());
    EXPECT_EQ(prompt.GetOptionText(0), "Save");
    EXPECT_EQ(prompt.GetOptionText(1), "Delete");
    // Option 0 is Save. Releasing it writes the file and returns the player to idle at once,
    // without another frame.
    prompt.GetOptionObject(0)->OnRelease();
    EXPECT_EQ(player->GetState(), NarrationPlayer::Idle);
    const std::filesystem::path saved = library.GetPathFromFilename("_outside_Cells.qvn");
    ASSERT_FALSE(saved.empty());
    // The path is relative to the program data folder and has only the one folder in front, so the
    // project name did not lead out of the library.
    EXPECT_EQ(saved, std::filesystem::path("narration/_outside_Cells.qvn"));
    EXPECT_TRUE(std::filesystem::exists(Disk(saved)));
    // The list and the radial labels catch up on the next frame. The new recording is then already
    // selected, which is why up offers Play without a choice by the user.
    Step(*right, 0.01f);
    EXPECT_EQ(Rows(*root), (std::vector<std::string>{"Narrations", "_outside_Cells", "Presentations"}));
    EXPECT_EQ(Menu(*right).GetSelectedName(), "_outside_Cells");
    EXPECT_EQ(radial.GetLabel(RM::k_up), "Play");

    // Stop while idle: the panel reports it and nothing changes; the radial one is silent.
    QV_EXPECT_ASSERTION(Menu(*right).EventReceiver_OnEvent(Event("recording_stop")));
    Logic(*right).Stop();
    EXPECT_EQ(player->GetState(), NarrationPlayer::Idle);
    EXPECT_TRUE(std::filesystem::exists(Disk(saved)));

    // It plays from the radial menu, and stops again.
    radial.Trigger(RM::k_up, RM::k_click);
    EXPECT_EQ(player->GetState(), NarrationPlayer::Playing);
    Step(*right, 0.01f);
    EXPECT_EQ(radial.GetLabel(RM::k_right), "Fast Forward");
    // Holding the right section asks for a threefold time step; a click on that section would step
    // a slide if no narration were playing.
    radial.Trigger(RM::k_right, RM::k_hold);
    EXPECT_FLOAT_EQ(player->GetNextTimeMultiplier(), 3.0f);
    radial.Trigger(RM::k_right, RM::k_click);
    EXPECT_TRUE(slides.empty()) << "no slides step while a narration plays";
    // Stopping playback goes straight to idle, unlike stopping a recording, as there is nothing to
    // save.
    radial.Trigger(RM::k_down, RM::k_click);
    EXPECT_EQ(player->GetState(), NarrationPlayer::Idle);
}

TEST_F(NarratorToolTest, DeleteOnThePromptDropsTheRecordingAndAScriptNamesIt) {
    // The line break in the script name becomes an underscore, giving "Intro_script".
    script = "Intro\nscript";
    auto tool = MakeTool(false);
    tool->m_controller = std::make_shared<Hand>();
    tool->Update(0.01f);
    Logic(*tool).StartRecording();
    RunCountdown(*tool);
    ASSERT_EQ(player->GetState(), NarrationPlayer::Recording);
    EXPECT_EQ(player->GetCurrentRecordingName(), "Intro_script");
    Logic(*tool).Stop();
    Step(*tool, 0.01f);
    ASSERT_TRUE(prompt.IsShown());
    // Option 1 is Delete: the player goes idle and nothing reaches the library.
    prompt.GetOptionObject(1)->OnRelease();
    EXPECT_EQ(player->GetState(), NarrationPlayer::Idle);
    EXPECT_TRUE(library.GetFiles().empty());
    // The pair holds one flag for each hand, the right one first. Both are raised when the prompt
    // is answered, so that each hand's tool can take note in its own time.
    EXPECT_EQ(player->GetHidePrompt(), std::make_pair(true, true));
    // The left hand clears only its own flag.
    Step(*tool, 0.01f);
    EXPECT_EQ(player->GetHidePrompt(), std::make_pair(true, false));
    // In a room no recording starts from the hand.
    roomState = MultiplayerClient::Connected;
    Logic(*tool).StartRecording();
    // Here the loop runs through all its frames, longer than the countdown took above, and the
    // player must still be idle.
    RunCountdown(*tool);
    EXPECT_EQ(player->GetState(), NarrationPlayer::Idle);
}

TEST_F(NarratorToolTest, ADeleteHeldForMoreThanTwoSecondsRemovesTheNarration) {
    // A saved narration from an earlier run.
    auto tool = MakeTool(true);
    auto hand = std::make_shared<Hand>();
    DefaultToolDevices* devices = tool->AddComponent<DefaultToolDevices>();
    // The hand is given both to the devices component and to the tool itself, so that trigger and
    // haptics go through the same fake.
    devices->SetControllers({hand}, nullptr, hand);
    tool->m_controller = hand;
    std::unique_ptr<KZ::GUIElement> root = Menu(*tool).LoadMenu();
    Logic(*tool).StartRecording();
    RunCountdown(*tool);
    Logic(*tool).Stop();
    Step(*tool, 0.01f);
    prompt.GetOptionObject(0)->OnRelease();
    Step(*tool, 0.01f);
    // Neither a script nor a project name is set, so the recording gets a fallback name that has
    // to be read back from the menu.
    const std::string name = Menu(*tool).GetSelectedName();
    ASSERT_FALSE(name.empty());
    const std::filesystem::path file = Disk(library.GetPathFromFilename(name + ".qvn"));
    ASSERT_TRUE(std::filesystem::exists(file));
    Listener otherHand;
    // The tool is on the right hand, so a receiver on the left tool's mask hears only what is
    // passed on to the other hand.
    events.AddReceiver<MenuEvent>(&otherHand, MenuMask::k_leftTool);

    // Arms the delete, holds the trigger for the given time, then lets go and runs one more frame
    // so the release is noticed. Each hold has to arm again, because letting go early disarms it.
    auto hold = [&](float seconds) {
        ToolCommandEvent press{"recording_delete_current", "", 0};
        Menu(*tool).EventReceiver_OnEvent(press);
        hand->SetTrigger(true);
        // Adding a half rounds to the nearest frame, since the float division can land just under
        // a whole number: 1.9 seconds gives 19 frames and 2.1 gives 21.
        const int frames = int(seconds / 0.1f + 0.5f);
        for (int i = 0; i < frames; ++i) Step(*tool, 0.1f);
        hand->SetTrigger(false);
        Step(*tool, 0.1f);
    };
    // At one second the bar stands at half.
    Menu(*tool).EventReceiver_OnEvent(ToolCommandEvent{"recording_delete_current", "", 0});
    hand->SetTrigger(true);
    for (int i = 0; i < 10; ++i) Step(*tool, 0.1f);
    // The time is a sum of ten float steps, so it is compared with a tolerance.
    EXPECT_NEAR(Menu(*tool).GetDeleteHoldTime(), 1.0f, 1e-4f);
    hand->SetTrigger(false);
    Step(*tool, 0.1f);
    EXPECT_FALSE(Menu(*tool).IsDeleteArmed());

    // Nineteen frames stay short of two seconds: the file remains, and neither a pulse nor an
    // event is sent.
    hold(1.9f);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(hand->pulses.empty());
    EXPECT_TRUE(otherHand.actions.empty());
    // Twenty-one frames pass the limit clearly; exactly twenty would depend on how the float steps
    // add up.
    hold(2.1f);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(library.GetPathFromFilename(name + ".qvn").empty());
    // One pulse and one event, although the trigger may still be down for a frame after the
    // delete.
    EXPECT_EQ(hand->pulses, std::vector<float>{1.0f});
    EXPECT_EQ(otherHand.actions, std::vector<std::string>{"recording_deleted"});
    EXPECT_EQ(Menu(*tool).GetSelectedName(), "");
    EXPECT_EQ(Rows(*root), (std::vector<std::string>{"Narrations", "Presentations"}));
    // The listener is a local and dies before the fixture's event manager, so it has to be taken
    // out first.
    events.RemoveReceiver<MenuEvent>(&otherHand);
}

TEST_F(NarratorToolTest, FolderEventsStayInsideTheLibrary) {
    // Nothing has been recorded in this test, so the library's folder is made by hand before
    // folders are created in it.
    std::filesystem::create_directories(Disk("narration"));
    ASSERT_TRUE(library.CreateFolder(Disk("narration/Talks")));
    ASSERT_TRUE(library.CreateFolder(Disk("narration/Talks/Old")));
    auto tool = MakeTool(true);
    std::unique_ptr<KZ::GUIElement> root = Menu(*tool).LoadMenu();
    tool->Update(0.01f);
    // Only the direct children of the current folder are listed, so "Old" inside "Talks" does not
    // appear.
    EXPECT_EQ(Rows(*root), (std::vector<std::string>{"Narrations", "Talks", "Presentations"}));
    EXPECT_FALSE(root->FindElement("BackButton")->IsVisible());
    // With both sections collapsed the two headers remain.
    Menu(*tool).EventReceiver_OnEvent(Event("narration_rootfolder"));
    Menu(*tool).EventReceiver_OnEvent(Event("presentation_folder"));
    tool->Update(0.01f);
    EXPECT_EQ(Rows(*root).size(), 2u);
    EXPECT_FLOAT_EQ(root->Find<KZ::GUIScrollWindow>("recordings_scrollwindow")->GetInternalLength(), 140.0f);
    Menu(*tool).EventReceiver_OnEvent(Event("narration_rootfolder"));
    // These cover a step up, an absolute path, a path that starts inside the library but climbs
    // out of it, and an empty one. Each must leave the current folder as it was.
    for (const char* outside : {"../narration", "/tmp", "narration/../..", ""}) {
        Menu(*tool).EventReceiver_OnEvent(Event("narration_subfolder", outside));
        EXPECT_EQ(Menu(*tool).GetCurrentFolder(), std::filesystem::path("narration")) << outside;
    }
    // A subfolder is named by its path from the library's root, not by its bare name.
    Menu(*tool).EventReceiver_OnEvent(Event("narration_subfolder", "narration/Talks"));
    tool->Update(0.01f);
    EXPECT_EQ(Rows(*root).front(), "Talks");
    EXPECT_TRUE(root->FindElement("BackButton")->IsVisible());
    Menu(*tool).EventReceiver_OnEvent(Event("previous_dir"));
    // The first step back returns to the library's own folder, and the second must not climb above
    // it.
    Menu(*tool).EventReceiver_OnEvent(Event("previous_dir"));
    tool->Update(0.01f);
    EXPECT_EQ(Menu(*tool).GetCurrentFolder(), std::filesystem::path("narration"));
    EXPECT_FALSE(root->FindElement("BackButton")->IsVisible());
}

}  // namespace
