// The key-frame tool: its timeline arithmetic (radial stepping, the dial's detents and wrap,
// hold values, rotation buttons, the video's size and name); and the tool over a real key-frame
// manager: the trigger and "Copy Previous Keyframe", the indicator section, stepping on the
// radial menu, hold and rotation events and the video capture.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "keyframes/itrack.h"
#include "keyframes/keyframemanager.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kztexture/kztexture.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "multiplayer/multiplayerclient.h"
#include "statesync/globalblock.h"
#include "statesync/worldstate.h"
#include "toolchain/componentregistry.h"
#include "toolchain/components/keyframetool/keyframetimeline.h"
#include "toolchain/components/keyframetool/keyframetoollogic.h"
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"
#include "toolchain/components/keyframetool/keyframetoolregistration.h"
#include "toolchain/components/keyframetool/keyframetoolscene.h"
#include "toolchain/radialmenucomponent.h"

namespace {

using RM = RadialMenuComponent;
namespace KT = KeyFrameTimeline;

// Step adds the frame time to the stored timer, returns a signed number of milliseconds and writes
// the unused rest back through the reference. The rows work out to 100 ms for 0.05 s: 0.12 s gives
// two steps, 200 ms, with 0.02 s left, and 0.03 + 0.03 s gives one step with 0.01 s left. Exactly
// 0.05 s does not step yet. A frame time that is NaN or negative yields no step and sets the timer
// to 0, so a bad frame cannot spoil later ones.
TEST(KeyFrameTimeline, RadialSteppingMovesWholeStepsAndKeepsTheRest) {
    struct Case {
        float timer, dt;
        bool up, down;
        int step;
        float left;
    } cases[] = {
        {0.0f, 0.12f, true, false, 200, 0.02f},
        {0.0f, 0.12f, false, true, -200, 0.02f},
        {0.0f, 0.05f, true, false, 0, 0.05f},  // not more than one step yet
        {0.03f, 0.03f, true, false, 100, 0.01f},
        {0.0f, 0.5f, false, false, 0, 0.5f},  // off the sections the timer only grows
        {0.0f, std::numeric_limits<float>::quiet_NaN(), true, false, 0, 0.0f},
        {0.0f, -1.0f, true, false, 0, 0.0f},
    };
    // Step changes its timer argument, so the call gets a copy and the row's own start value stays
    // available for the failure message.
    for (const Case& c : cases) {
        float timer = c.timer;
        EXPECT_EQ(KT::Step(timer, c.dt, c.up, c.down), c.step) << c.timer << " + " << c.dt;
        EXPECT_NEAR(timer, c.left, 1e-5f);
    }
}

// Four pure functions of the timeline are checked by table here, without a tool, a menu or a
// key-frame manager behind them.
TEST(KeyFrameTimeline, DialDetentsHoldValuesAndRotationButtons) {
    // Moving to a lower detent is forward in time. The detents run from 0 to 11 and wrap, so 0 to
    // 11 counts as one detent down (+100) and 11 to 0 as one up (-100). The size of the jump does
    // not count: 5 to 3 is still one step of 100 ms, and staying on a detent is 0.
    struct Dial {
        int from, to, step;
    } dials[] = {{5, 4, 100}, {4, 5, -100}, {0, 11, 100}, {11, 0, -100}, {5, 3, 100}, {3, 5, -100}, {5, 5, 0},
                 {1, 0, 100},  {10, 11, -100}};
    for (const Dial& d : dials) EXPECT_EQ(KT::DialStep(d.from, d.to), d.step) << d.from << "->" << d.to;

    // A hold is cut down to whole tenths of a second, not rounded: 1.25 s becomes 1200 ms and 0.05
    // s becomes 0. Negative, NaN and infinite seconds also become 0, so no invalid float reaches
    // the integer conversion.
    struct Hold {
        float seconds;
        int ms;
    } holds[] = {{1.25f, 1200}, {0.05f, 0}, {2.0f, 2000}, {0.0f, 0}, {-3.0f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0}};
    for (const Hold& h : holds) EXPECT_EQ(KT::HoldMilliseconds(h.seconds), h.ms) << h.seconds;

    // Unknown values expect the direction to be still 7, 7, 7, the value it is given before the
    // call. This shows that a refused name leaves the output untouched, also for a near miss such
    // as "y_po".
    struct Rotation {
        const char* value;
        bool known;
        glm::vec3 direction;
    } rotations[] = {{"x_pos", true, {1, 0, 0}}, {"x_neg", true, {-1, 0, 0}}, {"y_pos", true, {0, 1, 0}},
                     {"z_neg", true, {0, 0, -1}}, {"x", false, {7, 7, 7}},     {"y_po", false, {7, 7, 7}},
                     {"", false, {7, 7, 7}},      {"w_pos", false, {7, 7, 7}}};
    for (const Rotation& r : rotations) {
        glm::vec3 direction(7.0f);
        EXPECT_EQ(KT::RotationDirection(r.value, direction), r.known) << r.value;
        EXPECT_EQ(direction, r.direction) << r.value;
        // For a known name the way back must give the same name, since the menu finds the check
        // box to tick from the stored direction.
        if (r.known) {
            EXPECT_EQ(KT::RotationButton(direction), r.value);
        }
    }
    // A direction that lies along no single axis is reported as "custom", while a zero vector,
    // which is no rotation at all, gives an empty name.
    EXPECT_EQ(KT::RotationButton({0.5f, 0.5f, 0.0f}), "custom");
    EXPECT_EQ(KT::RotationButton({0.0f, 0.0f, 0.0f}), "");

    // Mono is 16:9 with the resolution as its height, so 1080 gives 1920 x 1080; both stereo modes
    // give a square of the resolution.
    EXPECT_EQ(KT::VideoSize(1080, "Mono"), glm::ivec2(1920, 1080));
    EXPECT_EQ(KT::VideoSize(1080, "Stereo for PC"), glm::ivec2(1080, 1080));
    EXPECT_EQ(KT::VideoSize(1080, "Stereo for Phone"), glm::ivec2(1080, 1080));
    // The project name becomes a folder in front of the date. An empty name must leave no leading
    // slash, and the steps upwards in "../../x" are folded into "_x", so the video stays below the
    // folder it is meant for.
    EXPECT_EQ(KT::VideoName("Cells", "2026-01-02_03-04-05"), "Cells/2026-01-02_03-04-05");
    EXPECT_EQ(KT::VideoName("", "2026-01-02_03-04-05"), "2026-01-02_03-04-05");
    EXPECT_EQ(KT::VideoName("../../x", "d"), "_x/d");
}

// A right-hand controller whose trigger state a test sets and whose haptic pulses it reads back.
// The tool reads the button list as state, so a change here is seen on the next Update without a
// press or release event.
class Hand : public KZ::VR::IHandController {
public:
    Hand() : IHandController("hand", 1) { SetRightHand(true); }
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return buttons; }
    void TriggerHapticPulse(float strength, int) override { pulses.push_back(strength); }
    // The list has no index access, so std::next walks to the trigger's slot; the list has to keep
    // more entries than the highest button number used on it.
    void SetTrigger(bool down) { *std::next(buttons.begin(), KZ::VR::ButtonTrigger) = down ? 3 : 0; }
    std::list<int> buttons{0, 0, 0, 0, 0};
    // Strengths in the order they arrived; the duration argument is dropped.
    std::vector<float> pulses;

private:
    std::list<glm::vec2> m_axes{glm::vec2(0.0f)};
};

