// The volume-action menu's sliders, channel boxes and commands, headless: the shipped menus
// over a fake project whose renders are built in the test, a recording session (room,
// narration, key frames) and the real wrist menu. What is checked is what reaches the render,
// the texts and boxes the user sees, and what goes to the room, and when.
#include <gtest/gtest.h>

#include <json/json.h>

#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/idlemenustate.h"
#include "menustates/volumemenulayout.h"
#include "menustates/volumemenuproject.h"
#include "menustates/wristmenu.h"
#include "fakevolumeproject.h"
#include "menutestsupport.h"
#include "support/testsupport.h"

namespace volumeactioncommandstest {

using MenuTest::FakeProject;
using Render = RenderSchemesRender;

// Every "palette", option and menu event the room or the wrist hears, in order.
struct Room {
    // Both states are read at each call through the functions below, so a test changes them by
    // assignment in the middle of its run. With narration at 2 the tests expect nothing to be
    // shared.
    int narration = 0;
    int client = 1;
    // One readable line per call, in the order of the calls. The parameter text itself goes to
    // uniforms, one entry for each "uniforms" line here.
    std::vector<std::string> sent;
    std::vector<std::string> uniforms;

    // The functions hold a pointer to this Room, so it must stay where it is and outlive whatever
    // was given the result.
    VolumeMenuSharing Sharing() {
        VolumeMenuSharing s;
        s.narrationState = [this] { return narration; };
        s.clientState = [this] { return client; };
        s.stopPlayback = [this] { sent.push_back("stop playback"); };
        s.shaderUniforms = [this](bool attached, const std::string& json) {
            sent.push_back(attached ? "uniforms 503" : "uniforms 502");
            uniforms.push_back(json);
        };
        s.palette = [this](bool attached, const std::string& name) {
            sent.push_back(std::string(attached ? "attached palette " : "palette ") + name);
        };
        s.render = [this](bool attached, int variant, int id) {
            sent.push_back((attached ? "attached render " : "render ") + std::to_string(id) + " variant " +
                           std::to_string(variant));
        };
        s.refreshKeyFrame = [this] { sent.push_back("key frame"); };
        s.clearSharedProject = [this] { sent.push_back("clear shared project"); };
        return s;
    }
    // Counts whole lines: "palette ice" does not match "attached palette ice".
    size_t Count(const std::string& line) const { return size_t(std::count(sent.begin(), sent.end(), line)); }
};

// Receives what the menu sends to the wrist's bit.
struct WristEar : KZ::EventReceiver<MenuEvent> {
    // Puts an event on one line as action, argument, checked as 1 or 0, and value with one
    // decimal. An unchecked "ToggleChn" for "0" with -999 becomes "ToggleChn 0 0 -999.0".
    void EventReceiver_OnEvent(const MenuEvent& e) override {
        char text[128];
        std::snprintf(text, sizeof text, "%s %s %d %.1f", e.action.c_str(), e.argument.c_str(), e.checked ? 1 : 0, e.value);
        heard.push_back(text);
    }
    std::vector<std::string> heard;
};

// Per-channel intensity, window and threshold records, channel 4's own intensity and the
// options the commands switch; render 1 is the surface render.
std::vector<Render> MakeRenders() {
    Render volume = MenuTest::MakeRender("Test");
    // A three-component record has room for channels 1 to 3, so channel 4 has a float of its own.
    // Its name is the lookup key and has two blanks before "Ch.".
    volume.GetFloatVect().push_back(MenuTest::Float("Intensity  Ch. 4", 0.4f, -19.0f, 1.0f));
    auto& vec4 = volume.GetVect4();
    vec4.push_back(MenuTest::Multi<Render::Vec4Parameter>("RGBA Threshold Low", glm::vec4(0.0f)));
    vec4.push_back(MenuTest::Multi<Render::Vec4Parameter>("RGBA Threshold High", glm::vec4(1.0f)));
    Render::Vec3Parameter& intensity = volume.GetVect3().front();
    // Makes -19 the low end of the per-channel record, the value the tests send to switch a
    // channel off.
    intensity.min = glm::vec3(-19.0f);
    volume.SetOptionsAndRules({MenuTest::Option("COLORRGB"), MenuTest::Option("EMISSION"), MenuTest::Option("COLORMAP"),
                               MenuTest::Option("ROI"), MenuTest::Option("CUT_PLANE")},
                              {});
    volume.Reload({});
    Render surface = MenuTest::MakeRender("Surface");
    surface.SetOptionsAndRules({MenuTest::Option("COLORMAP"), MenuTest::Option("ROI"), MenuTest::Option("CUT_PLANE")}, {});
    surface.Reload({});
    return {volume, surface};
}

// Runs the real menu state machine over a fake project. Tests send events into m_events, to the
// menu with k_state or to the wrist with k_wrist, then look at the render, the labels and boxes,
// m_room and m_ear. There is no project until Open is called.
class VolumeActionCommandsTest : public ::testing::Test {
protected:
    VolumeActionCommandsTest() {
        MenuTest::UseShippedMenus();
        // The configuration is shared by the whole process, so the value is set here and not left
        // to what an earlier test did.
        ConfigManager::SetBoolVariable("demoMode", false);
        m_input.RegisterWith(m_events);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
        VolumeMenuServices s;
        // The project is looked up at each call: it is still null here, and each Open replaces it.
        s.currentProject = [this]() -> VolumeMenuProject* { return m_project.get(); };
        s.firstProject = [this]() -> VolumeMenuProject* { return m_project.get(); };
        s.sharing = m_room.Sharing();
        m_machine->Services().Hand(std::move(s));
        const std::string wrist = QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/Menus/WristMenu.xml");
        // The function owns a copy of the file's bytes, because the local string ends with the
        // constructor. Each call parses them again and so yields a fresh document.
        m_machine->SetWristMenuSource(
            [wrist] { return KZ::GUILoader::GetInstance().LoadDOCFromText(wrist.data(), wrist.size(), "WristMenu.xml"); });
        m_machine->Services().Hand(WristServices());
        // This state stays at the bottom; Open puts the idle state and the action menu above it.
        // The tests on closing rely on that stack when they count states.
        m_machine->PushState<StartupMenuState>(1);
        // Listens beside the real wrist menu, so events for the wrist are both acted on and
        // recorded.
        m_events.AddReceiver<MenuEvent>(&m_ear, MenuMask::k_wrist);
    }
    ~VolumeActionCommandsTest() override {
        // Members are destroyed in reverse order, which would take m_project before m_machine.
        // Resetting the machine here lets its states go while the project, the room and the
        // display still exist.
        m_machine.reset();
        // This switch is static too, so it is turned on again for tests that follow in the same
        // process.
        KZ::GUIGraphics::SetEnabled(true);
    }
    // The wrist menu works on the fake's current render, as the core's services do.
    WristMenuServices WristServices() {
        WristMenuServices s;
        // Answers 0 as long as there is no project. The functions below that take a channel use
        // the project unchecked, so Open must come before them.
        s.channelCount = [this] { return m_project ? m_project->GetChannelCount() : 0; };
        s.hasAttachedProject = [] { return false; };
        s.saveSliderValue = [this](int k) {
            m_project->GetCurrentRender()->SaveSliderValue(k);
            return true;
        };
        s.toggleIntensity = [this](int k, bool on) {
            m_project->ToggleChannel(k, on);
            return true;
        };
        s.setSliderValue = [this](int k, float v) {
            m_project->GetCurrentRender()->SetSliderValue(k, v);
            return true;
        };
        s.sliderValue = [this](int k, float& v) {
            // The index k counts channels from 0 and must lie within the render's saved slider
            // values.
            v = m_project->GetCurrentRender()->GetSliderValues()[k];
            return true;
        };
        return s;
    }
    // Builds a new project, opens the action menu over the idle state as the menu button does, and
    // builds the wrist menu for the same number of channels. Returns null when the state on top is
    // not the dense voxel menu, so tests assert on the result before going on.
    DenseVoxelActionMenuState* Open(int channels, int dataType = 4) {
        m_project = std::make_unique<FakeProject>("p", channels, dataType);
        // Renders and palettes are filled in before the menu button is pressed, so the menu opens
        // over a finished project.
        m_project->m_renders = MakeRenders();
        m_project->m_palettes = {{"fire", nullptr}, {"ice", nullptr}};
        m_machine->PushState<IdleMenuState>();
        m_machine->OnMenuButton();
        m_machine->BuildWristMenu(channels, false);
        auto* menu = dynamic_cast<DenseVoxelActionMenuState*>(m_machine->GetCurrentState());
        if (menu) m_machine->Update(0.0f);
        return menu;
    }
    // Sends a menu event to the states, not to the wrist. A slider still being dragged sets
    // inProgress; leaving it false means the handle was let go. Double sliders use both values,
    // and note that value2 comes after inProgress in the arguments.
    void Send(const std::string& action, const std::string& argument, float value = 0.0f, bool inProgress = false,
              float value2 = 0.0f, bool checked = false) {
        MenuEvent event;
        event.action = action;
        event.argument = argument;
        event.value = value;
        event.value2 = value2;
        event.inProgress = inProgress;
        event.checked = checked;
        m_events.SendEvent(event, MenuMask::k_state);
    }
    // Searches the state on top alone. Once another menu covers the action menu, its elements are
    // no longer found this way and the result is null.
    KZ::GUIElement* Find(const std::string& name) {
        MenuState* top = m_machine->GetCurrentState();
        return top && top->GetRoot() ? top->GetRoot()->FindElement(name) : nullptr;
    }
    // Gives the text of the value label with that name. The two fallback texts keep a missing menu
    // or label from crashing the test and name the cause in the failed comparison.
    std::string Text(const std::string& name) {
        auto* label = dynamic_cast<DenseVoxelActionMenuState*>(m_machine->GetCurrentState());
        if (!label) return "<no menu>";
        const auto& labels = label->GetValueLabels();
        const auto found = labels.find(name);
        return found == labels.end() ? "<none>" : found->second->m_text;
    }
    // Menu boxes are numbered from 1 and wrist boxes from 0: the second channel is MenuBox(2) and
    // WristBox(1). In both helpers a box that is not found reads as unchecked.
    bool MenuBox(int channel) {
        auto* box = dynamic_cast<KZ::GUICheckBox*>(Find("Channel" + std::to_string(channel) + "CheckBox"));
        return box && box->IsChecked();
    }
    bool WristBox(int k) {
        KZ::GUIElement* root = m_machine->GetWristMenuRoot();
        auto* box = root ? root->Find<KZ::GUICheckBox>("Checkbox" + std::to_string(k)) : nullptr;
        return box && box->IsChecked();
    }
    // No real colour has components of -1, so a missing icon cannot match an expected one.
    glm::vec4 SaveIcon() { return Find("Save icon") ? Find("Save icon")->m_renderProxy.GetColor() : glm::vec4(-1.0f); }
    // The colour an element shows once given that colour variable.
    static glm::vec4 Color(const char* variable) {
        KZ::RenderProxy proxy;
        // The variable goes through a render proxy just as an element's colour does, so whatever
        // the proxy does to a colour applies to both sides of a comparison.
        proxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable(variable));
        return proxy.GetColor();
    }
    // Edits that channel from now on, as the channel buttons do.
    void Select(int channel) {
        m_project->SetChannelControlState(channel);
        // The controls are rebuilt so that labels and sliders belong to the new channel. The
        // action menu must be on top, since the cast is not checked.
        dynamic_cast<DenseVoxelActionMenuState*>(m_machine->GetCurrentState())->BuildShaderControls();
    }
    // Counts entries in the fake's journal; the leading "p" is the project name given in Open.
    size_t Histograms() const {
        return size_t(std::count(m_project->m_journal.begin(), m_project->m_journal.end(), "p update histogram"));
    }
    // Asked anew at each use because a command may switch renders. A reference kept from before
    // such a command would still point at the previous one.
    Render& Current() { return *m_project->GetCurrentRender(); }

