// The configuration menu, headless: the shipped layouts, a real room without a window, a
// recording session and fake audio devices. What is checked is what the user sees (tab
// captions, labels, boxes, device rows), what reaches the room, the session and the devices,
// and what lands in "config.xml" in a scratch home.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiscrollwindow.h"
#include "rendering/kzgui/kzguislider.h"
#include "menustates/configmenustate.h"
#include "menustates/configmenuservices.h"
#include "menutestsupport.h"
#include "roommanager/roommanager.h"
#include "support/testsupport.h"

namespace configmenutest {

using MenuTest::FakeDisplay;
using MenuTest::FakeSession;
using MenuTest::Join;
using MenuTest::Journal;

std::string Text(KZ::GUIElement* element) {
    auto* label = dynamic_cast<KZ::GUILabel*>(element);
    return label ? label->m_text : "<none>";
}

// Three-valued so that a missing box cannot pass for a cleared one: 1 ticked, 0 cleared, -1 when
// the element is absent or no check box.
int Checked(KZ::GUIElement* element) {
    auto* box = dynamic_cast<KZ::GUICheckBox*>(element);
    return box ? (box->IsChecked() ? 1 : 0) : -1;
}

// The fake devices; the list functions run on the lister's thread.
struct FakeDevices {
    // Guards inputs, outputs and listings, which the lister's thread and the test both touch. Take
    // it before changing any of these while a menu is open.
    std::mutex mutex;
    // The names cover the shapes a caption is cut from: one pair of brackets, two pairs, and in
    // the outputs below a bracket that is never closed.
    std::vector<std::string> inputs{"Microphone (USB Audio Device)", "Mic (A) (B)"};
    std::vector<std::string> outputs{"Speakers (Realtek Audio", "Headset (Blue)"};
    std::string currentInput = "Mic (A) (B)";
    std::string currentOutput = "Headset (Blue)";
    // The one name that setInput and setOutput turn down. The attempt is logged first, so a
    // refused switch still shows in Calls().
    std::string refused;
    int32_t amplitude = 0;
    // Counts calls of listInputs only; listOutputs leaves it alone. PollDevices() waits on it.
    int listings = 0;
};

// Each test gets a fresh menu machine with a start-up state as its root. Tests drive it with
// Open() and Send(), then compare the labels, the saved file and the calls logged by the fake
// services. Those services capture this and read the members when called, so a test can change
// m_clientState, m_shared or m_capturing while the menu is open.
class ConfigMenuTest : public ::testing::Test {
protected:
    ConfigMenuTest() {
        MenuTest::UseShippedMenus();
        ConfigManager::ResetConfig();
        m_input.RegisterWith(m_events);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
        // The services have to be in place before the first ConfigMenuState is pushed, as Open()
        // passes none itself.
        m_machine->Services().Hand(Services());
        m_machine->PushState<StartupMenuState>(1);
    }
    ~ConfigMenuTest() override {
        // Done by hand because members die in reverse order of declaration: m_calls, m_shared and
        // the other members below m_machine would be gone before it, and the service callbacks
        // reach into them through this.
        m_machine.reset();
        // Set through a static call, so the flag outlives the fixture. It is left on for whatever
        // test runs next in the process.
        KZ::GUIGraphics::SetEnabled(true);
    }