// The fixture joins one world state, one multiplayer client and one real key-frame manager, and
// hands them to the tool as callbacks. The callbacks read the members when they are called, so a
// test can change the project name halfway and the tool sees it at once. Video calls are recorded
// instead of carried out.
class KeyFrameToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        // The menu colours come from the source tree, so QV_SOURCE_DIR has to be defined by the
        // build and the path set before a menu is loaded.
        KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
        live.Reset();
        KeyFrameServices k;
        // The manager and the tool get the same client and world state. A rotation sent through
        // the client can therefore be checked by reading the live state directly.
        k.worldState = [this] { return &live; };
        k.multiplayerClient = [this] { return &client; };
        keys = std::make_unique<KeyFrameManager>(k);
        services.keys = [this] { return keys.get(); };
        services.client = [this] { return &client; };
        services.worldState = [this]() -> const StateSync::WorldState* { return &live; };
        services.projectName = [this] { return project; };
        // Returning true tells the tool that the capture has started; the name and size are kept
        // for the test to check.
        services.startVideo = [this](const std::string& name, glm::ivec2 size) {
            videos.push_back({name, size});
            return true;
        };
        services.endVideo = [this] { ++videoEnds; };
        RegisterKeyFrameTool(registry, services);
    }
    // Builds the tool by hand instead of from a tool list. The radial menu is put in before the
    // components are created, because the logic writes its labels into that menu and the tests
    // read them straight after this call. The scene component is left out, so a test that needs it
    // creates it itself. Calling this twice gives two tools over the same key-frame manager.
    std::unique_ptr<Toolchain> MakeTool() {
        ToolDescription description = ToolDescription::Named("KeyFrameTool");
        description.menu = "KeyFrameToolMenu.xml";
        auto tool = std::make_unique<Toolchain>(description, true);
        tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, true));
        for (const char* name : {"KeyFrameToolLogic", "KeyFrameToolMenuHandler"})
            EXPECT_NE(registry.Create(*tool, name), nullptr) << name;
        tool->GetComponent<KeyFrameToolLogic>()->Init(pugi::xml_node());
        return tool;
    }
    // The pointer is dereferenced unchecked, so the manager from SetUp has to exist. The tests
    // here all add to and read this one track.
    ITrack& Track() { return *keys->GetKeyFrameTrack(1); }
    // Gives the start times in milliseconds and drops the hold lengths, for comparing the track's
    // layout in one expression.
    std::vector<int> Starts() {
        std::vector<int> starts;
        for (const auto& [start, hold] : Track().GetKeyFrameTimes()) starts.push_back(start);
        return starts;
    }
    // The checked flag is true by default, so an event for a toggle asks to switch it on unless
    // the test passes false.
    static MenuEvent Event(const std::string& action, const std::string& argument = "", bool checked = true,
                           float value = 0.0f) {
        MenuEvent e;
        e.action = action;
        e.argument = argument;
        e.checked = checked;
        e.value = value;
        return e;
    }

    // The order of these members matters: the client takes the address of the world state when it
    // is constructed, and the manager reaches both through callbacks. Members are destroyed in
    // reverse, so the manager goes first and the state last.
    StateSync::WorldState live;
    MultiplayerClient client{&live};
    std::unique_ptr<KeyFrameManager> keys;
    KeyFrameToolServices services;
    ComponentRegistry registry;
    // An empty name stands for having no project loaded.
    std::string project = "Cells";
    std::vector<std::pair<std::string, glm::ivec2>> videos;
    int videoEnds = 0;
};

