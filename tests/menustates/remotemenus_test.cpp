// The mirror of another user's menu, headless: a machine with a local and a second (recording)
// display, a session whose shared world values the test sets. Checked: who is mirrored and
// when the mirror goes, that it has no effect here, the presenter's laser lines in both
// world-state versions, each user's radial menu staying where it opened, and that damaged
// shared values are ignored.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "fakevolumeproject.h"
#include "volume/renderschemes/transferfunction.h"
#include "menustates/configmenustate.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/idlemenustate.h"
#include "menustates/menustatemachine.h"
#include "menustates/transferfunctionmenuservices.h"
#include "menustates/transferfunctionmenustate.h"
#include "menustates/volumemenuproject.h"
#include "menutestsupport.h"

namespace remotemenustest {

using MenuTest::FakeDisplay;
using MenuTest::FakeProject;
using MenuTest::FakeSession;
using MenuTest::Join;
using MenuTest::Journal;

// The second display: what the mirror places, hits and draws on it.
class RemoteDisplay : public FakeDisplay {
public:
    explicit RemoteDisplay(Journal& journal) : FakeDisplay(journal) {}
    void SetHandleObjectTransform(const glm::mat4& transform) override { m_handle = transform; }
    float RayDistance(const glm::vec3& origin, const glm::vec3& direction, int hand) override {
        m_rays.push_back({origin, direction});
        return m_distance;
    }
    void SetRadial(bool right, const glm::mat4& transform, unsigned sections, int selected) override {
        m_journal.push_back(std::string(right ? "radial right " : "radial left ") + std::to_string(transform[3][0]) +
                            " sel " + std::to_string(selected));
    }
    glm::mat4 m_handle{0.0f};
    float m_distance = 2.0f;
    std::vector<std::pair<glm::vec3, glm::vec3>> m_rays;
};

// The shared world values the mirror reads.
struct FakeWorld {
    glm::mat4 menu{1.0f};
    std::array<std::array<glm::mat4, 2>, 32> hands{};  // [slot][right]
    uint32_t radial[2] = {0, 0};                       // [right]
    int32_t version = 27;
    uint32_t slots = 0;
    bool playing = false;
    glm::vec3 roomOffset{0.0f};
    std::vector<std::pair<glm::vec3, glm::vec3>> lasers;

    void Install(MenuMachineServices& s) {
        for (auto& slot : hands) slot = {glm::mat4(1.0f), glm::mat4(1.0f)};
        s.sharedMenuTransform = [this] { return menu; };
        s.handTransform = [this](int slot, bool right) { return hands[size_t(slot)][right ? 1 : 0]; };
        s.radialOpenMask = [this](bool right) { return radial[right ? 1 : 0]; };
        s.radialSelection = [](int slot, bool right) { return uint8_t(slot + (right ? 100 : 0)); };
        s.worldVersion = [this] { return version; };
        s.clientSlots = [this] { return slots; };
        s.narrationPlaying = [this] { return playing; };
        s.roomPoint = [this](const glm::vec3& p, bool inverse) { return inverse ? p - roomOffset : p + roomOffset; };
        s.roomMatrix = [](const glm::mat4& m, bool) { return m; };
        s.addLaserLine = [this](const glm::vec3& from, const glm::vec3& to) { lasers.push_back({from, to}); };
    }
};

glm::mat4 At(glm::vec3 position) {
    glm::mat4 m(1.0f);
    m[3] = glm::vec4(position, 1.0f);
    return m;
}

class RemoteMenusTest : public ::testing::Test {
protected:
    RemoteMenusTest() {
        MenuTest::UseShippedMenus();
        ConfigManager::SetBoolVariable("demoMode", false);
        m_input.RegisterWith(m_events);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        m_machine->SetRemoteDisplay(&m_remote);
        MenuMachineServices s = m_session.Services(&m_input, &m_events);
        m_world.Install(s);
        m_machine->BindInputs(std::move(s));
        VolumeMenuServices v;
        v.currentProject = [this]() -> VolumeMenuProject* { return m_project.get(); };
        v.firstProject = v.currentProject;
        v.setViewVisible = [this](int view, bool visible) { m_calls.push_back("view " + std::to_string(view)); };
        v.selectProject = [this](int) { m_calls.push_back("select"); };
        m_machine->Services().Hand(std::move(v));
        m_machine->PushState<StartupMenuState>(1);
        m_session.clientState = 2;
        m_session.userId = 2;
    }
    ~RemoteMenusTest() override {
        m_machine.reset();
        KZ::GUIGraphics::SetEnabled(true);
    }
    // One frame as the application runs it: the shared menu state, update, pre-draw, draw.
    void Frame(uint16_t shared) {
        m_machine->ShowRemoteMenuState(shared);
        m_machine->Update(0.016f);
        m_machine->PreDrawGUIStates();
        m_machine->DrawGUIStates(nullptr);
    }
    std::string TakeRemote() {
        std::string text = Join(m_remoteJournal);
        m_remoteJournal.clear();
        return text;
    }