    KZ::EventManager m_events;
    InputManager m_input;
    MenuTest::Journal m_journal;
    // Takes a reference to m_journal, which therefore has to be declared before it.
    MenuTest::FakeDisplay m_display{m_journal};
    MenuTest::FakeSession m_session;
    Room m_room;
    WristEar m_ear;
    std::unique_ptr<MenuStateMachine> m_machine;
    std::unique_ptr<FakeProject> m_project;
};

TEST_F(VolumeActionCommandsTest, ADraggedOpacityShowsEveryValueAndSharesOnceOnRelease) {
    ASSERT_NE(Open(1), nullptr);
    const glm::vec4 saved = SaveIcon();
    // Each step of the drag updates the text and marks the project as adjusting, yet nothing is
    // sent to the room until the release below.
    for (float v : {0.3f, 0.45f, 0.6f}) {
        Send("slider_action", "Opacity", v, true);
        EXPECT_EQ(Text("Opacity"), VolumeMenuLayout::FormatShaderValue(v));
        EXPECT_TRUE(m_project->m_adjusting);
    }
    EXPECT_TRUE(m_room.uniforms.empty());
    EXPECT_EQ(SaveIcon(), Color("Accent"));
    EXPECT_NE(saved, SaveIcon());
    Send("slider_action", "Opacity", 0.7f, false);
    EXPECT_FALSE(m_project->m_adjusting);
    EXPECT_FLOAT_EQ(Current().FindFloatParameter("Opacity")->value, 0.7f);
    // Three drag steps and the release each refresh the key frame.
    EXPECT_EQ(m_room.Count("key frame"), 4u);
    EXPECT_EQ(Histograms(), 0u);  // opacity changes nothing the histogram counts
    // Shared once, written compactly: one line that reads back as the render's parameters.
    ASSERT_EQ(m_room.uniforms.size(), 1u);
    EXPECT_EQ(m_room.Count("uniforms 502"), 1u);
    // Indented output would contain line breaks or tabs, and a spaced writer would put a blank
    // after each colon. The search below includes the closing quote of a name, so it looks for
    // that separator.
    EXPECT_EQ(m_room.uniforms[0].find_first_of("\n\t"), std::string::npos) << m_room.uniforms[0];
    EXPECT_EQ(m_room.uniforms[0].find("\": "), std::string::npos) << m_room.uniforms[0];
    Json::Value parsed;
    ASSERT_TRUE(Json::Reader().parse(m_room.uniforms[0], parsed));
    EXPECT_EQ(parsed, Current().Serialize());

    // Another parameter recomputes the histogram on release; one the render lacks changes
    // nothing but is still flagged, focused and shared.
    Send("slider_action", "Contrast", 0.2f, false);
    EXPECT_EQ(Histograms(), 1u);
    const Json::Value before = Current().Serialize();
    const size_t keyFrames = m_room.Count("key frame");
    Send("slider_action", "Gamma", 0.9f, false);
    EXPECT_EQ(Current().Serialize(), before);
    EXPECT_EQ(m_room.Count("key frame"), keyFrames);
    // Opacity, Contrast and Gamma were each released once, which makes three. Gamma counts
    // although the render has no such parameter.
    EXPECT_EQ(m_room.uniforms.size(), 3u);

    // While a narration plays back, no slider event shares.
    m_room.narration = 2;
    Send("slider_action", "Opacity", 0.1f, false);
    Send("double_slider_action", "Window", 0.1f, false, 0.9f);
    EXPECT_EQ(m_room.uniforms.size(), 3u);
    // Playback stops the sharing, not the change: the local render still takes 0.1.
    EXPECT_FLOAT_EQ(Current().FindFloatParameter("Opacity")->value, 0.1f);
}