// Follows one track from empty to two key frames. The steps build on each other: the time left by
// one block is the starting point of the next.
TEST_F(KeyFrameToolTest, TheTriggerAndTheRadialMenuBuildTheTimeline) {
    auto tool = MakeTool();
    KeyFrameToolLogic& logic = *tool->GetComponent<KeyFrameToolLogic>();
    RadialMenuComponent& radial = *tool->GetRadialMenu();
    EXPECT_EQ(radial.GetLabel(RM::k_down), "Copy Previous Keyframe");
    EXPECT_EQ(radial.GetLabel(RM::k_right), "Increase Place On Timeline");
    EXPECT_EQ(radial.GetLabel(RM::k_left), "Decrease Place On Timeline");
    EXPECT_EQ(radial.GetLabel(RM::k_center), "Cancel");

    // Copying on an empty track adds nothing.
    logic.CopyPreviousKeyFrame();
    EXPECT_TRUE(Starts().empty());
    // Only the trigger adds, and only with a project.
    EXPECT_FALSE(logic.OnButtonPress(nullptr, nullptr, KZ::VR::ButtonGrip));
    project.clear();
    EXPECT_FALSE(logic.OnButtonPress(nullptr, nullptr, KZ::VR::ButtonTrigger));
    project = "Cells";
    // The count is set to 3 first, so the 0 read after the press can only come from the press
    // itself and not from a state that was never touched.
    client.UpdateRotationCount(3);
    EXPECT_TRUE(logic.OnButtonPress(nullptr, nullptr, KZ::VR::ButtonTrigger));
    EXPECT_EQ(Starts(), std::vector<int>{0});
    EXPECT_EQ(live.Read<int32_t>(StateSync::Global::k_rotationCount), 0) << "a new key frame carries no rotation";

    // 0.12 s on "Increase": 200 ms on, 0.02 s left; leaving stops at once.
    radial.Trigger(RM::k_right, RM::k_enter);
    tool->Update(0.12f);
    EXPECT_EQ(keys->GetTime(), 200);
    EXPECT_NEAR(logic.GetStepTimer(), 0.02f, 1e-5f);
    radial.Trigger(RM::k_right, RM::k_leave);
    tool->Update(0.12f);
    EXPECT_EQ(keys->GetTime(), 200);
    radial.Trigger(RM::k_right, RM::k_enter);
    tool->Update(1.0f);
    radial.Trigger(RM::k_right, RM::k_click);
    // The 200 ms from before plus the 2000 ms that one second on the section makes at 100 ms for
    // 0.05 s.
    EXPECT_EQ(keys->GetTime(), 2200);
    logic.CopyPreviousKeyFrame();
    EXPECT_EQ(Starts(), (std::vector<int>{0, 2200}));
    // Copying must not leave the manager reusing the previous camera for key frames that are added
    // later.
    EXPECT_FALSE(keys->GetUsePrevCamera());
    // Below 0 the time stays.
    radial.Trigger(RM::k_left, RM::k_enter);
    // Three seconds make a single step of -6000 ms. It is refused as a whole and not clamped, so
    // the time stays at 2200 and does not land on 0.
    tool->Update(3.0f);
    EXPECT_EQ(keys->GetTime(), 2200);  // -6000 would be negative
    radial.Trigger(RM::k_left, RM::k_leave);

    // While a video is captured the trigger is passed on.
    keys->SetIsCapturing(true);
    EXPECT_FALSE(logic.OnButtonPress(nullptr, nullptr, KZ::VR::ButtonTrigger));
    keys->SetIsCapturing(false);

    // The indicator section names what it does.
    keys->SetShowIndicators(false);
    logic.ToggleIndicators();
    EXPECT_TRUE(keys->GetShowIndicators());
    EXPECT_EQ(radial.GetLabel(RM::k_up), "Hide Frames");
    EXPECT_EQ(radial.GetIcon(RM::k_up), "hide.pvr");
    // A click on the section runs the same toggle as the direct call above, so label, icon and
    // flag have to change together both ways.
    radial.Trigger(RM::k_up, RM::k_click);
    EXPECT_FALSE(keys->GetShowIndicators());
    EXPECT_EQ(radial.GetLabel(RM::k_up), "Show Frames");
    EXPECT_EQ(radial.GetIcon(RM::k_up), "show.pvr");
}

