// The wrist menu: which check boxes a project gets, and what its channel and selection
// events do to the current render, including text and channels the render cannot take.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "rendering/kzgui/kzguibutton.h"
#include "menutestsupport.h"
#include "support/testsupport.h"

namespace {

// A project's render as the wrist menu reaches it: four intensities and four saved slider
// values, with an attached project or not.
struct FakeRender {
    // The intensities differ from each other and from the saved 5.0, so a value copied from the
    // wrong channel, or not copied at all, is noticed.
    std::array<float, 4> intensity{1.0f, 2.0f, 3.0f, 4.0f};
    std::array<float, 4> slider{5.0f, 5.0f, 5.0f, 5.0f};
    bool attached = false;
    int channels = 3;
    // Holds toggles, key frames and selections in order. Saving, setting and reading slider values
    // leave no entry.
    std::vector<std::string> calls;

    // The lambdas work on this object itself, so it must stay in place for as long as the menu can
    // call them.
    WristMenuServices Services() {
        WristMenuServices s;
        s.channelCount = [this] { return channels; };
        s.channelColor = [](int k) { return glm::vec3(0.1f * static_cast<float>(k + 1)); };
        s.hasAttachedProject = [this] { return attached; };
        s.saveSliderValue = [this](int k) {
            // Has to run before the channel is switched off, since that overwrites the intensity.
            // For channel 1: save 2.0, off gives -19.0, on brings 2.0 back from the slider.
            slider[static_cast<size_t>(k)] = intensity[static_cast<size_t>(k)];
            return true;
        };
        s.toggleIntensity = [this](int k, bool on) {
            intensity[static_cast<size_t>(k)] = on ? slider[static_cast<size_t>(k)] : -19.0f;
            calls.push_back("toggle " + std::to_string(k) + (on ? " on" : " off"));
            return true;
        };
        s.setSliderValue = [this](int k, float v) {
            slider[static_cast<size_t>(k)] = v;
            return true;
        };
        s.sliderValue = [this](int k, float& v) {
            v = slider[static_cast<size_t>(k)];
            return true;
        };
        s.rerecordKeyFrame = [this] { calls.push_back("key frame"); };
        s.selectProject = [this](int which) { calls.push_back("select " + std::to_string(which)); };
        return s;
    }
};

// What else listens with mask 32 (the volume-action menu would).
struct WristListener : KZ::EventReceiver<MenuEvent> {
    // Each event becomes one line of action, argument, checked as 0 or 1, value and value2, for
    // example "checkbox_channel_select 1 0 -19.0 -999.0".
    void EventReceiver_OnEvent(const MenuEvent& e) override {
        char text[128];
        // Longer text is cut to fit the buffer and still ends with a null character.
        snprintf(text, sizeof text, "%s %s %d %.1f %.1f", e.action.c_str(), e.argument.c_str(), e.checked ? 1 : 0, e.value,
                 e.value2);
        heard.push_back(text);
    }
    std::vector<std::string> heard;
};

class WristMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
        // The shipped menu is used, so renaming its check boxes or labels breaks these tests.
        const std::string text = QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/Menus/WristMenu.xml");
        // The lambda keeps its own copy of the text, because it is called when a menu is built,
        // after SetUp has returned.
        m_machine->SetWristMenuSource(
            [text] { return KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), "WristMenu.xml"); });
        m_machine->Services().Hand(m_render.Services());
        // Listens with the mask that Send uses, so it hears the test's own events as well as the
        // menu's answers.
        m_events.AddReceiver<MenuEvent>(&m_listener, MenuMask::k_wrist);
    }
    // Gives null without a menu as well as without that box. The box is looked up anew at each
    // call, so a rebuilt menu leaves no old pointer behind.
    KZ::GUICheckBox* Box(int k) const {
        KZ::GUIElement* root = m_machine->GetWristMenuRoot();
        return root ? root->Find<KZ::GUICheckBox>("Checkbox" + std::to_string(k)) : nullptr;
    }
    void Send(const std::string& action, const std::string& argument, bool checked, float value = 0.0f) {
        MenuEvent e;
        e.action = action;
        e.argument = argument;
        e.checked = checked;
        e.value = value;
        m_events.SendEvent(e, MenuMask::k_wrist);
    }
    // Leaves out the events the tests send themselves; rfind with position 0 matches only at the
    // start of a line. The list is emptied, so each call returns what came since the last one.
    std::string Heard() {
        std::string text;
        for (const std::string& line : m_listener.heard)
            if (line.rfind("ToggleChn", 0) != 0 && line.rfind("ToggleSelection", 0) != 0) text += line + ";";
        m_listener.heard.clear();
        return text;
    }

    MenuTest::Journal m_journal;
    MenuTest::FakeDisplay m_display{m_journal};
    MenuTest::FakeSession m_session;
    InputManager m_input;
    KZ::EventManager m_events;
    FakeRender m_render;
    WristListener m_listener;
    // Declared last and so destroyed first, while the display, session, input, events and render
    // it was given still exist.
    std::unique_ptr<MenuStateMachine> m_machine;
};