// Letting a handle go recomputes the histogram, except for the parameters that change nothing
// it counts; a drag never does.
TEST_F(VolumeActionCommandsTest, ReleasingAHandleRecomputesTheHistogramUnlessItsParameterCountsNothing) {
    ASSERT_NE(Open(1), nullptr);
    // Added here because the test needs a float record of that name to read the value back.
    Current().GetFloatVect().push_back(MenuTest::Float("Stride", 0.5f));
    const struct {
        const char* parameter;
        bool recomputes;
    } cases[] = {{"Stride", false}, {"Opacity", false}, {"Contrast", true}, {"Intensity", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameter);
        // Taken again for each case, so the counts of earlier parameters do not add up. The drag
        // to 0.3 must leave it alone; the release at 0.4 adds one or nothing.
        const size_t before = Histograms();
        Send("slider_action", c.parameter, 0.3f, true);
        EXPECT_EQ(Histograms(), before);
        Send("slider_action", c.parameter, 0.4f, false);
        EXPECT_FLOAT_EQ(Current().FindFloatParameter(c.parameter)->value, 0.4f);
        EXPECT_EQ(Histograms(), before + (c.recomputes ? 1u : 0u));
    }
}

TEST_F(VolumeActionCommandsTest, ChannelIntensityAtItsMinimumUnchecksTheMenuAndTheWrist) {
    ASSERT_NE(Open(3), nullptr);
    Select(2);
    // First puts the channel well above its minimum, so that both boxes are known to be on before
    // the drag reaches -19.
    Send("slider_action", "Intensity", 0.5f, true);
    ASSERT_TRUE(MenuBox(2));
    ASSERT_TRUE(WristBox(1));
    // Still part of the drag: the boxes follow at once and do not wait for the release. Channel 2
    // is component 1 of the record and box 1 on the wrist.
    Send("slider_action", "Intensity", -19.0f, true);
    EXPECT_FLOAT_EQ(Current().GetVec3Parameter("Intensity")->value[1], -19.0f);
    EXPECT_FALSE(MenuBox(2));
    EXPECT_FALSE(WristBox(1));
    EXPECT_TRUE(MenuBox(1));  // the other channels are left alone
    Send("slider_action", "Intensity", 0.25f, false);
    EXPECT_TRUE(MenuBox(2));
    EXPECT_TRUE(WristBox(1));
    EXPECT_FLOAT_EQ(Current().GetVec3Parameter("Intensity")->value[1], 0.25f);
    EXPECT_FLOAT_EQ(Current().FindFloatParameter("Intensity")->value, 0.5f);  // the global one stays
    // Two of the three events were drag steps, so the release at 0.25 accounts for the single
    // update.
    EXPECT_EQ(Histograms(), 1u);
    // A per-channel four-component record takes the raw value as its text.
    Send("slider_action", "Contrast", 0.75f, true);
    EXPECT_FLOAT_EQ(Current().GetVec4Parameter("Contrast")->value[1], 0.75f);
    EXPECT_EQ(Text("Contrast"), "0.750 ");
}