    // The update callbacks only log. std::to_string fixes the text the tests compare: a bool gives
    // 1 or 0, and a float has six decimals, so 0.25f reads "0.250000".
    ConfigMenuServices Services() {
        ConfigMenuServices s;
        s.clientState = [this] { return m_clientState; };
        s.narrationPlaying = [] { return false; };
        // Hands out a copy of m_shared and always succeeds. Whether the menu is connected is told
        // by clientState alone, so a test has to set m_clientState as well as the shared values.
        s.sharedValues = [this](ConfigSharedValues& values) {
            values = m_shared;
            return true;
        };
        s.updateCutMeshes = [this](bool on) { Log("cutMeshes " + std::to_string(on)); };
        s.updateMeshCutDistance = [this](float d) { Log("cutDistance " + std::to_string(d)); };
        s.updateSkyboxID = [this](int32_t v) { Log("skybox " + std::to_string(v)); };
        s.updateIsRoomOn = [this](bool on) { Log("roomOn " + std::to_string(on)); };
        s.updateAutoBrightness = [this](bool on) { Log("auto " + std::to_string(on)); };
        s.updateRoomBrightness = [this](float b) { Log("brightness " + std::to_string(b)); };
        // to_string promotes the uint8_t to int, so table 3 is logged as the digit and not as a
        // character.
        s.updateConferenceTableID = [this](uint8_t t) { Log("table " + std::to_string(t)); };
        s.updateChairCount = [this](uint8_t c) { Log("chairs " + std::to_string(c)); };
        // The real room, not a logger: tests read the outcome back from m_room.
        s.room = &m_room;
        s.showWarning = [this](const std::string& text, int ms) { Log("warning " + text + " " + std::to_string(ms)); };
        s.isKeyFrameCapturing = [this] { return m_capturing; };
        s.startExhibitMode = [this] { Log("exhibit"); };
        s.clearBlockCaches = [this] { Log("clear caches"); };
        s.setFoveated = [this](bool on) { Log("foveated " + std::to_string(on)); };
        s.differenceShader = [this] { return m_difference; };
        s.setDifferenceShader = [this](bool on) { Log("difference " + std::to_string(on)); };
        // Without a project this gives an empty function, which the menu must test before calling,
        // since calling an empty std::function throws. The return type is spelt out because
        // nullptr and the lambda have different types.
        s.channelColorSetter = [this]() -> std::function<void(bool)> {
            if (!m_hasProject) return nullptr;
            return [this](bool blind) { Log("colors " + std::to_string(blind)); };
        };
        ConfigAudioServices& a = s.audio;
        // The count goes up under the same lock that covers the copy, so a counted listing has the
        // inputs as they stood at that moment. The returned copy is made before the lock is
        // released.
        a.listInputs = [this] {
            std::lock_guard<std::mutex> lock(m_devices.mutex);
            ++m_devices.listings;
            return m_devices.inputs;
        };
        a.listOutputs = [this] {
            std::lock_guard<std::mutex> lock(m_devices.mutex);
            return m_devices.outputs;
        };
        a.currentInput = [this] { return m_devices.currentInput; };
        a.currentOutput = [this] { return m_devices.currentOutput; };
        // The current device changes only on success. After a refusal currentInput still names the
        // old one, as a failed switch would leave it.
        a.setInput = [this](const std::string& name) {
            Log("open input " + name);
            if (name == m_devices.refused) return false;
            m_devices.currentInput = name;
            return true;
        };
        a.setOutput = [this](const std::string& name) {
            Log("open output " + name);
            if (name == m_devices.refused) return false;
            m_devices.currentOutput = name;
            return true;
        };
        a.captureAmplitude = [this] { return m_devices.amplitude; };
        a.queueTone = [this] { Log("tone"); };
        a.setSpatialAudio = [this](bool on) { Log("spatial " + std::to_string(on)); };
        return s;
    }