// Sends menu events to the handler and checks three places for their effect: the track, the live
// world state and the loaded menu's elements.
TEST_F(KeyFrameToolTest, MenuEventsHoldRotateAndFilmTheKeyFrames) {
    auto tool = MakeTool();
    KeyFrameToolMenuHandler& menu = *tool->GetComponent<KeyFrameToolMenuHandler>();
    // The test owns the element tree while the handler goes on changing it, so the root has to
    // stay alive for as long as events and updates are sent.
    std::unique_ptr<KZ::GUIElement> root = menu.LoadMenu();
    ASSERT_NE(root, nullptr);
    // Without key frames neither playback nor capture switch on.
    menu.EventReceiver_OnEvent(Event("keyframe_capture"));
    EXPECT_TRUE(videos.empty());
    // The event asked for "on", but with an empty track the handler refuses and puts the check box
    // back, so that the menu does not show a capture that is not running.
    EXPECT_FALSE(root->Find<KZ::GUICheckBox>("keyframe_capture_button")->IsChecked());
    menu.EventReceiver_OnEvent(Event("keyframe_pause_play"));
    EXPECT_FALSE(keys->GetPlayKeyFrameSequence());

    Track().AddKeyFrame(0, 0, true);
    Track().AddKeyFrame(3000, 0, true);
    keys->SetTime(0, false);
    // The hold goes to the key frame at the current time, which is why the time was set to 0
    // first. The 1.25 s are stored as 1200 ms, and GetKeyFrameAt returns the pair of start and
    // hold.
    menu.EventReceiver_OnEvent(Event("keyframe_hold", "", true, 1.25f));
    EXPECT_EQ(Track().GetKeyFrameAt(0), std::make_pair(0, 1200));
    // Which option groups are visible is brought up to date in Update, so a frame has to pass
    // between a change of time and the check.
    tool->Update(0.01f);
    EXPECT_TRUE(root->FindElement("key_event_options")->IsVisible());
    EXPECT_FALSE(root->FindElement("360_buttons_root")->IsVisible()) << "no rotation on the first key frame";

    // A rotation on the second key frame; a value too short to name an axis changes nothing.
    keys->SetTime(3000, false);
    tool->Update(0.01f);
    EXPECT_TRUE(root->FindElement("360_buttons_root")->IsVisible());
    for (const char* shortValue : {"x", "y_p", "z_po"}) {
        menu.EventReceiver_OnEvent(Event("360", shortValue));
        EXPECT_EQ(live.Read<int32_t>(StateSync::Global::k_rotationCount), 0) << shortValue;
    }
    // The event reaches the world state as one turn about the negative y axis; the check boxes
    // follow on the next Update.
    menu.EventReceiver_OnEvent(Event("360", "y_neg"));
    EXPECT_EQ(live.Read<int32_t>(StateSync::Global::k_rotationCount), 1);
    EXPECT_EQ(live.Read<glm::vec3>(StateSync::Global::k_rotationDirection), glm::vec3(0, -1, 0));
    tool->Update(0.01f);
    EXPECT_TRUE(root->Find<KZ::GUICheckBox>("y_neg")->IsChecked());
    EXPECT_FALSE(root->Find<KZ::GUICheckBox>("x_pos")->IsChecked());
    // The rotation bar spans the first hold's end to the second key frame.
    EXPECT_NE(root->FindElement("keyframe_rotation_1200"), nullptr);
    EXPECT_NE(root->FindElement("keyframe_event_3000"), nullptr);

    // The video: the project's folder, the frame from the configuration.
    ConfigManager::SetIntVariable("videoCaptureResolution", 1080);
    ConfigManager::SetStringVariable("videoCaptureMode", "Mono");
    project = "../Cells";
    menu.EventReceiver_OnEvent(Event("keyframe_capture"));
    ASSERT_EQ(videos.size(), 1u);
    // The date behind the folder changes from run to run, so just the start of the name is
    // compared. The "../" of the project name has become "_".
    EXPECT_EQ(videos[0].first.rfind("_Cells/", 0), 0u) << videos[0].first;
    EXPECT_EQ(videos[0].second, glm::ivec2(1920, 1080));
    // Starting a capture rewinds the timeline, here from 3000 ms, so that the video begins with
    // the first key frame.
    EXPECT_EQ(keys->GetTime(), 0);
    menu.EventReceiver_OnEvent(Event("keyframe_capture", "", false));
    EXPECT_EQ(videoEnds, 1);
}