TEST_F(VolumeActionCommandsTest, DoubleSlidersStoreChannelBoundsAndSwapTheGlobalPair) {
    ASSERT_NE(Open(4), nullptr);
    Select(3);
    // The first value is the upper handle and the second the lower one. With channel 3 selected
    // they go to component 2 of the High and Low records, 0.8 and 0.2, while the global pair keeps
    // (0, 1).
    Send("double_slider_action", "Threshold", 0.8f, false, 0.2f);
    EXPECT_FLOAT_EQ(Current().GetVec4Parameter("RGBA Threshold Low")->value[2], 0.2f);
    EXPECT_FLOAT_EQ(Current().GetVec4Parameter("RGBA Threshold High")->value[2], 0.8f);
    EXPECT_EQ(Current().GetVec2Parameter("Threshold")->value, glm::vec2(0.0f, 1.0f));
    EXPECT_EQ(Text("ThresholdMin"), "0.200 ");
    EXPECT_EQ(Text("ThresholdMax"), "0.800 ");
    // Without the per-channel records ("RGBA Contrast Low" and High) nothing changes.
    Current().GetVect2().push_back(MenuTest::Pair("Contrast", {0.1f, 0.2f}));
    // The global "Contrast" pair added above is no fallback for a selected channel, so it keeps
    // (0.1, 0.2).
    Send("double_slider_action", "Contrast", 0.3f, false, 0.4f);
    EXPECT_EQ(Current().GetVec2Parameter("Contrast")->value, glm::vec2(0.1f, 0.2f));

    // Control state 0 edits the global pair instead of a channel. The event's 0.8 and 0.2 are then
    // stored lower value first, as (0.2, 0.8).
    m_project->SetChannelControlState(0);
    Send("double_slider_action", "Window", 0.8f, false, 0.2f);
    EXPECT_EQ(Current().GetVec2Parameter("Window")->value, glm::vec2(0.2f, 0.8f));
    EXPECT_EQ(Text("WindowMin"), "0.200 ");
}