    KZ::EventManager m_events;
    InputManager m_input;
    Journal m_journal;
    Journal m_remoteJournal;
    FakeDisplay m_display{m_journal};
    RemoteDisplay m_remote{m_remoteJournal};
    FakeSession m_session;
    FakeWorld m_world;
    std::unique_ptr<MenuStateMachine> m_machine;
    std::unique_ptr<FakeProject> m_project;
    std::vector<std::string> m_calls;
};

TEST_F(RemoteMenusTest, WhoIsMirroredAndWhatDeletesTheMirror) {
    struct Case {
        uint16_t shared;
        bool state;  // a mirrored state exists
        bool drawn;  // the second display shows it
    };
    const Case cases[] = {
        {2 * 256 + 6, true, false},   // this user's own help menu: never mirrored to itself
        {1 * 256 + 6, true, true},    // another user's
        {1 * 256 + 0, false, false},  // closed
        {1 * 256 + 6, true, true},
        {1 * 256 + 7, false, false},  // no menu of that id
        {40 * 256 + 6, false, false},  // no such user slot
        {0 * 256 + 6, true, true},
    };
    for (const Case& c : cases) {
        Frame(c.shared);
        Frame(c.shared);  // the second frame draws with the shared transform
        const std::string drawn = TakeRemote();
        EXPECT_EQ(m_machine->GetRemoteState() != nullptr, c.state) << c.shared;
        EXPECT_EQ(drawn.find("bind 0") != std::string::npos, c.drawn) << c.shared << ": " << drawn;
        EXPECT_EQ(drawn.find("draw open") != std::string::npos, c.drawn) << c.shared << ": " << drawn;
    }
    // Shown while the id stays: made once per change of menu, not per frame.
    const int made = m_machine->GetRemoteStateCreations();
    for (int i = 0; i < 10; ++i) Frame(6);
    EXPECT_EQ(m_machine->GetRemoteStateCreations(), made);
}

TEST_F(RemoteMenusTest, AMirroredMenuHasNoEffectHere) {
    m_project = std::make_unique<FakeProject>("shared", 3, 0);
    m_machine->PushState<IdleMenuState>();
    const size_t stack = m_machine->GetStateCount();
    MenuState* top = m_machine->GetCurrentState();
    m_session.sent.clear();
    Frame(1 * 256 + DenseVoxelActionMenuState::k_menuId);
    auto* mirrored = dynamic_cast<DenseVoxelActionMenuState*>(m_machine->GetRemoteState());
    ASSERT_NE(mirrored, nullptr);
    ASSERT_NE(mirrored->GetRoot(), nullptr);
    // Its commands, sent on every channel, reach nothing of it.
    for (uint8_t mask : {MenuMask::k_state, MenuMask::k_wrist, uint8_t(0xFF)}) {
        for (const char* action : {"shader_preset", "volaction_regen_content", "frameHzSlider", "select_project"}) {
            MenuEvent event;
            event.action = action;
            event.argument = "2";
            event.value = 3.0f;
            m_events.SendEvent(event, mask);
        }
    }
    Frame(1 * 256 + DenseVoxelActionMenuState::k_menuId);
    EXPECT_EQ(m_machine->GetStateCount(), stack);
    EXPECT_EQ(m_machine->GetCurrentState(), top);
    EXPECT_EQ(Join(m_project->m_journal), "");
    EXPECT_TRUE(m_calls.empty()) << m_calls.front();
    EXPECT_EQ(Join(m_session.sent), "");  // nothing shared: the local top state is unchanged
    EXPECT_FALSE(mirrored->IsRebuildPending());

    // The same menu with the project under review pushes no review list anywhere.
    m_project->m_review = true;
    Frame(0);
    Frame(1 * 256 + DenseVoxelActionMenuState::k_menuId);
    EXPECT_EQ(m_machine->GetStateCount(), stack);
}

// The configuration and transfer-function menus mirrored: shown on the second display, and
// neither the presenter's controls (sent here on every channel) nor the mirror's going touch
// the local settings, the local function, its lock or what the room hears.
TEST_F(RemoteMenusTest, MirroredConfigurationAndTransferFunctionMenusAreShownOnly) {
    TransferFunction function({{0.0f, glm::vec3(0.0f)}, {1.0f, glm::vec3(1.0f)}}, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    std::vector<std::string> tfCalls;
    TransferFunctionMenuServices tf;
    tf.transferFunction = [&function]() -> TransferFunction* { return &function; };
    tf.histogram = [] { return std::vector<glm::vec4>(64, glm::vec4(1.0f)); };
    tf.createHistogram = [&tfCalls] { tfCalls.push_back("create histogram"); };
    tf.keyFrameTime = [] { return std::make_pair(int32_t(0), int32_t(10)); };
    tf.recordKeyFrame = [&tfCalls](int32_t, int32_t) { tfCalls.push_back("key frame"); };
    tf.clientState = [] { return int32_t(2); };
    tf.publish = [&tfCalls](const auto&, const auto&) { tfCalls.push_back("publish"); };
    tf.setViewVisible = [&tfCalls](int view, bool) { tfCalls.push_back("view " + std::to_string(view)); };
    tf.hideCursor = [&tfCalls](int) { tfCalls.push_back("hide cursor"); };
    m_machine->Services().Hand(std::move(tf));
    m_machine->PushState<IdleMenuState>();
    const size_t stack = m_machine->GetStateCount();
    MenuState* top = m_machine->GetCurrentState();

    struct Case {
        uint8_t menu;
        std::vector<const char*> actions;
    };
    const Case cases[] = {
        {ConfigMenuState::k_menuId,
         {"scaleBar", "demoMode", "button_audioTab", "select_audio_output", "useSpatialAudio", "button_startExhibitMode",
          "volaction_close"}},
        {TransferFunctionMenuState::k_menuId,
         {"dragHistogram", "addColor", "removeColor", "colorSliderChange", "slide_hue", "transferFunction_exit"}},
    };
    for (const Case& c : cases) {
        ConfigManager::SetBoolVariable("scaleBar", true);
        ConfigManager::SetBoolVariable("demoMode", false);
        const auto colours = function.GetColorStops();
        const auto opacity = function.GetAlphaStops();
        m_session.sent.clear();
        Frame(1 * 256 + c.menu);
        Frame(1 * 256 + c.menu);
        MenuState* mirrored = m_machine->GetRemoteState();
        ASSERT_NE(mirrored, nullptr) << int(c.menu);
        EXPECT_EQ(mirrored->GetMenuId(), c.menu);
        ASSERT_NE(mirrored->GetRoot(), nullptr) << int(c.menu);
        EXPECT_NE(TakeRemote().find("draw open"), std::string::npos) << int(c.menu);
        for (uint8_t mask : {MenuMask::k_state, MenuMask::k_wrist, uint8_t(0xFF)})
            for (const char* action : c.actions) {
                MenuEvent event;
                event.action = action;
                event.argument = "No Output";
                event.value = 0.25f;
                event.value2 = 0.5f;
                event.inProgress = true;
                m_events.SendEvent(event, mask);
            }
        Frame(1 * 256 + c.menu);
        EXPECT_EQ(m_machine->GetRemoteState(), mirrored) << int(c.menu);
        EXPECT_EQ(m_machine->GetStateCount(), stack) << int(c.menu);
        EXPECT_EQ(m_machine->GetCurrentState(), top) << int(c.menu);
        EXPECT_TRUE(ConfigManager::GetBoolVariable("scaleBar")) << int(c.menu);
        EXPECT_FALSE(ConfigManager::GetBoolVariable("demoMode")) << int(c.menu);
        EXPECT_EQ(function.GetColorStops(), colours) << int(c.menu);
        EXPECT_EQ(function.GetAlphaStops(), opacity) << int(c.menu);
        EXPECT_EQ(Join(tfCalls), "") << int(c.menu);
        EXPECT_EQ(Join(m_session.sent), "") << int(c.menu);
    }

    // The local editor's drag holds the lock while the presenter closes the mirrored editor:
    // the room's function still waits for the drag's end.
    function.SetLocked(true);
    function.SetStops({{0.0f, glm::vec3(1.0f, 0.0f, 0.0f)}, {1.0f, glm::vec3(0.0f, 0.0f, 1.0f)}}, {{0.5f, 1.0f}});
    Frame(0);
    EXPECT_EQ(m_machine->GetRemoteState(), nullptr);
    EXPECT_TRUE(function.HasPendingStops()) << "the mirror released the local editor's lock";
    function.SetLocked(false);
    EXPECT_FALSE(function.HasPendingStops());
}

TEST_F(RemoteMenusTest, ATreelessMirrorIsNotMadeAgainEveryFrame) {
    // Without a project the volume menu has no tree.
    Frame(1 * 256 + DenseVoxelActionMenuState::k_menuId);
    ASSERT_NE(m_machine->GetRemoteState(), nullptr);
    EXPECT_EQ(m_machine->GetRemoteState()->GetRoot(), nullptr);
    for (int i = 0; i < 30; ++i) Frame(1 * 256 + DenseVoxelActionMenuState::k_menuId);
    EXPECT_EQ(m_machine->GetRemoteStateCreations(), 1);
    EXPECT_EQ(TakeRemote().find("bind"), std::string::npos);
    // Once the project has come, a later try builds it and it is drawn.
    m_project = std::make_unique<FakeProject>("late", 1, 0);
    for (int i = 0; i < 60; ++i) Frame(1 * 256 + DenseVoxelActionMenuState::k_menuId);
    EXPECT_EQ(m_machine->GetRemoteStateCreations(), 2);
    ASSERT_NE(m_machine->GetRemoteState()->GetRoot(), nullptr);
    EXPECT_NE(TakeRemote().find("bind 0"), std::string::npos);
}

TEST_F(RemoteMenusTest, PresenterLaserLinesByWorldStateVersion) {
    const glm::vec3 hand(1.0f, 2.0f, 3.0f);
    m_world.hands[1] = {At(hand), At(hand)};
    m_world.roomOffset = glm::vec3(10.0f, 0.0f, 0.0f);
    m_remote.m_distance = 2.0f;
    struct Case {
        int32_t version;
        glm::vec3 origin;
        glm::vec3 direction;
    };
    const glm::vec3 tiltedGrip(0.0f, -0.03804136f * 0.8660254f + 0.07037652f * 0.5f,
                               -0.03804136f * -0.5f + 0.07037652f * 0.8660254f);
    for (const Case& c : {Case{23, hand, {0.0f, 0.0f, -1.0f}},  // world space: no tilt, no offset
                          Case{24, hand + tiltedGrip, {0.0f, -0.5f, -0.8660254f}}}) {
        m_world.version = c.version;
        Frame(1 * 256 + 6);
        m_world.lasers.clear();
        Frame(1 * 256 + 6);
        ASSERT_EQ(m_world.lasers.size(), 2u) << c.version;  // right and left hand
        for (const auto& [from, to] : m_world.lasers) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(from[k], c.origin[k] + 0.05f * c.direction[k], 1e-5f) << c.version << " axis " << k;
                EXPECT_NEAR(to[k], c.origin[k] + 2.0f * c.direction[k], 1e-5f) << c.version << " axis " << k;
            }
        }
    }
    // The presenter's own instance draws no lines, nor does a ray that misses.
    m_world.lasers.clear();
    m_session.userId = 1;
    Frame(1 * 256 + 6);
    m_session.userId = 2;
    m_remote.m_distance = -1.0f;
    Frame(1 * 256 + 6);
    EXPECT_TRUE(m_world.lasers.empty());
}