// Deleting everything needs the command and then a held trigger. Letting go too early disarms it,
// keeps the track and gives no pulse.
TEST_F(KeyFrameToolTest, DeleteAllNeedsMoreThanTwoSecondsOfTrigger) {
    auto tool = MakeTool();
    auto hand = std::make_shared<Hand>();
    // The hand is given to the devices component and to the tool itself, so that the trigger state
    // and the pulses go through the same object.
    tool->AddComponent<DefaultToolDevices>()->SetControllers({hand}, nullptr, hand);
    tool->m_controller = hand;
    KeyFrameToolMenuHandler& menu = *tool->GetComponent<KeyFrameToolMenuHandler>();
    std::unique_ptr<KZ::GUIElement> root = menu.LoadMenu();
    Track().AddKeyFrame(0, 0, true);
    Track().AddKeyFrame(1000, 0, true);
    // Arms the delete, holds the trigger for the given number of 0.1 s frames and releases it. The
    // extra update at the end lets the handler see the release.
    auto hold = [&](int frames) {
        menu.EventReceiver_OnEvent(ToolCommandEvent{"delete_all_keyframes", "", 0});
        hand->SetTrigger(true);
        for (int i = 0; i < frames; ++i) tool->Update(0.1f);
        hand->SetTrigger(false);
        tool->Update(0.1f);
    };
    // 19 frames are 1.9 s and 21 frames are 2.1 s. Exactly 20 is avoided, because the summed float
    // times would fall on either side of the two seconds.
    hold(19);
    EXPECT_EQ(Starts().size(), 2u);
    EXPECT_FALSE(menu.IsDeleteAllArmed());
    EXPECT_TRUE(hand->pulses.empty());
    hold(21);
    EXPECT_TRUE(Starts().empty());
    // One pulse in total: the failed attempt gave none, and the delete fires once although the
    // trigger stayed down.
    EXPECT_EQ(hand->pulses, std::vector<float>{1.0f});
}