TEST_F(VolumeActionCommandsTest, WristSliderEventsWriteTheChannelAndRefuseOtherText) {
    ASSERT_NE(Open(4), nullptr);
    Select(4);
    // The argument counts channels from 0, so "3" is channel 4 and lands in its own float record,
    // not in the three-component one.
    Send("wrist_slider_action", "3", 0.5f);
    EXPECT_FLOAT_EQ(Current().FindFloatParameter("Intensity  Ch. 4")->value, 0.5f);
    EXPECT_EQ(Text("Intensity  Ch. 4"), "0.500 ");
    EXPECT_EQ(m_room.uniforms.size(), 1u);
    EXPECT_TRUE(dynamic_cast<DenseVoxelActionMenuState*>(m_machine->GetCurrentState())->IsRebuildPending());
    Select(1);
    // Channel 1 is now the one being edited. Writing channel 4 from the wrist must change the
    // render but not the text shown for channel 1.
    const std::string shown = Text("Intensity");
    Send("wrist_slider_action", "3", 0.25f);
    EXPECT_FLOAT_EQ(Current().FindFloatParameter("Intensity  Ch. 4")->value, 0.25f);
    EXPECT_EQ(Text("Intensity"), shown);
    // Channel 1 is written to component 0 of the three-component record.
    Send("wrist_slider_action", "0", -19.0f);
    EXPECT_FLOAT_EQ(Current().GetVec3Parameter("Intensity")->value[0], -19.0f);

    QvTest::LogRecorder log;
    const Json::Value before = Current().Serialize();
    const size_t shared = m_room.uniforms.size();
    // With four channels "4" is one past the last. "1x" begins with a digit, so a lenient
    // conversion would take it for channel 1. Each text is tried with both events that carry a
    // channel, and neither may change or share anything.
    for (const char* bad : {"4", "-1", "two", "", "1x"}) {
        SCOPED_TRACE(bad);
        Send("wrist_slider_action", bad, 3.0f);
        Send("checkbox_channel_select", bad, 0.0f, false, 0.0f, false);
    }
    EXPECT_EQ(Current().Serialize(), before);
    EXPECT_EQ(m_room.uniforms.size(), shared);
    EXPECT_TRUE(log.Contains("channel 4 is outside 0-3")) << log.Text();
    EXPECT_TRUE(log.Contains("two")) << log.Text();
}

