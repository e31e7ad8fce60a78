// The VR selector without a window: its states and their transitions, the status line and
// its timers, the panel's mouse input, with scripted headsets and a recording session.
#include <gtest/gtest.h>

#include "configsettings/configmanager.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguiloader.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "menustates/menustatemachine.h"
#include "menustates/vrselector.h"
#include "support/testsupport.h"
#include "menutestsupport.h"

#include <filesystem>
#include <fstream>

namespace {

// A headset that starts when its runtime is "there".
class FakeHeadset : public KZ::VR::IVRBackend {
public:
    // One flag answers both Init and IsReady, so a test decides per device whether the start
    // succeeds. The kind comes back through GetHeadsetKind and shows up in the journal, as in
    // "kind 30;".
    FakeHeadset(bool ready, int kind) : m_ready(ready), m_kind(kind) {}
    bool Init(int, int) override { return m_ready; }
    bool IsReady() override { return m_ready; }
    void CreateViewTargets() override {}
    void BeginView(int, KZ::VR::ViewInfo&) override {}
    void EndView(int) override {}
    uint32_t GetDepthTexture(int) override { return 0; }
    void RefreshMultisampling() override {}
    int GetViewCount() override { return 2; }
    glm::vec3 GetHeadPosition() override { return glm::vec3(0.0f); }
    void Update(float) override {}
    void EndFrame(const KZ::ScreenBufferSizes&) override {}
    void PollEvents(KZ::VR::InputListener&) override {}
    const std::list<KZ::VR::IControllerPtr>& GetDevices() override { return m_devices; }
    int GetTrackingSpace() override { return 0; }
    void SetSplitEye(bool split) override { m_split = split; }
    bool GetSplitEye() override { return m_split; }
    int GetHeadsetKind() override { return m_kind; }

private:
    bool m_ready;
    int m_kind;
    bool m_split = false;
    std::list<KZ::VR::IControllerPtr> m_devices;
};

// The services given to the selector append to m_journal, so comparing one string checks which
// calls were made, with which arguments and in which order.
class VRSelectorTest : public ::testing::Test {
protected:
    VRSelectorTest() {
        // The setting is reached through a static call and outlives a test, so it is set before
        // the selector is made.
        ConfigManager::SetBoolVariable("splitEyeDisplay", false);
        m_selector = std::make_unique<VRSelector>(Services());
        m_selector->Init(&m_events, &m_menus, nullptr);
        // Calls made during Init are dropped, so a test compares only what its own events cause.
        m_journal.clear();
    }
    ~VRSelectorTest() override {
        m_selector.reset();
        // The switch is static and outlasts this fixture, so it is left on for the next test,
        // after the selector is gone.
        KZ::GUIGraphics::SetEnabled(true);
    }
    // The lambdas hold this fixture, so a selector using them must not outlive it. A second
    // selector made from them writes to the same journal.
    VRSelectorServices Services() {
        VRSelectorServices s;
        s.makeHeadset = [this](int state) {
            m_journal += "make " + std::to_string(state) + ";";
            // State 2 takes the Oculus flag and any other state the Vive flag. The kind is ten
            // times the state, so state 2 gives kind 20 and state 3 kind 30, which shows which
            // back end was passed on.
            return std::make_shared<FakeHeadset>(state == 2 ? m_oculusThere : m_viveThere, state * 10);
        };
        s.resetCameraTransformation = [this] { m_journal += "camera;"; };
        s.setDroneEnabled = [this](bool on) { m_journal += std::string("drone ") + (on ? "on;" : "off;"); };
        s.setFoveated = [this](bool on) { m_journal += std::string("foveated ") + (on ? "on;" : "off;"); };
        s.resetToolchains = [this] { m_journal += "tools;"; };
        s.setHeadsetKind = [this](int kind) { m_journal += "kind " + std::to_string(kind) + ";"; };
        // Read when the selector asks, so a test can change m_capturing after the selector is
        // made.
        s.isCapturingHighQuality = [this] { return m_capturing; };
        s.takePicture = [this] {
            m_journal += "picture;";
            return m_pictureWorks;
        };
        return s;
    }
    void Send(const std::string& action, bool checked = false) {
        MenuEvent event;
        event.action = action;
        event.checked = checked;
        m_events.SendEvent(event, MenuMask::k_state);
    }
    // Drives the selector to a state through its own events.
    void Reach(int state) {
        // Must start from state 0, because "vr_enable" also switches off: sent in state 1 or 3 it
        // leads to 0. Reach(3) goes 0, 1, 3 and needs m_viveThere to be true; Reach(0) sends
        // nothing and just clears the journal.
        if (state >= 1) Send("vr_enable");
        if (state == 2) Send("vr_oculus");
        if (state == 3) Send("vr_vive");
        // A failed ASSERT_EQ leaves this helper only, before the journal is cleared; the calling
        // test goes on.
        ASSERT_EQ(m_selector->GetCurrentState(), state);
        m_journal.clear();
    }