// Drives the dial through StepTo, which compares the new detent with the last one. The time is
// therefore set again after any move that just brings the dial into position.
TEST_F(KeyFrameToolTest, TheDialStepsTheTimeAndTheDisplayNamesTheKeyFrame) {
    auto tool = MakeTool();
    ASSERT_NE(registry.Create(*tool, "KeyFrameToolScene"), nullptr);
    auto* scene = dynamic_cast<KeyFrameToolScene*>(tool->GetScene());
    ASSERT_NE(scene, nullptr);
    Track().AddKeyFrame(0, 500, true);
    Track().AddKeyFrame(2000, 500, true);
    keys->SetTime(2000, false);
    // Brings the dial to a known detent. This move may step the time itself, so the time is put
    // back to 2000 before the move that is tested.
    scene->StepTo(5);
    keys->SetTime(2000, false);
    scene->StepTo(4);
    EXPECT_EQ(keys->GetTime(), 2100);
    // 2100 lies inside the second key frame's hold, 2000 to 2500, so the display still names that
    // key frame.
    EXPECT_EQ(scene->GetKeyFrameLabel(), " #2 ");
    scene->StepTo(5);
    EXPECT_EQ(keys->GetTime(), 2000);
    scene->StepTo(3);  // two detents in one frame: one step
    EXPECT_EQ(keys->GetTime(), 2100);
    keys->SetTime(1000, false);
    // 1000 is past the first key frame's hold, which ends at 500, and before the second one, so no
    // key frame is named.
    EXPECT_EQ(scene->GetKeyFrameLabel(), "None");
    EXPECT_NE(scene->GetDisplayText().find("Time (s):  </c></b>1.0"), std::string::npos) << scene->GetDisplayText();
    scene->StepTo(0);
    keys->SetTime(0, false);
    scene->StepTo(1);  // up at time 0: negative times are ignored
    EXPECT_EQ(keys->GetTime(), 0);
    scene->StepTo(0);
    keys->SetTime(0, false);
    scene->StepTo(11);  // the wrap downwards is forward
    EXPECT_EQ(keys->GetTime(), 100);
}