TEST_F(VolumeActionCommandsTest, ChannelBoxesRoundTripBetweenMenuAndWrist) {
    ASSERT_NE(Open(3), nullptr);
    // Channel 1 is the first component of the per-channel intensity while colours are on.
    Current().EnableOption("COLORRGB", true, false);
    // A value of its own, so that its return after switching off and on cannot be confused with a
    // default.
    Current().GetVec3Parameter("Intensity")->value[0] = 0.7f;
    // Unchecked in the menu: saved, switched off, the wrist told with -19 and -999.
    Send("checkbox_channel_select", "0", 0.0f, false, 0.0f, false);
    // The old value has to be saved before the component is overwritten; the other way round, -19
    // would be saved and checking the box again would restore nothing.
    EXPECT_FLOAT_EQ(Current().GetSliderValues()[0], 0.7f);
    EXPECT_FLOAT_EQ(Current().GetVec3Parameter("Intensity")->value[0], -19.0f);
    // The argument is the index from 0, so "0" goes with MenuBox(1) and WristBox(0). The slider
    // event comes first, then the toggle, whose value is -999 whether the box goes on or off.
    EXPECT_EQ(m_ear.heard, (std::vector<std::string>{"wrist_slider_action 0 0 -19.0", "ToggleChn 0 0 -999.0"}));
    EXPECT_FALSE(MenuBox(1));
    EXPECT_FALSE(WristBox(0));
    EXPECT_EQ(m_room.uniforms.size(), 1u);
    m_ear.heard.clear();
    // Checked again: the saved value comes back.
    Send("checkbox_channel_select", "0", 0.0f, false, 0.0f, true);
    EXPECT_FLOAT_EQ(Current().GetVec3Parameter("Intensity")->value[0], 0.7f);
    EXPECT_EQ(m_ear.heard, (std::vector<std::string>{"wrist_slider_action 0 1 0.7", "ToggleChn 0 1 -999.0"}));
    EXPECT_TRUE(MenuBox(1));
    EXPECT_TRUE(WristBox(0));
    m_ear.heard.clear();
    // Emptied so that the toggle count below covers the wrist's click alone.
    m_project->m_journal.clear();

    // Switched on the wrist: the wrist toggles, the menu only mirrors it (no second toggle,
    // no "ToggleChn" back).
    MenuEvent wrist;
    wrist.action = "ToggleChn";
    wrist.argument = "1";
    wrist.checked = false;
    m_events.SendEvent(wrist, MenuMask::k_wrist);
    // Exactly one toggle: a second would mean the menu had answered the wrist's event with its
    // own.
    EXPECT_EQ(std::count(m_project->m_journal.begin(), m_project->m_journal.end(), "p toggle 1 off"), 1);
    EXPECT_FLOAT_EQ(Current().GetVec3Parameter("Intensity")->value[1], -19.0f);
    EXPECT_FALSE(MenuBox(2));
    // The event sent above reaches m_ear as well, so the list is not empty. A reply from the menu
    // would differ from it by the value -999, and that form must not appear.
    EXPECT_EQ(std::count_if(m_ear.heard.begin(), m_ear.heard.end(),
                            [](const std::string& line) { return line.rfind("ToggleChn 1 0 -999", 0) == 0; }),
              0);
}

