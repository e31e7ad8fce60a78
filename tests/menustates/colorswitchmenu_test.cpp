// The colour-switch menu, headless: the shipped layout laid out on a recording display, a fake
// project whose channel colours live in the test. Checked: which channels show, where the end
// points sit, what a drop and the colour-blind box give the project, the configuration and the
// key frame, and that a drag leaving the gap is cancelled.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "fakevolumeproject.h"
#include "rendering/kzgui/kzguibutton.h"
#include "rendering/kzgui/kzguidraggable.h"
#include "rendering/kzgui/kzguievents.h"
#include "menustates/colorswitchmenustate.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/idlemenustate.h"
#include "menustates/volumemenuproject.h"
#include "menutestsupport.h"

namespace colorswitchmenutest {

using MenuTest::FakeDisplay;
using MenuTest::FakeProject;
using MenuTest::FakeSession;
using MenuTest::Journal;

// A project whose colour ids sit in a plain array, so a test can set them and read what the menu
// wrote.
class ColorProject : public FakeProject {
public:
    ColorProject(int channels, std::array<int, 4> ids) : FakeProject("colours", channels, 0), m_ids(ids) {}
    int GetColorIdForChannel(int channel) const override {
        // Channels past the project's count give -1 although the array has four entries: with 2
        // channels, channel 2 is already outside.
        return channel >= 0 && channel < m_channels ? m_ids[size_t(channel)] : -1;
    }
    void SetColorIdForChannel(int channel, int id) override {
        m_ids[size_t(channel)] = id;
        Log("colour " + std::to_string(channel) + " " + std::to_string(id));
    }
    std::array<int, 4> m_ids;
};

glm::vec2 Centre(const KZ::GUIElement& e) {
    const KZ::GUIRect r = e.GetRect();
    return {0.5f * (r.left + r.right), 0.5f * (r.top + r.bottom)};
}
// Top minus bottom, because y grows upwards in GUI coordinates.
glm::vec2 Half(const KZ::GUIElement& e) {
    const KZ::GUIRect r = e.GetRect();
    return {0.5f * (r.right - r.left), 0.5f * (r.top - r.bottom)};
}

// Builds a whole menu stack on a fake display and session. Tests drive it as a user would, through
// events and frame updates, then look at the project, the configuration and the key frame counter.
class ColorSwitchMenuTest : public ::testing::Test {
protected:
    ColorSwitchMenuTest() {
        MenuTest::UseShippedMenus();
        // Configuration values are static and outlast a test, so both start from a known state.
        ConfigManager::SetBoolVariable("demoMode", false);
        ConfigManager::SetBoolVariable("useColorBlindMode", false);
        m_input.RegisterWith(m_events);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
        VolumeMenuServices s;
        // Looks the project up at each call, so the menus see the one that Open creates later, and
        // null when a test never calls Open.
        s.currentProject = [this]() -> VolumeMenuProject* { return m_project.get(); };
        s.firstProject = s.currentProject;
        s.refreshWorldStateKeyFrame = [this] { ++m_keyFrameRefreshes; };
        m_machine->Services().Hand(std::move(s));
        m_machine->PushState<StartupMenuState>(1);
    }
    ~ColorSwitchMenuTest() override {
        // The project is declared after the machine and would otherwise be destroyed first.
        // Resetting here takes the menus down while the project they reach through the services
        // still exists.
        m_machine.reset();
        KZ::GUIGraphics::SetEnabled(true);
    }
    // From the volume menu's button, as the user opens it; laid out and placed.
    ColorSwitchMenuState* Open(int channels, std::array<int, 4> ids) {
        // The project has to be in place before the menu opens, since the menu built without one
        // has no layout.
        m_project = std::make_unique<ColorProject>(channels, ids);
        m_machine->PushState<IdleMenuState>();
        m_machine->OnMenuButton();
        Send("volaction_colorSwitch");
        // Gives null if the action led to another state, which the tests check before going on.
        auto* menu = dynamic_cast<ColorSwitchMenuState*>(m_machine->GetCurrentState());
        // A few frames let the layout settle, so that positions can be read and dragged from.
        for (int i = 0; i < 3; ++i) m_machine->Update(0.016f);
        return menu;
    }
    void Send(const std::string& action) {
        MenuEvent event;
        event.action = action;
        m_events.SendEvent(event, MenuMask::k_state);
    }
    void Pointer(glm::vec2 at) {
        KZ::BasicEvents::GUIPointerMoveEvent move;
        move.x = at.x;
        move.y = at.y;
        m_events.SendEvent(move, MenuMask::k_state);
    }
    // The event carries no position; a press applies where the last Pointer call left the pointer.
    void Button(bool pressed) {
        KZ::BasicEvents::GUIPointerButtonEvent button;
        button.pressed = pressed;
        m_events.SendEvent(button, MenuMask::k_state);
    }
    // Takes the end point and moves the pointer to `to` in steps it follows, a frame each.
    void Drag(KZ::GUIDraggable& end, glm::vec2 to) {
        // Leaves the button held on return, so a test can look at the drag before it sends the
        // release itself.
        glm::vec2 at = end.GetPosition();
        Pointer(at);
        Button(true);
        // Small steps keep the pointer close to the end point, so that a large jump does not
        // itself count as leaving the gap.
        const int steps = 200;
        const glm::vec2 from = at;
        for (int i = 1; i <= steps; ++i) {
            // Each step is worked out from the fixed start, so rounding does not add up over the
            // 200 moves.
            Pointer(from + (to - from) * (float(i) / steps));
            m_machine->Update(0.016f);
        }
    }
    KZ::GUIElement* Find(const std::string& name) {
        MenuState* top = m_machine->GetCurrentState();
        // Null when there is no state, when the state has no layout, or when the name is not in
        // it.
        return top && top->GetRoot() ? top->GetRoot()->FindElement(name) : nullptr;
    }