    MenuTest::ShippedMenus m_shipped;  // before the machine, which loads menus as it is made
    KZ::EventManager m_events;
    MenuStateMachine m_menus;
    // Declared after m_events and m_menus, whose addresses it gets in Init, so that they outlive
    // it.
    std::unique_ptr<VRSelector> m_selector;
    std::string m_journal;
    // Looked up at each makeHeadset call, so a headset can come or go between two events.
    bool m_oculusThere = true;
    bool m_viveThere = true;
    bool m_capturing = false;
    bool m_pictureWorks = true;
};

TEST_F(VRSelectorTest, DeviceEventsMoveBetweenTheStates) {
    struct Row {
        int from;
        const char* event;
        bool headsetThere;
        int to;
        const char* status;
        bool red;
        const char* journal;
    };
    // In row {1, "vr_vive", false} a back end is made but is not ready: the state stays 1, the
    // status turns red, the camera is reset and no kind is reported. Choosing the running headset
    // again makes no new back end, hence the empty journals from 2 to 2 and 3 to 3. Going straight
    // from 3 to 2 adds "tools;", which the step from 1 to 3 does not have.
    const Row rows[] = {
        {0, "vr_oculus", true, 0, "", false, ""},
        {0, "vr_vive", true, 0, "", false, ""},
        {0, "vr_enable", true, 1, "Select VR device:", false, ""},
        {1, "vr_vive", true, 3, "", false, "make 3;foveated on;kind 30;"},
        {1, "vr_vive", false, 1, "No HMD detected", true, "make 3;camera;"},
        {1, "vr_oculus", false, 1, "No oculus detected", true, "make 2;camera;"},
        {1, "vr_enable", true, 0, "", false, "drone off;camera;foveated off;"},
        {2, "vr_oculus", true, 2, "", false, ""},
        {3, "vr_vive", true, 3, "", false, ""},
        {3, "vr_oculus", true, 2, "", false, "make 2;tools;foveated on;kind 20;"},
        {3, "vr_enable", true, 0, "", false, "drone off;camera;foveated off;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " " + row.event + (row.headsetThere ? "" : " (no headset)"));
        // The rows share one selector, so each starts by switching it off. What this writes to the
        // journal is cleared in Reach.
        m_selector->TrySetState(0);
        // Both headsets are present while the start state is reached, otherwise a row after one
        // without a headset could not get to state 2 or 3.
        m_oculusThere = m_viveThere = true;
        Reach(row.from);
        // From here on the row's own flag counts, so it affects the tested event alone.
        m_oculusThere = m_viveThere = row.headsetThere;
        Send(row.event);
        EXPECT_EQ(m_selector->GetCurrentState(), row.to);
        EXPECT_EQ(m_selector->GetStatusText(), row.status);
        EXPECT_EQ(m_selector->GetStatusColour(), row.red ? VRSelector::k_red : VRSelector::k_white);
        EXPECT_EQ(m_journal, row.journal);
        EXPECT_EQ(m_selector->GetVR() != nullptr, row.to >= 2) << "a back end in the headset states only";
        EXPECT_EQ(m_selector->ShouldUseVirtualDisplay(), row.to >= 2);
    }
}

TEST_F(VRSelectorTest, ChoosingAgainKeepsOrDropsTheHeadset) {
    Reach(1);
    EXPECT_TRUE(m_selector->TrySetState(1));
    EXPECT_EQ(m_journal, "") << "from 1 nothing is reset";
    // With these menus pushed the machine is away from its root state, so IsAtRootState can tell a
    // kept menu from a closed one.
    m_menus.PushState<StartupMenuState>(1);
    m_menus.PushState<MainMenuState>(1);
    EXPECT_TRUE(m_selector->TrySetState(3));
    EXPECT_FALSE(m_menus.IsAtRootState()) << "the headset keeps the open menu";
    // Removes the entries of the headset's start. Going back from 3 to 1 then shows "camera;"
    // alone, without the "drone off;" and "foveated off;" that switching to 0 gives.
    m_journal.clear();
    EXPECT_TRUE(m_selector->TrySetState(1));
    EXPECT_EQ(m_selector->GetVR(), nullptr);
    EXPECT_EQ(m_journal, "camera;");
    EXPECT_TRUE(m_menus.IsAtRootState()) << "dropping the headset closes the open menu";
    EXPECT_FALSE(m_selector->TrySetState(7)) << "no such state";
    // A refused state leaves the current one as it was.
    EXPECT_EQ(m_selector->GetCurrentState(), 1);
}

TEST_F(VRSelectorTest, TimersClearTheStatusAndSwitchVROff) {
    const KZ::ScreenBufferSizes sizes{640, 480, 640, 480};
    Send("catalogue");
    EXPECT_EQ(m_selector->GetStatusText(), "Saving image...");
    // 1.9 s is just short of the 2 s limit; the next 0.2 s brings the sum to 2.1 s and clears the
    // text.
    m_selector->Update(sizes, glm::vec2(1.0f), 1.9f);
    EXPECT_EQ(m_selector->GetStatusText(), "Saving image...");
    m_selector->Update(sizes, glm::vec2(1.0f), 0.2f);
    EXPECT_EQ(m_selector->GetStatusText(), "") << "gone 2 s later";
    m_pictureWorks = false;
    Send("catalogue");
    EXPECT_EQ(m_selector->GetStatusColour(), VRSelector::k_red) << "no picture: no false success";

    // m_pictureWorks is still false here, but the empty journal below shows that takePicture is
    // not even called in state 3.
    Reach(3);
    Send("catalogue");
    EXPECT_EQ(m_selector->GetStatusText(), "Use VR camera tool");
    EXPECT_EQ(m_journal, "") << "no desktop picture in the headset";
    // Zero and negative times mean that no switch-off is pending, so even a 5 s step changes
    // nothing.
    for (float seconds : {0.0f, -1.0f}) {
        m_selector->SetVrOffTimer(seconds);
        m_selector->Update(sizes, glm::vec2(1.0f), 5.0f);
        EXPECT_EQ(m_selector->GetCurrentState(), 3) << seconds << " never switches off";
    }
    // Two steps of 5 s have passed since this text was set, far more than the 2 s after which the
    // white one went.
    EXPECT_EQ(m_selector->GetStatusText(), "Use VR camera tool") << "a red status stays";
    // The first 0.3 s leaves 0.2 s to go, the second passes the end, and VR goes off together with
    // its back end.
    m_selector->SetVrOffTimer(0.5f);
    m_selector->Update(sizes, glm::vec2(1.0f), 0.3f);
    EXPECT_EQ(m_selector->GetCurrentState(), 3);
    m_selector->Update(sizes, glm::vec2(1.0f), 0.3f);
    EXPECT_EQ(m_selector->GetCurrentState(), 0);
    EXPECT_EQ(m_selector->GetVR(), nullptr);
}

TEST_F(VRSelectorTest, VideoCaptureInHighQualityIgnoresTheVRSwitchesOnly) {
    m_capturing = true;
    Send("vr_enable");
    EXPECT_EQ(m_selector->GetCurrentState(), 0);
    // The tutorial event is still answered during the capture, so the selector drops the switch
    // events and not its whole input.
    Send("vr_tutorial");
    EXPECT_EQ(m_selector->GetStatusText(), "No tutorial available");
}

TEST_F(VRSelectorTest, ThePanelTakesClicksFromTheMouse) {
    // Fatal, since the clicks below mean nothing without a panel.
    ASSERT_NE(m_selector->GetPanel(), nullptr) << "VRSelector.xml is shipped";
    const KZ::ScreenBufferSizes sizes{1000, 500, 1000, 500};
    // Passes on the window size before the mouse events arrive. The step of 0 s moves no timer.
    m_selector->Update(sizes, glm::vec2(1.0f), 0.0f);
    // "vr_enable" is 1 % from the left and 92 % down, 9 % wide and 6 % high.
    const KZ::BasicEvents::OnMouseMoveEvent move{50.0f, 475.0f, 1000, 500};
    // 50 of 1000 is 5 %, within 1 to 10 %, and 475 of 500 is 95 %, within 92 to 98 %. The move has
    // to come first because the button events carry no position.
    m_events.SendEvent(move, 0xFF);
    m_events.SendEvent(KZ::BasicEvents::OnMouseButtonEvent{0, 1}, 0xFF);
    m_events.SendEvent(KZ::BasicEvents::OnMouseButtonEvent{0, 2}, 0xFF);
    EXPECT_EQ(m_selector->GetCurrentState(), 1);
    // The pointer is still on "vr_enable", so a right button that worked would switch back to
    // state 0.
    m_events.SendEvent(KZ::BasicEvents::OnMouseButtonEvent{1, 1}, 0xFF);
    m_events.SendEvent(KZ::BasicEvents::OnMouseButtonEvent{1, 2}, 0xFF);
    EXPECT_EQ(m_selector->GetCurrentState(), 1) << "the right button does nothing";
}

TEST_F(VRSelectorTest, AMissingOrDamagedPanelIsLoggedAndItsControlsLeftOut) {
    // A panel without a status line or a picture button, whose "vr_vive" is a plain label
    // standing where the VR button is.
    QvTest::ScratchDir folder;
    // An ofstream creates the file but not its folder.
    std::filesystem::create_directories(folder / "Menus");
    {
        // The inner block closes the stream, so the whole text is on disk before a selector loads
        // it.
        std::ofstream file(folder / "Menus/DamagedSelector.xml");
        file << "<layout><body>"
                "<element name=\"vr_enable\" class=\"Button\" action=\"vr_enable\">"
                "<position left.rel=\"0\" top.rel=\"0\" width.rel=\"50\" height.rel=\"100\"/></element>"
                "<element name=\"vr_vive\" class=\"Label\" text=\"x\">"
                "<position left.rel=\"50\" top.rel=\"0\" width.rel=\"50\" height.rel=\"100\"/></element>"
                "</body></layout>";
    }
    // Lets the rows name the layout without the path of the scratch folder.
    KZ::FileSystem::AddResourcesSearchPath(folder.Path());
    struct Row {
        const char* layout;
        // Pieces of text that must each occur in the log of Init.
        std::vector<const char*> logged;
        int afterClickLeft;
    };
    const Row rows[] = {
        {"NoSuchSelector.xml", {"Missing file: NoSuchSelector.xml"}, 0},
        {"DamagedSelector.xml",
         {"has no label Promt", "has no element catalogue", "vr_vive is not a button", "has no element vr_oculus"},
         1},
    };
    const KZ::ScreenBufferSizes sizes{1000, 500, 1000, 500};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.layout);
        // Made before the selector, so that it catches what Init logs.
        QvTest::LogRecorder log;
        // A separate manager per row keeps the fixture's own selector, which listens on m_events,
        // from reacting too. It is declared before the local selector and so outlives it.
        KZ::EventManager events;
        VRSelector selector(Services());
        selector.Init(&events, &m_menus, nullptr, row.layout);
        for (const char* text : row.logged) EXPECT_TRUE(log.Contains(text)) << text << "\n" << log.Text();
        selector.Update(sizes, glm::vec2(1.0f), 0.0f);
        // A click at the left half: the VR button where the panel has one.
        events.SendEvent(KZ::BasicEvents::OnMouseMoveEvent{250.0f, 250.0f, 1000, 500}, 0xFF);
        events.SendEvent(KZ::BasicEvents::OnMouseButtonEvent{0, 1}, 0xFF);
        events.SendEvent(KZ::BasicEvents::OnMouseButtonEvent{0, 2}, 0xFF);
        // 250 of 1000 is 25 %, inside the damaged panel's button, which spans 0 to 50 %: state 1.
        // Without a panel there is nothing to hit: state 0.
        EXPECT_EQ(selector.GetCurrentState(), row.afterClickLeft);
        // The events of the panel still work without its controls.
        selector.TrySetState(0);
        // The state has to be 0 before this event: in the second row the click led to state 1,
        // from where "vr_enable" would switch off.
        MenuEvent event;
        event.action = "vr_enable";
        events.SendEvent(event, MenuMask::k_state);
        EXPECT_EQ(selector.GetCurrentState(), 1);
        EXPECT_EQ(selector.GetStatusText(), "Select VR device:");
        event.action = "vr_vive";
        events.SendEvent(event, MenuMask::k_state);
        EXPECT_EQ(selector.GetCurrentState(), 3);
        // The label standing in for "vr_vive" is left out: a click on it does nothing.
        selector.TrySetState(1);
        // 750 of 1000 is 75 %, on the label, which spans 50 to 100 %. The state is 1 and the
        // headset is there, so a working button would lead to state 3.
        events.SendEvent(KZ::BasicEvents::OnMouseMoveEvent{750.0f, 250.0f, 1000, 500}, 0xFF);
        events.SendEvent(KZ::BasicEvents::OnMouseButtonEvent{0, 1}, 0xFF);
        events.SendEvent(KZ::BasicEvents::OnMouseButtonEvent{0, 2}, 0xFF);
        EXPECT_EQ(selector.GetCurrentState(), 1);
    }
}