// What the timeline shows of the track: each marker's and rotation bar's name, layout,
// colour and label, in the timeline's order.
std::vector<std::string> TimelineMarks(KZ::GUIElement& root) {
    // Turns the timeline into plain strings, so that two menus can be compared with one vector
    // comparison that also covers the order.
    std::vector<std::string> marks;
    KZ::GUIElement* timeline = root.FindElement("keyframe_timeline");
    // Without a timeline element the loop does not run and the result is empty.
    for (size_t i = 0; timeline && i < timeline->GetChildCount(); ++i) {
        KZ::GUIElement& e = *timeline->GetChild(i);
        // Other children of the timeline, which are neither markers nor rotation bars, are passed
        // over.
        if (e.GetName().rfind("keyframe_event_", 0) != 0 && e.GetName().rfind("keyframe_rotation_", 0) != 0) continue;
        std::string mark = e.GetName();
        // The rules are written out in their stored order, so a reused element with a leftover or
        // reordered rule differs from a fresh one.
        for (const KZ::GUILayoutConstraint& rule : e.GetLayoutConstraints())
            mark += " " + std::to_string(int(rule.anchor)) + "/" + std::to_string(int(rule.unit)) + "/" +
                    std::to_string(rule.value);
        const glm::vec4 c = e.m_renderProxy.GetColor();
        mark += " colour " + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
        // Looks at direct children only and skips those that are not labels.
        for (size_t k = 0; k < e.GetChildCount(); ++k)
            if (const auto* label = dynamic_cast<const KZ::GUILabel*>(e.GetChild(k)))
                mark += " label " + label->GetName() + " '" + label->m_text + "'";
        marks.push_back(mark);
    }
    return marks;
}

// A timeline rebuilt in place (markers and bars of earlier builds reused) shows what a menu
// built afresh shows, as the track grows, shrinks and loses its rotation.
TEST_F(KeyFrameToolTest, ARebuiltTimelineShowsWhatAFreshOneShows) {
    auto tool = MakeTool();
    KeyFrameToolMenuHandler& menu = *tool->GetComponent<KeyFrameToolMenuHandler>();
    std::unique_ptr<KZ::GUIElement> root = menu.LoadMenu();
    ASSERT_NE(root, nullptr);
    // The changes run in this order on one track and depend on each other: the later deletes name
    // key frames that an earlier step added.
    const std::function<void()> steps[] = {
        [&] {
            Track().AddKeyFrame(0, 0, true);
            Track().AddKeyFrame(1000, 400, true);
            keys->SetTime(3000, false);
            menu.EventReceiver_OnEvent(Event("360", "y_neg"));  // a rotation key frame at 3 s
            client.UpdateRotationCount(0);                       // later key frames turn nothing
        },
        [&] { Track().DeleteKeyFrame(1000); },
        [&] {
            Track().AddKeyFrame(500, 0, true);
            Track().AddKeyFrame(12000, 2500, true);
            Track().AddKeyFrame(20000, 0, true);
        },
        [&] { Track().DeleteKeyFrame(3000); },  // the rotation goes with its key frame
        [&] {
            Track().Clear();
            Track().AddKeyFrame(700, 100, true);
        },
    };
    int step = 0;
    for (const auto& change : steps) {
        change();
        // Taken once after the change, so that both menus lay out the same track over the same
        // total length.
        const int total = keys->GetTotalTime();
        menu.RebuildTimeline(total, true);
        // The second tool has its own menu but shares the key-frame manager, so any difference in
        // the marks comes from the reuse of elements.
        auto fresh = MakeTool();
        KeyFrameToolMenuHandler& freshMenu = *fresh->GetComponent<KeyFrameToolMenuHandler>();
        std::unique_ptr<KZ::GUIElement> freshRoot = freshMenu.LoadMenu();
        ASSERT_NE(freshRoot, nullptr);
        freshMenu.RebuildTimeline(total, true);
        const std::vector<std::string> shown = TimelineMarks(*root);
        EXPECT_EQ(shown, TimelineMarks(*freshRoot)) << "step " << step;
        // One marker a key frame; the rotation bar (from the 1 s key frame's hold end, then
        // the first's) while the rotation key frame stands.
        const size_t bars = std::count_if(shown.begin(), shown.end(),
                                          [](const std::string& m) { return m.rfind("keyframe_rotation_", 0) == 0; });
        EXPECT_EQ(shown.size() - bars, Track().GetKeyFrameTimes().size()) << "step " << step;
        // Steps 0 to 2 keep the rotation key frame at 3000. Step 3 deletes it and step 4 clears
        // the track, so from then on no bar may be left over.
        EXPECT_EQ(bars, step < 3 ? 1u : 0u) << "step " << step;
        ++step;
    }
    // The space after 700 ends the name in the mark, so a marker such as 7000 would not match.
    EXPECT_NE(TimelineMarks(*root).front().find("keyframe_event_700 "), std::string::npos) << TimelineMarks(*root).front();
}