TEST_F(VolumeActionCommandsTest, RenderOptionsSwitchRendersAndKeepRegionAndCutPlane) {
    struct Case {
        const char* option;
        bool checked;
        int startRender;
        int endRender;
    };
    // Turning SURFACE on goes from render 0 to 1 and turning it off goes back. COLORMAP and ZMAP
    // stay on the surface render, whereas EMISSION, which MakeRenders does not give that render,
    // leads back to render 0. Turning it off there switches nothing.
    const Case cases[] = {{"SURFACE", true, 0, 1},   {"SURFACE", false, 1, 0}, {"COLORMAP", true, 1, 1},
                          {"ZMAP", true, 1, 1},      {"EMISSION", true, 1, 0}, {"EMISSION", false, 0, 0}};
    ASSERT_NE(Open(1), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + (c.checked ? " on" : " off") + " from " + std::to_string(c.startRender));
        // The shown render has the region on and the cut plane off, the other one the opposite.
        m_project->m_renderId = c.startRender;
        for (size_t i = 0; i < m_project->m_renders.size(); ++i) {
            const bool shown = int(i) == c.startRender;
            // The opposite settings make the carry-over visible. After a switch the new render
            // must have the region on and the cut plane off, which it had the other way round
            // before.
            m_project->m_renders[i].EnableOption("ROI", shown, false);
            m_project->m_renders[i].EnableOption("CUT_PLANE", !shown, false);
        }
        m_room.sent.clear();
        Send("checkbox_action", c.option, 0.0f, false, 0.0f, c.checked);
        EXPECT_EQ(m_project->GetCurrentRenderID(), c.endRender);
        EXPECT_TRUE(Current().IsOptionEnabled("ROI"));
        EXPECT_FALSE(Current().IsOptionEnabled("CUT_PLANE"));
        if (std::string(c.option) == "EMISSION") {
            EXPECT_EQ(Current().IsOptionEnabled("EMISSION"), c.checked);
        }
        // The render change is the first thing the room hears, with the variant that is active
        // after the option was applied.
        EXPECT_EQ(m_room.sent.front(), "render " + std::to_string(c.endRender) + " variant " +
                                           std::to_string(Current().GetActiveVariant()));
        EXPECT_EQ(SaveIcon(), Color("Accent"));
        EXPECT_TRUE(dynamic_cast<DenseVoxelActionMenuState*>(m_machine->GetCurrentState())->IsRebuildPending());
    }
    // While a narration plays back the click is ignored whole, the save icon included.
    m_machine->Update(0.0f);
    // The loop left the icon in the unsaved colour, where one more change would not show. Setting
    // the saved colour by hand lets the check below notice it.
    Find("Save icon")->m_renderProxy.SetColor(KZ::GUILoader::GetInstance().GetColorVariable("AccentDark"));
    m_room.narration = 2;
    m_room.sent.clear();
    Send("checkbox_action", "SURFACE", 0.0f, false, 0.0f, true);
    // The last case ended on render 0, so 0 here means SURFACE did not switch.
    EXPECT_EQ(m_project->GetCurrentRenderID(), 0);
    EXPECT_TRUE(m_room.sent.empty());
    EXPECT_EQ(SaveIcon(), Color("AccentDark"));
}

TEST_F(VolumeActionCommandsTest, APaletteRowOrTheTransferFunctionIsCheckedAloneAndShared) {
    ASSERT_NE(Open(1), nullptr);
    // The palette rows are looked up after the next update, once the menu has been rebuilt for the
    // colour map. There is one row for each palette given in Open.
    Send("checkbox_action", "COLORMAP", 0.0f, false, 0.0f, true);
    m_machine->Update(0.0f);
    KZ::GUIElement* list = Find("LUTList");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetChildCount(), 2u);
    // Joins the arguments of the checked rows, each followed by a semicolon. "ice;" therefore
    // means that row alone, and an empty text means none.
    auto checked = [&] {
        std::string names;
        for (size_t i = 0; i < list->GetChildCount(); ++i) {
            auto* item = dynamic_cast<KZ::GUICheckBox*>(list->GetChild(i));
            if (item && item->IsChecked()) names += item->GetArgument() + ";";
        }
        return names;
    };
    auto* transfer = dynamic_cast<KZ::GUICheckBox*>(Find("TFCheckBox"));
    ASSERT_NE(transfer, nullptr);
    // Checked beforehand so that choosing a palette has something to clear.
    transfer->SetChecked(true);
    m_room.sent.clear();
    Send("palette", "ice", 0.0f, false, 0.0f, true);
    EXPECT_EQ(checked(), "ice;");
    EXPECT_FALSE(transfer->IsChecked());
    EXPECT_EQ(m_project->m_palette, "ice");
    EXPECT_EQ(m_room.sent, (std::vector<std::string>{"palette ice", "key frame"}));
    // Unchecking a row only refreshes the rows.
    transfer->SetChecked(true);
    m_room.sent.clear();
    Send("palette", "fire", 0.0f, false, 0.0f, false);
    // The rows now mark "fire" while the project still shows "ice": unchecking changes neither the
    // palette nor the transfer-function box, and sends nothing.
    EXPECT_EQ(checked(), "fire;");
    EXPECT_TRUE(transfer->IsChecked());
    EXPECT_EQ(m_project->m_palette, "ice");
    EXPECT_TRUE(m_room.sent.empty());
    // The attached project shares in its own fields.
    m_project->m_attached = true;
    // The same click as for the main project, but the room must get it as an attached palette.
    Send("palette", "fire", 0.0f, false, 0.0f, true);
    EXPECT_EQ(m_room.sent.front(), "attached palette fire");
    // The transfer-function box makes the function what the volume shows, for the room too,
    // and opens its editor over the menu.
    m_project->m_attached = false;
    transfer->SetChecked(false);
    m_room.sent.clear();
    // This opens the editor on top, so from here on Find would search the editor. The checks below
    // go on using the list and box pointers fetched earlier.
    Send("volaction_transferFunction", "");
    EXPECT_EQ(m_project->m_palette, DenseVoxelActionMenuState::k_transferFunctionPalette);
    EXPECT_EQ(checked(), "");
    EXPECT_TRUE(transfer->IsChecked());
    ASSERT_FALSE(m_room.sent.empty());
    EXPECT_EQ(m_room.sent.front(), "palette transfer");
    ASSERT_NE(m_machine->GetCurrentState(), nullptr);
    // Identifies the editor as the state now on top.
    EXPECT_EQ(m_machine->GetCurrentState()->GetMenuId(), 5);
}