TEST_F(WristMenuTest, BoxesFollowTheProject) {
    struct Case {
        int channels;
        bool attached;
        bool shown;
        float scale;
    };
    // A menu needs at least two channels and no attached project. Its scale is a quarter per
    // channel and at most 1: 2 channels give 0.5, 3 give 0.75, and 7 give 1.0 like 4.
    const Case cases[] = {{1, false, false, 0.0f}, {3, true, false, 0.0f}, {2, false, true, 0.5f},
                          {3, false, true, 0.75f}, {4, false, true, 1.0f},  {7, false, true, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + (c.attached ? " attached" : ""));
        // Starts from the opposite of the expected value, so a build that leaves the visibility
        // alone fails.
        m_display.m_visible[3] = !c.shown;
        m_display.m_wristScale = 0.0f;
        m_machine->BuildWristMenu(c.channels, c.attached);
        EXPECT_EQ(m_display.m_visible[3], c.shown);
        EXPECT_EQ(m_machine->GetWristMenuRoot() != nullptr, c.shown);
        EXPECT_EQ(m_machine->GetWristMenu()->GetRoot(), m_machine->GetWristMenuRoot());
        EXPECT_FLOAT_EQ(m_display.m_wristScale, c.scale);
        // Without a menu there is no root to search below.
        if (!c.shown) continue;
        EXPECT_EQ(m_machine->GetWristMenuRoot()->FindElement("CheckboxList_1"), nullptr);
        for (int k = 0; k < 4; ++k) {
            // With 7 channels the four boxes all stay; with 2, boxes 0 and 1 stay and 2 and 3 are
            // gone with their labels.
            const bool kept = k < c.channels;
            EXPECT_EQ(Box(k) != nullptr, kept) << k;
            EXPECT_EQ(m_machine->GetWristMenuRoot()->FindElement("Label" + std::to_string(k)) != nullptr, kept) << k;
        }
    }
}

TEST_F(WristMenuTest, ChannelEventsSwitchTheRenderAndTellTheVolumeMenu) {
    m_machine->BuildWristMenu(3, false);
    ASSERT_NE(Box(1), nullptr);

    // The event's value is 0 here, which makes it a user's click: the render is switched, a key
    // frame is recorded again, and a new event reports the resulting intensity.
    Send("ToggleChn", "1", false);
    EXPECT_FLOAT_EQ(m_render.intensity[1], -19.0f);
    EXPECT_FLOAT_EQ(m_render.slider[1], 2.0f) << "the intensity is kept for switching back";
    EXPECT_EQ(Heard(), "checkbox_channel_select 1 0 -19.0 -999.0;");
    Send("ToggleChn", "1", true);
    EXPECT_FLOAT_EQ(m_render.intensity[1], 2.0f);
    EXPECT_EQ(Heard(), "checkbox_channel_select 1 1 2.0 -999.0;");
    EXPECT_EQ(MenuTest::Join(m_render.calls), "toggle 1 off;key frame;toggle 1 on;key frame;");

    // The volume menu's mirror only moves the box.
    m_render.calls.clear();
    // Checked first, so that the mirrored "off" has something to change.
    Box(2)->SetChecked(true);
    // The value -999 marks an event that comes from the other menu. It is not answered, so the two
    // menus do not keep triggering each other.
    Send("ToggleChn", "2", false, -999.0f);
    EXPECT_FALSE(Box(2)->IsChecked());
    EXPECT_EQ(Heard(), "");
    EXPECT_TRUE(m_render.calls.empty());
    EXPECT_FLOAT_EQ(m_render.intensity[2], 3.0f);

    // Text that is no number and channels outside 0-3 are logged and change nothing.
    for (const char* bad : {"x", "", "1.5", "4", "-1", "99999999999"}) {
        // "1.5" starts with a valid digit and "99999999999" does not fit a 32-bit int, so reading
        // the leading digits is not enough. "4" and "-1" are numbers just outside the range.
        SCOPED_TRACE(bad);
        QvTest::LogRecorder log;
        Send("ToggleChn", bad, false);
        Send("ToggleChn", bad, true, -999.0f);
        EXPECT_FALSE(log.Text().empty());
        EXPECT_EQ(Heard(), "");
        EXPECT_TRUE(m_render.calls.empty());
    }
    // Channel 1 is back at 2.0 after its off and on, and neither the mirror nor the bad texts
    // changed another channel.
    EXPECT_EQ(m_render.intensity, (std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST_F(WristMenuTest, SetChannelCheckedAndSelections) {
    m_machine->BuildWristMenu(4, false);
    WristMenu& wrist = *m_machine->GetWristMenu();
    wrist.SetChannelChecked(3, true);
    EXPECT_FALSE(Box(3)->IsChecked());
    EXPECT_FLOAT_EQ(m_render.slider[3], 3.0f) << "checking it again restores intensity 3";
    // The box ends up opposite to the argument: true above left it unchecked, false checks it.
    wrist.SetChannelChecked(3, false);
    EXPECT_TRUE(Box(3)->IsChecked());
    for (int k : {-1, -999, 4}) {
        QvTest::LogRecorder log;
        wrist.SetChannelChecked(k, true);
        EXPECT_TRUE(log.Contains("no check box")) << k;
    }
    // Channels 0 to 2 still hold their first value, so the indices without a box wrote to no
    // slider.
    EXPECT_EQ(m_render.slider, (std::array<float, 4>{5.0f, 5.0f, 5.0f, 3.0f}));

    // Selections need both projects; other numbers and other text change nothing.
    Send("ToggleSelection", "1", false);
    EXPECT_TRUE(m_render.calls.empty()) << "no attached project";
    // The menu was built before this flag is set, so the project is asked for when the event
    // arrives.
    m_render.attached = true;
    for (const char* bad : {"3", "-1", "one"}) Send("ToggleSelection", bad, false);
    EXPECT_TRUE(m_render.calls.empty());
    Send("ToggleSelection", "1", false);
    // A selection records no key frame, unlike a channel switch.
    EXPECT_EQ(MenuTest::Join(m_render.calls), "select 1;");
    EXPECT_EQ(Heard(), "wrist_selection_action 1 0 0.0 0.0;");
    // With an attached project the boxes are left alone.
    wrist.SetChannelChecked(0, true);
    // Without an attached project the same call would have unchecked the box, as it did with box
    // 3.
    EXPECT_TRUE(Box(0)->IsChecked());
}

}  // namespace