TEST(VRSelectorTitle, TextStyleAndFadeOfTheProjectTitle) {
    struct Row {
        const char* citation;
        float area;
        float fade;
        const char* text;
        const char* style;
        int32_t alpha;
    };
    // The alphas fit 200 - 150 * sqrt(fade), not below 0: a fade of 1/9 gives 200 - 50 = 150, a
    // fade of 1 gives 50, and 1.8 would give about -1, hence 0. The areas stand at the limits of
    // the styles: 150000 is already "Regular", while 1200000 is still "Large" and only more than
    // that is "Heading2". The citation loses the white space around it.
    const Row rows[] = {
        {"", 100000.0f, 0.0f, "<b>Cells</b>", "Small", 200},
        {" \t\n ", 149999.0f, 0.0f, "<b>Cells</b>", "Small", 200},  // white space only: no second line
        {"  Doe et al., 2020\n", 150000.0f, 1.0f, "<b>Cells</b>\nDoe et al., 2020", "Regular", 50},
        {"x", 250000.0f, 1.0f / 9.0f, "<b>Cells</b>\nx", "Medium", 150},
        {"x", 1000000.0f, 1.8f, "<b>Cells</b>\nx", "Large", 0},
        {"x", 1200000.0f, 4.0f, "<b>Cells</b>\nx", "Large", 0},
        {"x", 1200001.0f, 0.0f, "<b>Cells</b>\nx", "Heading2", 200},
    };
    for (const Row& row : rows) {
        const VRSelector::Title title = VRSelector::MakeTitle("Cells", row.citation, row.area, row.fade);
        EXPECT_EQ(title.text, row.text) << row.area;
        // The style is a C string, so its characters are compared and not its address.
        EXPECT_STREQ(title.style, row.style) << row.area;
        EXPECT_EQ(title.alpha, row.alpha) << row.fade;
    }
}

}  // namespace