TEST_F(VolumeActionCommandsTest, SavingLightsTheIconOnlyWhenStored) {
    ASSERT_NE(Open(1), nullptr);
    Send("slider_action", "Opacity", 0.5f, false);
    ASSERT_EQ(SaveIcon(), Color("Accent"));
    Send("volaction_save", "");
    // "Accent" marks unsaved changes and "AccentDark" a saved project.
    EXPECT_EQ(SaveIcon(), Color("AccentDark"));
    EXPECT_EQ(std::count(m_project->m_journal.begin(), m_project->m_journal.end(), "p save"), 1);

    // A read-only project: the icon stays unsaved and the log says why.
    Send("slider_action", "Opacity", 0.6f, false);
    // Set after the second change has put the icon back to unsaved, so an icon that turned dark
    // here would claim a save that did not happen.
    m_project->m_readOnly = true;
    QvTest::LogRecorder log;
    Send("volaction_save", "");
    EXPECT_EQ(SaveIcon(), Color("Accent"));
    EXPECT_TRUE(log.Contains("not saved: the project is open read-only")) << log.Text();
}

TEST_F(VolumeActionCommandsTest, CloseClearsTheRoomAndClosesOnlyOutsideAConnectedRoom) {
    struct Case {
        int client;
        bool cleared;
        bool closed;
    };
    // Client state 1 closes without clearing the shared project, 2 clears it but leaves the menu
    // open, and 3 does both.
    for (const Case& c : {Case{1, false, true}, Case{2, true, false}, Case{3, true, true}}) {
        SCOPED_TRACE("client state " + std::to_string(c.client));
        ASSERT_NE(Open(1), nullptr);
        const size_t states = m_machine->GetStateCount();
        m_project->m_playing = true;
        m_room.client = c.client;
        m_room.sent.clear();
        Send("volaction_close", "");
        EXPECT_EQ(m_room.sent.front(), "stop playback");
        EXPECT_EQ(m_room.Count("clear shared project"), c.cleared ? 1u : 0u);
        // Closing takes away the action menu and the idle state under it, which leaves the startup
        // state. In client state 2 the count does not change, and the project goes on playing.
        EXPECT_EQ(m_machine->GetStateCount(), c.closed ? states - 2 : states);
        EXPECT_EQ(m_project->m_playing, !c.closed);
        m_machine->Update(0.0f);
        // Client state 2 leaves its menu open, so the stack is emptied and begun again as in the
        // constructor. It also has to happen before the next Open replaces the project the old
        // menu worked on.
        m_machine->ClearStates();
        m_machine->PushState<StartupMenuState>(1);
    }
}

TEST_F(VolumeActionCommandsTest, CloseMenuByVoiceClosesTheLiveMenuOnce) {
    DenseVoxelActionMenuState* menu = Open(1);
    ASSERT_NE(menu, nullptr);
    const size_t states = m_machine->GetStateCount();
    // A voice command of another type goes to the same receivers and must leave the menu open.
    VoiceCmd::VoiceCommandEvent other;
    other.type = 2;
    m_events.SendEvent(other, 0xFF);
    EXPECT_EQ(m_machine->GetStateCount(), states);

    // Covered by another menu, it stays silent.
    m_machine->PushState<HelpMenuState>(1);
    VoiceCmd::VoiceCommandEvent close;
    close.type = VoiceCmd::k_closeMenuCommand;
    // The phrase is listed twice on purpose: two matches in one event must still close one menu.
    close.matches = {"close menu", "close menu"};
    m_events.SendEvent(close, 0xFF);
    // The help menu accounts for the extra state; neither it nor the covered action menu reacted.
    EXPECT_EQ(m_machine->GetStateCount(), states + 1);
    m_machine->PopState();
    m_machine->Update(0.0f);

    // On top again it closes, and only itself: the command reaches it once.
    m_events.SendEvent(close, 0xFF);
    // One state fewer, unlike the close command, which takes the idle state along. Here the idle
    // state must come to the top.
    EXPECT_EQ(m_machine->GetStateCount(), states - 1);
    EXPECT_NE(dynamic_cast<IdleMenuState*>(m_machine->GetCurrentState()), nullptr);
}

}  // namespace volumeactioncommandstest