TEST_F(RemoteMenusTest, DamagedSharedValuesAreIgnored) {
    Frame(1 * 256 + 6);
    m_world.menu = At({0.0f, 1.5f, -1.0f});
    Frame(1 * 256 + 6);
    EXPECT_EQ(m_remote.m_handle, m_world.menu);
    const glm::mat4 good = m_world.menu;
    m_world.menu[1][1] = NAN;
    m_world.hands[1][1][3][0] = INFINITY;
    m_world.hands[1][0][0][2] = NAN;
    m_world.lasers.clear();
    Frame(1 * 256 + 6);
    EXPECT_EQ(m_remote.m_handle, good);  // the display stays where it was
    EXPECT_TRUE(m_world.lasers.empty());
    // A slot whose hand is no number shows no radial menu.
    m_world.slots = 1u << 1;
    m_world.radial[1] = 1u << 1;
    Frame(1 * 256 + 6);
    EXPECT_EQ(m_machine->GetRemoteRadialOpen(true), 0u);
}

TEST_F(RemoteMenusTest, EachUsersRadialMenuStaysWhereItOpenedUntilReopened) {
    m_world.slots = (1u << 3) | (1u << 5) | (1u << 2);
    auto move = [this](int slot, float x) { m_world.hands[size_t(slot)][0] = At({x, 1.0f, 0.0f}); };
    move(3, 1.0f);
    move(5, 5.0f);
    m_world.radial[0] = (1u << 3) | (1u << 5) | (1u << 2);  // the local user's own (2) is not shown
    Frame(0);
    const std::string first = TakeRemote();
    EXPECT_NE(first.find("radial left 1.000000 sel 3"), std::string::npos) << first;
    EXPECT_NE(first.find("radial left 5.000000 sel 5"), std::string::npos) << first;
    EXPECT_EQ(first.find("sel 2"), std::string::npos) << first;
    move(3, 2.0f);
    move(5, 6.0f);
    Frame(0);
    EXPECT_EQ(m_machine->GetRemoteRadialTransform(3, false)[3][0], 1.0f);
    EXPECT_EQ(m_machine->GetRemoteRadialTransform(5, false)[3][0], 5.0f);
    // Slot 3 closes and opens again: at the hand's new place; slot 5 stays.
    m_world.radial[0] = 1u << 5;
    Frame(0);
    m_world.radial[0] = (1u << 3) | (1u << 5);
    Frame(0);
    EXPECT_EQ(m_machine->GetRemoteRadialTransform(3, false)[3][0], 2.0f);
    EXPECT_EQ(m_machine->GetRemoteRadialTransform(5, false)[3][0], 5.0f);
    EXPECT_EQ(m_machine->GetRemoteRadialOpen(false), (1u << 3) | (1u << 5));
    // Not in a room and no narration playing: nothing is read or shown.
    m_session.clientState = 1;
    TakeRemote();
    Frame(0);
    EXPECT_EQ(TakeRemote().find("radial"), std::string::npos);
}

}  // namespace remotemenustest