    KZ::EventManager m_events;
    InputManager m_input;
    Journal m_journal;
    // Needs m_journal, which must therefore stay declared above it.
    FakeDisplay m_display{m_journal};
    FakeSession m_session;
    std::unique_ptr<MenuStateMachine> m_machine;
    std::unique_ptr<ColorProject> m_project;
    int m_keyFrameRefreshes = 0;
};

TEST_F(ColorSwitchMenuTest, ShowsTheProjectsChannelsWithEndPointsAtTheirColours) {
    ColorSwitchMenuState* menu = Open(2, {5, 1, 0, 0});
    ASSERT_NE(menu, nullptr);
    // Element names count from 1 while channels count from 0, so "EndPoint1" belongs to channel 0.
    for (int i = 1; i <= 4; ++i)
        for (const std::string name : {"wire", "Channel#", "EndPoint"}) {
            KZ::GUIElement* element = Find(name + std::to_string(i));
            ASSERT_NE(element, nullptr) << name << i;
            EXPECT_EQ(element->m_visible, i <= 2) << name << i;
        }
    EXPECT_FALSE(Find("Channel#3Background")->m_visible);
    const glm::vec2 block = Centre(*Find("ChannelBlock"));
    const float h = Half(*Find("ColorsBlock")).y;
    for (int i = 0; i < 2; ++i) {
        const int id = m_project->m_ids[size_t(i)];
        // The end point is set from the same formula, hence the tight limit. The slot's place
        // comes from the layout file and gets a looser one.
        EXPECT_NEAR(menu->GetEndPoint(i)->GetPosition().y, ColorSwitchMenuState::SlotY(id, block.y, h), 1e-5f) << i;
        // The slot of that colour stands where the end point is.
        EXPECT_NEAR(Centre(*Find("Slot" + std::to_string(id))).y, menu->GetEndPoint(i)->GetPosition().y, 2e-3f) << i;
    }
}

TEST_F(ColorSwitchMenuTest, ColourBlindPresetsByChannelCount) {
    struct Case {
        int channels;
        std::array<int, 4> on;   // after the first press (mode on)
        std::array<int, 4> off;  // after the second (mode off)
    };
    // With three channels the preset also writes the fourth id, turning 9 into 5. With one channel
    // both presses give 7 and the other entries stay untouched.
    for (const Case& c : {Case{3, {6, 2, 4, 5}, {0, 3, 5, 6}}, Case{1, {7, 9, 9, 9}, {7, 9, 9, 9}}}) {
        ConfigManager::SetBoolVariable("useColorBlindMode", false);
        ColorSwitchMenuState* menu = Open(c.channels, {1, 1, 1, 9});
        // The 9s mark entries that the single-channel preset must not write.
        if (c.channels == 1) m_project->m_ids = {1, 9, 9, 9};
        ASSERT_NE(menu, nullptr);
        // The counter runs on through both cases, so each compares with its own starting value;
        // every press adds one refresh.
        const int before = m_keyFrameRefreshes;
        Send("color_blind");
        EXPECT_EQ(m_project->m_ids, c.on) << c.channels;
        EXPECT_TRUE(ConfigManager::GetBoolVariable("useColorBlindMode"));
        Send("color_blind");
        EXPECT_EQ(m_project->m_ids, c.off) << c.channels;
        EXPECT_FALSE(ConfigManager::GetBoolVariable("useColorBlindMode"));
        EXPECT_EQ(m_keyFrameRefreshes, before + 2);
        // Takes down the menus of this case before the next Open replaces the project, then
        // restores the bottom state that the constructor had pushed.
        m_machine->ClearStates();
        m_machine->PushState<StartupMenuState>(1);
    }
}

TEST_F(ColorSwitchMenuTest, ADropBetweenSlotsTakesTheNearerAndADragOutOfTheGapIsCancelled) {
    // The rounding itself: 2.5 slots down gives slot 3, never beyond the ten.
    struct Slot {
        float slots;
        int expected;
    };
    // With centre 0 and half height 1, ten slots share a height of 2, so each is 0.2 tall and slot
    // 0 is at 0.95. 2.5 slots down is y = 0.45 and rounds to 3; -0.7 and 12 are held to 0 and 9.
    for (const Slot& s : {Slot{2.5f, 3}, Slot{2.49f, 2}, Slot{0.0f, 0}, Slot{-0.7f, 0}, Slot{9.4f, 9}, Slot{12.0f, 9}})
        EXPECT_EQ(ColorSwitchMenuState::SlotAt(0.95f - 0.2f * s.slots, 0.0f, 1.0f), s.expected) << s.slots;
    // Converting NaN to an integer is undefined in C++, so the result for it is pinned to slot 0.
    EXPECT_EQ(ColorSwitchMenuState::SlotAt(NAN, 0.0f, 1.0f), 0);

    // Switched on before opening so that the box starts checked and the drop can be seen to clear
    // it.
    ConfigManager::SetBoolVariable("useColorBlindMode", true);
    ColorSwitchMenuState* menu = Open(2, {0, 5, 0, 0});
    ASSERT_NE(menu, nullptr);
    auto* box = dynamic_cast<KZ::GUICheckBox*>(Find("colorblind_checkbox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->IsChecked());
    const glm::vec2 block = Centre(*Find("ChannelBlock"));
    const float h = Half(*Find("ColorsBlock")).y;
    KZ::GUIDraggable* end = menu->GetEndPoint(0);
    const float x = end->GetPosition().x - 0.15f;  // inside the gap
    // 0.45 h above the centre is 2.5 slots down, which the rounding above sends to slot 3.
    Drag(*end, {x, block.y + 0.95f * h - 0.5f * h});  // between slots 2 and 3
    EXPECT_TRUE(end->IsDragging());
    EXPECT_EQ(m_project->m_ids[0], 0);  // nothing changes while held
    const int before = m_keyFrameRefreshes;
    Button(false);
    m_machine->Update(0.016f);
    EXPECT_EQ(m_project->m_ids[0], 3);  // green
    EXPECT_EQ(menu->GetColorIds()[0], 3);
    // Choosing a colour by hand ends colour-blind mode, in the configuration and in the box alike.
    EXPECT_FALSE(ConfigManager::GetBoolVariable("useColorBlindMode"));
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(m_keyFrameRefreshes, before + 1);
    EXPECT_NEAR(end->GetPosition().y, ColorSwitchMenuState::SlotY(3, block.y, h), 1e-5f);

    // Channel 2 dragged above the colour column: cancelled, back at its unchanged colour.
    KZ::GUIDraggable* second = menu->GetEndPoint(1);
    const float top = Centre(*Find("ColorsBlock")).y + h;
    // Ends 0.12 above the column's top edge. The drag is dropped while the button is still down,
    // so the later release must not assign a colour.
    Drag(*second, {second->GetPosition().x - 0.15f, top + 0.12f});
    EXPECT_FALSE(second->IsDragging());
    Button(false);
    m_machine->Update(0.016f);
    EXPECT_EQ(m_project->m_ids[1], 5);
    EXPECT_NEAR(second->GetPosition().y, ColorSwitchMenuState::SlotY(5, block.y, h), 1e-5f);
    // The wires end at their end points.
    const glm::vec2 uv = menu->GetEndPointUV()[0];
    EXPECT_GT(uv.x, 0.9f);
    EXPECT_GE(uv.y, 0.0f);
    EXPECT_LE(uv.y, 1.0f);
}

TEST_F(ColorSwitchMenuTest, WithoutAProjectOnlyTheExitWorks) {
    m_machine->PushState<IdleMenuState>();
    // Pushed directly, because there is no project whose volume menu could open it.
    auto* menu = m_machine->PushState<ColorSwitchMenuState>();
    EXPECT_EQ(menu->GetRoot(), nullptr);
    // Without a project the action must be ignored, which the unchanged configuration value shows.
    Send("color_blind");
    m_machine->Update(0.016f);
    EXPECT_FALSE(ConfigManager::GetBoolVariable("useColorBlindMode"));
    Send("colorSwitch_exit");
    m_machine->Update(0.016f);
    EXPECT_NE(dynamic_cast<IdleMenuState*>(m_machine->GetCurrentState()), nullptr);
}

}  // namespace colorswitchmenutest