    // m_calls has no lock, so the list functions, which run on the lister's thread, must not log.
    void Log(const std::string& line) { m_calls.push_back(line); }
    // Empties the record as it reads it, so each check covers just the calls since the previous
    // one. Every entry ends in a semicolon, and no calls give an empty text.
    std::string Calls() {
        std::string text = Join(m_calls);
        m_calls.clear();
        return text;
    }
    // The pointer is borrowed from the machine. Once the menu has been popped, m_menu and Find()
    // must not be used until the next Open().
    ConfigMenuState* Open() {
        m_menu = m_machine->PushState<ConfigMenuState>();
        return m_menu;
    }
    KZ::GUIElement* Find(const std::string& name) {
        return m_menu && m_menu->GetRoot() ? m_menu->GetRoot()->FindElement(name) : nullptr;
    }
    // Tests check results straight after this call, so they rely on the event being handled before
    // SendEvent returns. inProgress stands for a slider whose handle is still held.
    void Send(const std::string& action, const std::string& argument = "", bool checked = false, float value = 0.0f,
              bool inProgress = false) {
        MenuEvent event;
        event.action = action;
        event.argument = argument;
        event.checked = checked;
        event.value = value;
        event.inProgress = inProgress;
        m_events.SendEvent(event, MenuMask::k_state);
    }
    // The value saved for the variable in "config.xml", as written.
    std::string Stored(const std::string& name) {
        // The file is read anew on each call, so this shows what was saved and not merely what
        // ConfigManager holds in memory.
        const std::string text =
            QvTest::ReadFileBytes(KZ::FileSystem::GetAbsolutePath("config.xml", KZ::Location::LocalAppData));
        // The quotes on both sides of the name make the match exact: a search for MSAA does not
        // stop at useMSAA. The name and value attributes must stand next to each other in this
        // order.
        const std::string key = "name=\"" + name + "\" value=\"";
        const size_t at = text.find(key);
        // Keeps a variable that was never saved apart from one saved with an empty value.
        if (at == std::string::npos) return "<absent>";
        const size_t start = at + key.size();
        return text.substr(start, text.find('"', start) - start);
    }
    // Runs the frames until the lister has finished a listing and a poll has read it.
    void PollDevices() {
        // Bounded, so a lister that never answers cannot hang the run. After 200 rounds, at least
        // 400 ms of sleep, the function simply returns and the caller's own row checks fail.
        for (int i = 0; i < 200; ++i) {
            m_machine->Update(0.25f);
            {
                // The braces release the lock before the sleep; otherwise the lister would be shut
                // out of its list functions while this thread waits.
                std::lock_guard<std::mutex> lock(m_devices.mutex);
                // The count rises when the inputs are read, before that listing is over. At 2 a
                // second listing has begun, so the first one is complete, outputs included.
                if (m_devices.listings >= 2) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // One more frame after the loop, so that the menu picks up a listing that finished after
        // its last poll.
        m_machine->Update(0.25f);
    }
    // Turns each row into one text: the caption, then the argument of each button in brackets,
    // then " *" if the button is painted in the accent colour. A missing container gives no rows.
    std::vector<std::string> Rows(const std::string& container) {
        std::vector<std::string> rows;
        KZ::GUIElement* list = Find(container);
        for (size_t i = 0; list && i < list->GetChildCount(); ++i) {
            KZ::GUIElement* row = list->GetChild(i);
            std::string line = Text(row->FindElement("item_name"));
            std::vector<KZ::GUIInputElement*> buttons;
            // Looks exactly two levels below the row. A button placed directly in the row, or
            // deeper, would not be collected.
            row->ForEachChild([&](KZ::GUIElement& child) {
                child.ForEachChild([&](KZ::GUIElement& inner) {
                    if (auto* button = dynamic_cast<KZ::GUIInputElement*>(&inner)) buttons.push_back(button);
                });
            });
            for (KZ::GUIInputElement* button : buttons) {
                line += " [" + button->GetArgument() + "]";
                // The accent colour is passed through a proxy of its own so that both sides of the
                // comparison come out of GetColor() in the same form.
                KZ::RenderProxy accent;
                accent.SetColor(KZ::GUILoader::GetInstance().GetColorVariable("Accent"));
                if (button->m_renderProxy.GetColor() == accent.GetColor()) line += " *";
            }
            rows.push_back(line);
        }
        return rows;
    }

    // Declared first, so it is built before every other member and destroyed after them. Anything
    // that reads or saves the configuration in between finds the scratch home.
    QvTest::ScratchHome m_home;
    KZ::EventManager m_events;
    InputManager m_input;
    Journal m_journal;
    // Takes m_journal in its initialiser, so the journal must stay declared above it.
    FakeDisplay m_display{m_journal};
    FakeSession m_session;
    RoomManager m_room;
    FakeDevices m_devices;
    std::unique_ptr<MenuStateMachine> m_machine;
    ConfigMenuState* m_menu = nullptr;
    Journal m_calls;
    // The tests use 0 for offline and 2 for connected.
    int32_t m_clientState = 0;
    ConfigSharedValues m_shared;
    bool m_capturing = false;
    // -1 means there is no shader to switch, and the menu then drops the box; 0 and 1 are its off
    // and on states.
    int m_difference = -1;
    bool m_hasProject = false;
};

TEST_F(ConfigMenuTest, OpensOnGeneralAndTabsSwitchTheListAndTheEvents) {
    Open();
    EXPECT_EQ(m_menu->GetCurrentTab(), 0);
    EXPECT_EQ(Text(Find("GeneralLabel")), "<b><c#e89c38ff>General</c></b>");
    EXPECT_EQ(Text(Find("OctreeLabel")), "Rendering");
    // The line is drawn under the tabs that are not shown: it is hidden on the current tab and
    // visible on the others, despite its name.
    EXPECT_FALSE(Find("button_generalTab")->FindElement("ActiveLine")->m_visible);
    ASSERT_NE(Find("check_showLabels"), nullptr);

    Send("button_audioTab");
    EXPECT_EQ(m_menu->GetCurrentTab(), 3);
    EXPECT_EQ(Text(Find("GeneralLabel")), "General");
    EXPECT_EQ(Text(Find("AudioLabel")), "<b><c#e89c38ff>Audio</c></b>");
    EXPECT_TRUE(Find("button_generalTab")->FindElement("ActiveLine")->m_visible);
    EXPECT_EQ(Find("check_showLabels"), nullptr) << "General's list left the menu";
    EXPECT_NE(m_menu->GetTabLayout(0)->FindElement("check_showLabels"), nullptr) << "and went back to its layout";
    EXPECT_EQ(m_menu->GetTabLayout(3)->FindElement("ScrollingList"), nullptr) << "Audio's list is in the menu";

    // An event of the hidden General tab is unknown and changes nothing.
    const bool before = ConfigManager::GetBoolVariable("showLabels");
    QvTest::LogRecorder log;
    // Sends the opposite of the present value, so a handler left behind by the General tab would
    // show up as a change.
    Send("showLabels", "", !before);
    EXPECT_TRUE(log.Contains("Unknown event: showLabels")) << log.Text();
    EXPECT_EQ(ConfigManager::GetBoolVariable("showLabels"), before);
}

TEST_F(ConfigMenuTest, SameTabPressAndRefreshRebuildTheShownTabOnly) {
    Open();
    // Written past the menu, straight into the configuration, so the box can show it only if the
    // tab is built again.
    ConfigManager::SetBoolVariable("showLabels", false);
    Send("button_generalTab");
    EXPECT_EQ(Checked(Find("check_showLabels")), 0);
    ConfigManager::SetBoolVariable("showLabels", true);
    Send("button_generalTab");
    EXPECT_EQ(Checked(Find("check_showLabels")), 1) << "a same-tab press reads the values again";

    Send("button_captureTab");
    // The argument tells a refresh from a press: without "refresh" the same event switches to
    // Rendering, as the next press does.
    Send("button_octreeTab", "refresh");
    EXPECT_EQ(m_menu->GetCurrentTab(), 2) << "a refresh leaves another tab alone";
    Send("button_octreeTab");
    ConfigManager::SetIntVariable("skyboxID", 2);
    Send("button_octreeTab", "refresh");
    EXPECT_EQ(Text(Find("label_skybox_name")), "Sunset") << "a refresh rebuilds a shown Rendering tab";
}

TEST_F(ConfigMenuTest, TabSwitchesAndClosingFreeEachLayoutOnce) {
    // Under ASan/LSan a list deleted by both the menu and its layout, or by neither, fails here.
    for (int round = 0; round < 100; ++round) {
        // Audio is shown twice in each round with Controller between, so its list goes back to its
        // layout and comes out again within one menu.
        Open();
        for (const char* tab : {"button_octreeTab", "button_captureTab", "button_audioTab", "button_controllerTab",
                                "button_audioTab", "button_generalTab"})
            Send(tab);
        m_machine->Update(0.25f);
        // Odd rounds close through the menu's own close event and even ones through the menu
        // button, so both ways out are run 50 times.
        if (round % 2) Send("volaction_close"); else m_machine->OnMenuButton();
        m_machine->Update(0.0f);
        EXPECT_TRUE(m_machine->IsAtRootState());
    }
    // Closing with each tab shown.
    for (const char* tab : {"button_generalTab", "button_octreeTab", "button_captureTab", "button_audioTab",
                            "button_controllerTab"}) {
        // There is nothing to compare here: the loop passes if no close crashes or upsets the
        // sanitizer.
        Open();
        Send(tab);
        m_machine->PopState();
        m_machine->Update(0.0f);
    }
}

TEST_F(ConfigMenuTest, EveryControlWritesAndSavesItsVariable) {
    Open();
    struct Case {
        // Tabs and actions are event names, while variable is the name in the saved file. The two
        // often differ: watertightROI saves watertight, and captureDataQuality saves
        // useHighDataQuality.
        const char* tab;
        const char* action;
        bool checked;
        float value;
        const char* variable;
        const char* stored;
    };
    // The cases run in order in one open menu, so each starts from what the earlier ones left. The
    // order also fixes the sequence of calls checked at the end.
    const Case cases[] = {
        {"button_generalTab", "loop_control", true, 0, "loopControl", "True"},
        {"button_generalTab", "single_color_swc", true, 0, "componentColoring", "True"},
        {"button_generalTab", "scaleBar", false, 0, "scaleBar", "False"},
        {"button_generalTab", "distanceFade", false, 0, "distanceFade", "False"},
        {"button_generalTab", "RenderToolsForScreenshot", true, 0, "RenderToolsForScreenshot", "True"},
        {"button_generalTab", "demoMode", true, 0, "demoMode", "True"},
        {"button_generalTab", "cutSWC", true, 0, "cutSWC", "True"},
        {"button_generalTab", "volaction_cutMesh", true, 0, "cutMesh", "True"},
        {"button_generalTab", "interpolateVoxels", false, 0, "interpolateVoxels", "False"},
        {"button_generalTab", "renderInsideOfMeshes", false, 0, "renderMeshBackFaces", "False"},
        {"button_generalTab", "showBoundingBox", true, 0, "showBoundingBox", "True"},
        {"button_generalTab", "showCitation", false, 0, "showCitation", "False"},
        {"button_generalTab", "showLabels", false, 0, "showLabels", "False"},
        {"button_generalTab", "watertightROI", false, 0, "watertight", "False"},
        {"button_generalTab", "showButtonLabels", false, 0, "showButtonLabels", "False"},
        {"button_generalTab", "colorBlind", true, 0, "useColorBlindMode", "True"},
        {"button_generalTab", "hideKeyFrameIndicatorsByDefault", true, 0, "hideKeyFrameIndicatorsByDefault", "True"},
        {"button_generalTab", "enableTexMeshShading", true, 0, "meshTexLuminanceOn", "True"},
        {"button_generalTab", "pdbChainColoring", false, 0, "pdbChainColoring", "False"},
        {"button_generalTab", "enablePDBInteraction", true, 0, "enablePDBInteraction", "True"},
        {"button_generalTab", "radiusMultiplier", false, 1.5f, "radiusMultiplier", "1.5"},
        {"button_generalTab", "surfaceCutOffset", false, 0.25f, "surfaceCutOffset", "0.25"},
        {"button_generalTab", "menuBrightness", false, 0.75f, "menuBrightness", "0.75"},
        {"button_generalTab", "headClippingRadius", false, 0.5f, "headClippingRadius", "0.5"},
        {"button_octreeTab", "showSubBoundingBoxes", true, 0, "showSubBoundBoxs", "True"},
        {"button_octreeTab", "forceIsotropicity", true, 0, "forceIsotropicity", "True"},
        {"button_octreeTab", "enableFXAA", true, 0, "FXAA", "True"},
        {"button_octreeTab", "enableMSAA", false, 0, "MSAA", "False"},
        {"button_octreeTab", "enableFoveation", true, 0, "voxelDistortionCoeff", "4"},
        {"button_octreeTab", "enableFoveation", false, 0, "voxelDistortionCoeff", "1"},
        {"button_octreeTab", "autoBrightness", true, 0, "useAutoRoomBrightness", "True"},
        {"button_octreeTab", "roomBrightness", false, 0.5f, "roomBrightness", "0.5"},
        {"button_octreeTab", "skyboxBrightness", false, 0.25f, "skyboxBrightness", "0.25"},
        {"button_captureTab", "captureBitRate", false, 12.5f, "captureBitRateMbps", "12.5"},
        {"button_captureTab", "captureCameraSmoothing", false, 0.75f, "cameraSmoothing", "0.75"},
        {"button_captureTab", "captureDataQuality", false, 0, "useHighDataQuality", "False"},
        {"button_captureTab", "useMSAA", false, 0, "useMSAA", "False"},
        {"button_audioTab", "useSpatialAudio", false, 0, "useSpatialAudio", "False"},
        {"button_controllerTab", "controllerSmoothingSlider", false, 0.25f, "controllerSmoothing", "0.25"},
        {"button_controllerTab", "swipeToRotate", false, 0, "swipeToRotate", "False"},
    };
    for (const Case& c : cases) {
        // Sent for every case, because an action is known only while its tab is shown.
        Send(c.tab);
        Send(c.action, "", c.checked, c.value);
        const std::string stored = Stored(c.variable);
        // The first letter picks the comparison: "True" and "False" must match as text, while
        // numbers are compared by value, so "1.5" and "1.500000" would both do.
        if (c.stored[0] == 'T' || c.stored[0] == 'F')
            EXPECT_EQ(stored, c.stored) << c.action;
        else
            EXPECT_NEAR(std::atof(stored.c_str()), std::atof(c.stored), 1e-5) << c.action << " stored " << stored;
    }
    // What is absent counts too: no colour call, as there is no project, and no auto or brightness
    // call, as the client is offline although both values were saved.
    EXPECT_EQ(Calls(), "cutMeshes 1;clear caches;cutDistance 0.250000;foveated 1;foveated 0;spatial 0;");
}

TEST_F(ConfigMenuTest, SlidersFollowEveryStepButStoreOnRelease) {
    Open();
    // A known value on both sides, in memory and in the file, so that any write during the drag
    // would be noticed.
    ConfigManager::SetFloatVariable("surfaceCutOffset", 0.0f);
    ConfigManager::SaveConfig();
    Send("surfaceCutOffset", "", false, 0.3f, true);
    Send("surfaceCutOffset", "", false, 0.4f, true);
    EXPECT_EQ(Text(Find("surfaceCutOffset_label")), "0.4");
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("surfaceCutOffset"), 0.0f);
    EXPECT_EQ(Calls(), "") << "nothing is sent while the handle is held";
    // The same event with inProgress false is the release. Only 0.5 is kept and sent; 0.3 and 0.4
    // went no further than the label.
    Send("surfaceCutOffset", "", false, 0.5f, false);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("surfaceCutOffset"), 0.5f);
    EXPECT_EQ(Calls(), "cutDistance 0.500000;");
    Send("menuBrightness", "", false, 0.8f, true);
    EXPECT_EQ(Text(Find("menuBrightnessValue")), "80%");
    Send("radiusMultiplier", "", false, 1.5f, true);
    EXPECT_EQ(Text(Find("radius_multiplier_value")), "1.5x");
}

TEST_F(ConfigMenuTest, GeneralTabProjectAndSharedControls) {
    // No project: the difference shader is taken out, its event does nothing, colours stay.
    Open();
    EXPECT_EQ(Find("check_useDifferenceShader"), nullptr);
    EXPECT_FALSE(Find("useDifferenceShaderLabel")->m_visible);
    Send("colorBlind", "", true);
    EXPECT_EQ(Calls(), "");
    m_machine->PopState();

    m_hasProject = true;
    m_difference = 1;
    Open();
    EXPECT_EQ(Checked(Find("check_useDifferenceShader")), 1);
    Send("useDifferenceShader", "", false);
    Send("colorBlind", "", true);
    EXPECT_EQ(Calls(), "difference 0;colors 1;");

    // Connected: the cut-mesh box shows the shared flag and follows it while shown.
    m_machine->PopState();
    // The local value is made the opposite of the shared one, so a ticked box can come only from
    // the session.
    ConfigManager::SetBoolVariable("cutMesh", false);
    m_clientState = 2;
    m_shared.cutMeshes = true;
    m_shared.meshCutDistance = 0.7f;
    Open();
    EXPECT_EQ(Checked(Find("check_cutMesh")), 1);
    EXPECT_EQ(Text(Find("surfaceCutOffset_label")), "0.7");
    m_shared.cutMeshes = false;
    m_shared.changed = true;
    // No event is sent: the plain frame has to notice the changed flag and clear the box.
    m_machine->Update(0.016f);
    EXPECT_EQ(Checked(Find("check_cutMesh")), 0);

    Send("button_startExhibitMode");
    EXPECT_EQ(Calls(), "exhibit;");
    EXPECT_TRUE(m_machine->IsAtRootState()) << "two menu levels close (the start-up root stays)";
}

TEST_F(ConfigMenuTest, RenderingSteppersAndTheRoom) {
    ConfigManager::SetFloatVariable("blockStop", 2.0f);
    ConfigManager::SetIntVariable("maxLevel", 15);
    ConfigManager::SetIntVariable("skyboxID", 2);
    Open();
    Send("button_octreeTab");
    EXPECT_EQ(Text(Find("label_maxdepth")), "15");
    // Stepping up from 2.0 goes round to 0.1.
    Send("volaction_inc_workingset");
    EXPECT_EQ(Text(Find("label_workingset_size")), "0.100 ");
    EXPECT_NEAR(std::atof(Stored("blockStop").c_str()), 0.1, 1e-6);
    // One step down from 15 lands on 10, not 14, although the label showed the stored 15
    // unchanged.
    Send("volaction_dec_maxdepth");
    EXPECT_EQ(Stored("maxLevel"), "10") << "a stored 15 comes into range";
    ConfigManager::SetIntVariable("maxLevel", 1);
    Send("volaction_dec_maxdepth");
    EXPECT_EQ(Text(Find("label_maxdepth")), "None");

    // Skybox 2, Sunset, is the last: the next step is -1, shown as None, and the one after that is
    // Nebulae.
    Send("skybox_next");
    EXPECT_EQ(Stored("skyboxID"), "-1");
    EXPECT_EQ(Text(Find("label_skybox_name")), "None");
    Send("skybox_next");
    EXPECT_EQ(Text(Find("label_skybox_name")), "Nebulae");
    Send("enableGreenScreen", "", true);
    EXPECT_EQ(Stored("skyboxID"), "-2");
    Send("skybox_next");
    EXPECT_EQ(Stored("skyboxID"), "-2") << "the green screen blocks the steppers";
    EXPECT_EQ(Calls(), "") << "offline nothing is shared";

    Send("showRoom", "", false);
    EXPECT_EQ(m_room.GetRoomVisibilityState(), 0);
    EXPECT_EQ(Calls(), "roomOn 0;") << "the room flag goes to the client in every state";
    Send("keepTVandFloor", "", true);
    EXPECT_NE(m_room.GetKeepTVandFloor(), 0);
    EXPECT_EQ(Calls(), "");

    // Connected: the steppers start from the shared values and send theirs.
    m_clientState = 2;
    m_shared.skybox = -9;  // None, keeping floor and screen
    m_shared.tableId = 3;
    m_shared.chairCount = 2;
    // The local skyboxID is still the green screen's -2, which would block this step. It goes
    // through because a connected menu starts from the shared value.
    Send("skybox_next");
    EXPECT_EQ(Calls(), "skybox 8;");
    // Table 3 is the last one, so the step goes round to OFF, which also takes the chairs to 0.
    // Both values are sent.
    Send("table_next");
    EXPECT_EQ(Text(Find("label_table")), "OFF");
    EXPECT_EQ(Text(Find("chair_label")), "0");
    EXPECT_EQ(Calls(), "table 0;chairs 0;");
    m_shared.mirrorMode = true;
    // Mirror mode lets only the warning through; no chair count is sent.
    Send("add_chair");
    EXPECT_EQ(Calls(), "warning Cannot Adjust Chairs in Mirror Mode 2000;");
}

TEST_F(ConfigMenuTest, TableAndChairSteppersOffline) {
    Open();
    Send("button_octreeTab");
    // Each step starts from the result of the one before. Interview sets 2 chairs and OFF sets 0,
    // while the other tables keep the count. On the Round Table, removing from 0 goes round to 12.
    // Conference keeps that 12 until the next chair step brings it to 10, and adding there stays
    // at 10.
    struct Step {
        const char* action;
        const char* table;
        const char* chairs;
    };
    // From OFF with no chairs.
    for (const Step& s : {Step{"table_prev", "Interview", "2"}, Step{"table_prev", "Round Table", "2"},
                          Step{"remove_chair", "Round Table", "1"}, Step{"remove_chair", "Round Table", "0"},
                          Step{"remove_chair", "Round Table", "12"}, Step{"table_prev", "Conference", "12"},
                          Step{"remove_chair", "Conference", "10"}, Step{"add_chair", "Conference", "10"},
                          Step{"table_next", "Round Table", "10"}, Step{"table_next", "Interview", "2"},
                          Step{"table_next", "OFF", "0"}}) {
        Send(s.action);
        EXPECT_EQ(Text(Find("label_table")), s.table) << s.action;
        EXPECT_EQ(Text(Find("chair_label")), s.chairs) << s.action;
        // The room is asked as well as the label, so the two cannot drift apart unnoticed.
        EXPECT_EQ(std::to_string(m_room.GetChairCount()), s.chairs) << s.action;
    }
}

TEST_F(ConfigMenuTest, VideoSteppersAndRefusedArguments) {
    ConfigManager::SetStringVariable("videoCaptureMode", "mp4");
    ConfigManager::SetIntVariable("videoCaptureResolution", 1080);
    // 29 is no rate on offer, so the label shows "-"; stepping up still finds its place and gives
    // 30.
    ConfigManager::SetIntVariable("captureFrameRate", 29);
    Open();
    Send("button_captureTab");
    EXPECT_EQ(Text(Find("label_current_capture_mode")), "mp4");
    EXPECT_EQ(Text(Find("label_current_resolution")), "1920 x 1080");
    EXPECT_EQ(Text(Find("label_current_framerate")), "-");
    Send("vidcapture_increase_framerate");
    EXPECT_EQ(Stored("captureFrameRate"), "30");
    // A mode brings its own resolution: 1080 becomes 4096 here, and the return to Normal below
    // gives 720. The stereo size is shown as a square.
    Send("vidcapture_increase_state");
    EXPECT_EQ(Stored("videoCaptureMode"), "Stereo for PC");
    EXPECT_EQ(Stored("videoCaptureResolution"), "4096");
    EXPECT_EQ(Text(Find("label_current_resolution")), "4096 x 4096");
    // Stepping down from 4096 goes round to 5120.
    Send("vidcapture_decrease_resolution");
    EXPECT_EQ(Stored("videoCaptureResolution"), "5120");
    Send("vidcapture_increase_state");
    Send("vidcapture_increase_state");
    EXPECT_EQ(Stored("videoCaptureMode"), "Normal");
    EXPECT_EQ(Stored("videoCaptureResolution"), "720");

    Send("stereoResolution", "2048");
    EXPECT_EQ(Stored("stereoResolution"), "2048");
    QvTest::LogRecorder log;
    // In turn: nothing, no digits, digits with a tail, and a number beyond the 32-bit range.
    for (const char* bad : {"", "abc", "12px", "99999999999"}) {
        Send("stereoResolution", bad);
        Send("captureResolution", bad);
    }
    EXPECT_EQ(Stored("stereoResolution"), "2048") << "non-numeric text is refused";
    EXPECT_EQ(ConfigManager::GetIntVariable("captureResolution"), 1080);
    EXPECT_TRUE(log.Contains("not a whole number")) << log.Text();

    // A running key-frame capture keeps its settings; smoothing and multisampling still work.
    m_capturing = true;
    Send("vidcapture_increase_framerate");
    Send("vidcapture_increase_state");
    Send("captureBitRate", "", false, 99.0f);
    Send("captureDataQuality", "", false);
    Send("captureCameraSmoothing", "", false, 0.9f);
    EXPECT_EQ(Stored("captureFrameRate"), "30");
    EXPECT_EQ(Stored("videoCaptureMode"), "Normal");
    EXPECT_NE(std::atof(Stored("captureBitRateMbps").c_str()), 99.0);
    EXPECT_EQ(Checked(Find("check_dataQuality")), 1) << "the box springs back";
    EXPECT_NEAR(std::atof(Stored("cameraSmoothing").c_str()), 0.9, 1e-6);
}

TEST_F(ConfigMenuTest, AudioListsDevicesOffTheFrameAndSwitchesThem) {
    Open();
    Send("button_audioTab");
    PollDevices();
    using List = std::vector<std::string>;
    // A caption is the text between the first opening and the last closing bracket, hence "A) (B".
    // With no closing bracket it is empty, and the row begins with a blank. The button's argument
    // keeps the full name, so switching does not depend on the caption.
    EXPECT_EQ(Rows("audio_input_list_container"),
              (List{"USB Audio Device [Microphone (USB Audio Device)]", "A) (B [Mic (A) (B)] *"}));
    EXPECT_EQ(Rows("audio_output_list_container"), (List{" [Speakers (Realtek Audio]", "Blue [Headset (Blue)] *"}));
    auto* inputs = dynamic_cast<KZ::GUIScrollWindow*>(Find("audio_input_list_container"));
    ASSERT_NE(inputs, nullptr);
    EXPECT_FLOAT_EQ(inputs->GetInternalLength(), 180.0f);

    Send("select_audio_input", "Microphone (USB Audio Device)");
    EXPECT_EQ(Stored("defaultAudioInput"), "Microphone (USB Audio Device)");
    m_machine->Update(0.25f);
    EXPECT_EQ(Rows("audio_input_list_container")[0], "USB Audio Device [Microphone (USB Audio Device)] *");
    // This is the device already in use, so the fake's state stays the same either way; the
    // refusal shows in what the menu does not save.
    m_devices.refused = "Headset (Blue)";
    Send("select_audio_output", "Headset (Blue)");
    EXPECT_NE(Stored("defaultAudioOutput"), "Headset (Blue)") << "a failed switch remembers nothing";
    EXPECT_EQ(ConfigManager::GetStringVariable("defaultAudioOutput"), "");
    Send("button_audioOutputTest");
    EXPECT_EQ(Calls(), "open input Microphone (USB Audio Device);open output Headset (Blue);tone;");

    // A device plugged in shows at a later poll.
    {
        std::lock_guard<std::mutex> lock(m_devices.mutex);
        m_devices.inputs.push_back("Webcam (C920)");
        // Without this reset the count would already be past 2, and PollDevices() would stop in
        // its first round, perhaps before the webcam was listed.
        m_devices.listings = 0;
    }
    PollDevices();
    EXPECT_EQ(Rows("audio_input_list_container").size(), 3u);

    m_devices.amplitude = 1000;
    m_machine->Update(0.25f);
    // The five bars are symmetric with the highest in the middle.
    const float expected[5] = {35, 65, 95, 65, 35};
    for (int i = 0; i < 5; ++i) {
        // Stays -1 if the bar has no height rule, so a missing rule fails the check below.
        float height = -1.0f;
        for (const KZ::GUILayoutConstraint& rule : Find("input" + std::to_string(i + 1))->GetLayoutConstraints())
            if (rule.anchor == KZ::GUIAnchor::Height) height = rule.value;
        EXPECT_NEAR(height, expected[i], 1e-3) << i;
    }
}

TEST_F(ConfigMenuTest, ControllerHandSwitchAndMenuButton) {
    // True is shown as "Left" and false as "Right". Two switches come back to the start, and each
    // one is saved.
    ConfigManager::SetBoolVariable("isPrimaryWristHand", true);
    Open();
    Send("button_controllerTab");
    EXPECT_EQ(Text(Find("option_label_hand")), "Left");
    Send("switch_hand");
    EXPECT_EQ(Text(Find("option_label_hand")), "Right");
    EXPECT_EQ(Stored("isPrimaryWristHand"), "False");
    Send("switch_hand");
    EXPECT_EQ(Text(Find("option_label_hand")), "Left");
    EXPECT_EQ(Stored("isPrimaryWristHand"), "True");
    m_machine->OnMenuButton();
    EXPECT_TRUE(m_machine->IsAtRootState());
}

// Each tab's handlers exist while it is shown: its layout is checked when first shown, and a
// misspelt action in any of them is logged (and fails here).
TEST_F(ConfigMenuTest, ItsShippedLayoutsNameOnlyActionsItsTabsHandle) {
    // Started before Open(), since General is shown, and so checked, as the menu opens.
    QvTest::LogRecorder log;
    Open();
    for (const char* tab : {"button_octreeTab", "button_captureTab", "button_audioTab", "button_controllerTab", "button_generalTab"})
        Send(tab);
    EXPECT_FALSE(log.Contains("names the action")) << log.Text();
}

}  // namespace configmenutest