// The display is drawn at 150 x 75 with the time and key frame, again only when its text
// changed (a redraw of the same text is the same picture), into the texture it already has.
TEST_F(KeyFrameToolTest, TheDisplayIsDrawnWhenItsTextChanges) {
    std::vector<std::pair<std::string, glm::ivec2>> drawn;
    auto texture = std::make_shared<KZ::Texture>();
    std::vector<bool> reused;
    // Records the text and size, notes whether the tool handed back the texture it was given
    // before, and returns the same texture each time.
    services.drawDisplay = [&](std::shared_ptr<KZ::Texture> reuse, const std::string& text, glm::ivec2 size) {
        drawn.push_back({text, size});
        reused.push_back(reuse == texture);
        return texture;
    };
    // The fixture's registry was filled before drawDisplay was set, so the tool is made from a
    // second registry that is registered with the changed services.
    ComponentRegistry drawing;
    RegisterKeyFrameTool(drawing, services);
    Toolchain tool(ToolDescription::Named("KeyFrameTool"), true);
    ASSERT_NE(drawing.Create(tool, "KeyFrameToolScene"), nullptr);
    auto* scene = dynamic_cast<KeyFrameToolScene*>(tool.GetScene());
    ASSERT_NE(scene, nullptr);
    Track().AddKeyFrame(0, 500, true);
    Track().AddKeyFrame(2000, 500, true);
    keys->SetTime(2100, false);
    scene->DrawDisplay();
    // The second call with the time unchanged must not draw: three calls, two drawings.
    scene->DrawDisplay();
    keys->SetTime(1000, false);
    scene->DrawDisplay();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].first, "<b><c#60c060ff>Time (s):  </c></b>2.1\n<b><c#6060c0ff>Frame:  </c></b> #2 ");
    EXPECT_EQ(drawn[0].second, glm::ivec2(150, 75));
    EXPECT_NE(drawn[1].first.find("1.0\n<b><c#6060c0ff>Frame:  </c></b>None"), std::string::npos) << drawn[1].first;
    // At the first drawing there is no earlier texture to hand in; at the second the tool passes
    // the one it got.
    EXPECT_EQ(reused, (std::vector<bool>{false, true}));
    EXPECT_EQ(scene->GetDisplayTexture(), texture);
}

}  // namespace
