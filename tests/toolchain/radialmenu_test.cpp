// A tool's radial menu driven by its controller, headless: it opens at the hand only with a
// bound section, follows the controller from section to section with one pulse per change,
// activates on release and closes as its Part of the tool says; the counting tool's menu
// through the tool chains toggles the project's points.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzgui/kzguigraphics.h"
#include "rendering/kzgui/kzguilabel.h"
#include "rendering/kzgui/kzguiloader.h"
#include "menustates/menustatemachine.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchainmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using R = RadialMenuComponent;

// A hand that counts its haptic pulses.
class Hand : public KZ::VR::DesktopController {
public:
    Hand() : DesktopController("right") {}
    void TriggerHapticPulse(float, int) override { ++pulses; }
    int pulses = 0;
};

// The controller opens the menu at (0, -1, 1), the user's centre at the origin: the menu faces
// +y, its side direction is -x (so "left" lies towards +x) and z is up.
const glm::vec3 k_open(0.0f, -1.0f, 1.0f);
const glm::vec3 k_up(0.0f, 0.0f, 0.1f), k_left(0.1f, 0.0f, 0.0f);

class RadialMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        ConfigManager::SetBoolVariable("demoMode", false);
        KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
        m_display.InitGeometry({1.175f, 0.4f}, 0.5f, {72, 72});
        m_display.SetControllers(m_hand, m_left);
        m_machine = std::make_unique<MenuStateMachine>(&m_display);
        ASSERT_NE(m_machine->GetRadialMenuTemplate(), nullptr) << "the shipped RadialMenu.xml";
        RadialMenuServices services;
        services.display = &m_display;
        services.menus = [this] { return m_machine.get(); };
        services.lines = &m_lines;
        services.sharing = [this] { return m_sharing; };
        services.report = [this](bool right, bool open, uint8_t section) {
            Log(std::string("report ") + (right ? "R" : "L") + (open ? " open " : " closed ") + std::to_string(section));
        };
        m_radial = std::make_unique<R>(services, true);
        m_hand->SetPosition(k_open);
    }
    void Log(const std::string& line) { m_log += line + ";"; }
    // Binds the logging callbacks of a section's events.
    void Bind(int section, std::initializer_list<int> events) {
        static const char* const k_names[] = {"enter", "leave", "click", "hold"};
        for (int event : events)
            m_radial->SetCallback(section, event, [this, section, event] { Log(std::string(k_names[event]) + " " + std::to_string(section)); });
    }
    void Pad(bool press) {
        if (press)
            m_radial->OnButtonPress(m_hand, KZ::VR::ButtonPad);
        else
            m_radial->OnButtonUnpress(m_hand, KZ::VR::ButtonPad);
    }
    void MoveTo(const glm::vec3& offset) {
        m_hand->SetPosition(k_open + offset);
        m_radial->Update(m_hand, 0.011f);
    }
    std::string TakeLog() { return std::exchange(m_log, std::string()); }

    VirtualDisplay m_display;
    GeometryRenderer m_lines{0};
    std::shared_ptr<Hand> m_hand = std::make_shared<Hand>();
    std::shared_ptr<KZ::VR::DesktopController> m_left = std::make_shared<KZ::VR::DesktopController>("left");
    std::unique_ptr<MenuStateMachine> m_machine;
    std::unique_ptr<R> m_radial;
    bool m_sharing = false;
    std::string m_log;
};

TEST_F(RadialMenuTest, OpensAtTheHandOnlyWithABoundSection) {
    Pad(true);
    EXPECT_FALSE(m_radial->IsOpen()) << "a menu without any callback does not open";
    Pad(false);
    ConfigManager::SetBoolVariable("demoMode", true);
    Bind(R::k_left, {R::k_click});
    Pad(true);
    EXPECT_FALSE(m_radial->IsOpen()) << "demo mode blocks opening";
    Pad(false);
    ConfigManager::SetBoolVariable("demoMode", false);
    Pad(true);
    ASSERT_TRUE(m_radial->IsOpen());
    EXPECT_TRUE(m_display.IsViewVisible(5)) << "the right hand's radial view";
    EXPECT_EQ(m_display.GetRadial().GetActiveSections(true), 0b0100u);
    EXPECT_EQ(m_machine->GetRadialMenuHandler(true), m_radial->GetVisual()) << "the view draws this tool's menu";
    const glm::mat4 placed = m_display.GetRadialTransform(true);
    EXPECT_EQ(glm::vec3(placed[3]), k_open);
    EXPECT_EQ(glm::vec3(placed[2]), glm::vec3(0, 1, 0)) << "facing the user's centre";
    EXPECT_EQ(glm::vec3(placed[1]), glm::vec3(0, 0, 1)) << "upright";
    // Only the left section can be entered: straight up is the centre.
    MoveTo(k_up);
    EXPECT_EQ(m_radial->GetSection(), R::k_center);
    EXPECT_EQ(m_hand->pulses, 0);
    MoveTo(k_left);
    EXPECT_EQ(m_radial->GetSection(), R::k_left);
    EXPECT_EQ(m_hand->pulses, 1);
}

TEST_F(RadialMenuTest, SectionsFollowTheControllerWithEnterLeaveAndHold) {
    for (int section = R::k_up; section <= R::k_right; ++section) Bind(section, {R::k_enter, R::k_leave, R::k_hold});
    Pad(true);
    TakeLog();
    const struct {
        glm::vec3 offset;
        int section;
        int pulses;
        const char* log;
    } steps[] = {
        {k_up, R::k_up, 1, "enter 0;hold 0;"},
        {k_up * 1.2f, R::k_up, 1, "hold 0;"},  // inside the same sphere: no new pulse
        {k_left, R::k_left, 2, "leave 0;enter 2;hold 2;"},
        {-k_left, R::k_right, 3, "leave 2;enter 3;hold 3;"},
        {-k_up, R::k_down, 4, "leave 3;enter 1;hold 1;"},
        {glm::vec3(0.0f), R::k_center, 4, "leave 1;"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.log);
        MoveTo(step.offset);
        EXPECT_EQ(m_radial->GetSection(), step.section);
        EXPECT_EQ(m_hand->pulses, step.pulses);
        EXPECT_EQ(TakeLog(), step.log);
    }
    EXPECT_EQ(m_display.GetRadial().GetSelected(true), R::k_center) << "the display marks the selection";
    // Carried 0.6 away it closes without a click.
    MoveTo({0.0f, 0.6f, 0.0f});
    EXPECT_FALSE(m_radial->IsOpen());
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(RadialMenuTest, ReleasesActivateOrKeepTheMenuOpen) {
    Bind(R::k_up, {R::k_click});
    Bind(R::k_left, {R::k_click});
    // A release at the centre leaves it open; a second press and release closes it.
    Pad(true);
    MoveTo(glm::vec3(0.0f));
    Pad(false);
    EXPECT_TRUE(m_radial->IsOpen());
    Pad(true);
    Pad(false);
    EXPECT_FALSE(m_radial->IsOpen());
    EXPECT_EQ(TakeLog(), "");
    // A release over a bound section clicks it and closes.
    Pad(true);
    MoveTo(k_up);
    Pad(false);
    EXPECT_EQ(TakeLog(), "click 0;");
    EXPECT_FALSE(m_radial->IsOpen());
    EXPECT_EQ(m_radial->GetSection(), R::k_none);
    // The trigger pressed while open is the menu's, and its release activates.
    m_hand->SetPosition(k_open);
    Pad(true);
    Pad(false);
    MoveTo(k_left);
    EXPECT_TRUE(m_radial->OnButtonPress(m_hand, KZ::VR::ButtonTrigger));
    EXPECT_TRUE(m_radial->OnButtonUnpress(m_hand, KZ::VR::ButtonTrigger));
    EXPECT_EQ(TakeLog(), "click 2;");
    EXPECT_FALSE(m_radial->IsOpen());
    EXPECT_FALSE(m_radial->OnButtonPress(m_hand, KZ::VR::ButtonTrigger)) << "closed: the trigger is the tool's";
}

// A trigger released while the menu is closed places it at the hand too; opening it there
// afterwards must still put the sections around the hand.
TEST_F(RadialMenuTest, OpeningWhereATriggerPlacedItStillPlacesTheSections) {
    Bind(R::k_up, {R::k_click});
    EXPECT_FALSE(m_radial->OnButtonUnpress(m_hand, KZ::VR::ButtonTrigger));
    Pad(true);
    MoveTo(k_up);
    EXPECT_EQ(m_radial->GetSection(), R::k_up);
    Pad(false);
    EXPECT_EQ(TakeLog(), "click 0;");
}

// Dashed guides: hand to centre, and from behind the centre towards each active section.
TEST_F(RadialMenuTest, GuidesLeadToTheActiveSectionsOnly) {
    Bind(R::k_up, {R::k_click});
    Bind(R::k_right, {R::k_click});
    Pad(true);
    MoveTo({0.0f, 0.0f, -0.2f});  // below the centre, in no section
    const glm::vec3 centre = k_open, hand = k_open + glm::vec3(0.0f, 0.0f, -0.2f);
    const glm::vec3 side(-1, 0, 0), up(0, 0, 1), towards(0, 1, 0);
    const glm::vec3 back = centre - 0.05f * towards;
    // The segments the dashes must lie on: to the centre, to up and to right.
    const std::pair<glm::vec3, glm::vec3> segments[] = {
        {hand, centre},
        {back, centre + 0.1f * (0.5f * up - 0.5f * towards)},
        {back, centre + 0.1f * (0.5f * side - 0.5f * towards)}};
    std::array<int, 3> onSegment{};
    const auto& vertices = m_lines.GetVertices();
    ASSERT_FALSE(m_lines.GetLineIndices().empty());
    for (const GeometryVertex& v : vertices) {
        const glm::vec3 p = v.position;
        int found = -1;
        for (int s = 0; s < 3; ++s) {
            const glm::vec3 a = segments[s].first, b = segments[s].second;
            if (glm::length(p - a) + glm::length(b - p) - glm::length(b - a) < 1e-4f) found = s;
        }
        ASSERT_NE(found, -1) << "a dash off the guides at " << p.x << " " << p.y << " " << p.z;
        ++onSegment[static_cast<size_t>(found)];
    }
    for (int s = 0; s < 3; ++s) EXPECT_GT(onSegment[static_cast<size_t>(s)], 0) << "guide " << s;
}

TEST_F(RadialMenuTest, ReportsToTheRoomOnlyWhileShared) {
    Bind(R::k_up, {R::k_click});
    Pad(true);
    MoveTo(k_up);
    EXPECT_EQ(TakeLog(), "") << "no room, no recording";
    m_sharing = true;
    MoveTo(k_up);
    Pad(false);
    MoveTo(k_up);
    EXPECT_EQ(TakeLog(), "report R open 0;click 0;report R closed 5;");
}

TEST_F(RadialMenuTest, LabelsSuffixesAndTheVisualsLifetime) {
    EXPECT_EQ(m_radial->GetLabel(R::k_up), "");
    m_radial->SetLabel(R::k_left, "Hide Points");
    EXPECT_EQ(m_radial->GetLabel(R::k_left), "Hide Points");
    auto* label = dynamic_cast<KZ::GUILabel*>(m_radial->GetVisual()->FindElement("SectionLeftLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_text, "Hide Points") << "shown on the radial view";
    const struct {
        const char* suffix;
        int section;
    } suffixes[] = {{"_up", 0}, {"_down", 1}, {"_left", 2}, {"_right", 3}, {"_center", 4}, {"up", 5}, {"_Right", 5}, {"", 5}};
    for (const auto& row : suffixes) EXPECT_EQ(R::SectionFromSuffix(row.suffix), row.section) << row.suffix;
    // A tool's menu that goes away leaves the hand its loaded one, not a dangling visual.
    m_radial->RegisterRadialHandler(true);
    KZ::GUIElement* own = m_machine->GetRadialMenuHandler(false);
    m_radial.reset();
    EXPECT_NE(m_machine->GetRadialMenuHandler(true), nullptr);
    EXPECT_EQ(m_machine->GetRadialMenuHandler(false), own);
}

// An icon shows on its own section only, and a section given no icon (or its icon taken
// back) shows none.
TEST_F(RadialMenuTest, IconsShowOnTheirSectionOfTheView) {
    KZ::GUIElement* visual = m_radial->GetVisual();
    ASSERT_NE(visual, nullptr);
    const char* const names[] = {"SectionUpIcon", "SectionDownIcon", "SectionLeftIcon", "SectionRightIcon"};
    m_radial->SetIcon(R::k_down, "x.pvr");
    m_radial->SetIcon(R::k_right, "checkMark.pvr");
    m_radial->SetIcon(R::k_right, "");
    for (int section = R::k_up; section <= R::k_right; ++section) {
        KZ::GUIElement* icon = visual->FindElement(names[section]);
        ASSERT_NE(icon, nullptr) << names[section];
        EXPECT_EQ(icon->IsVisible(), section == R::k_down) << names[section];
    }
    EXPECT_EQ(m_radial->GetIcon(R::k_down), "x.pvr");
    EXPECT_EQ(m_radial->GetIcon(R::k_right), "");
    m_radial->SetIcon(7, "x.pvr");  // no such section: nothing to show it on
}

// The counting tool in the right hand: the touch pad opens its menu with the project's points
// shown; up and release hides them. Without a project the menu stays shut.
TEST(CountingToolRadialMenu, TogglesThePointsThroughTheToolChains) {
    KZ::GUIGraphics::SetEnabled(false);
    ConfigManager::SetBoolVariable("demoMode", false);
    KZ::GUILoader::GetInstance().SetColorVariablesPath("Menus/");
    VirtualDisplay display;
    display.InitGeometry({1.175f, 0.4f}, 0.5f, {72, 72});
    auto owned = std::make_unique<MenuStateMachine>(&display);
    MenuStateMachine& machine = *owned;
    CountingPointManager points;
    bool projectOpen = false;
    ToolchainServices services;
    services.display = &display;
    services.menus = &machine;
    services.countingPoints = [&]() { return projectOpen ? &points : nullptr; };
    ToolchainManager tools(services);
    ASSERT_TRUE(tools.GetToolFactory().LoadToolListText(
        "<tools><tool name=\"CountingTool\" displayName=\"Counting\" radial=\"true\"/><tool name=\"LabelTool\"/></tools>"));
    auto right = std::make_shared<KZ::VR::DesktopController>("right");
    auto left = std::make_shared<KZ::VR::DesktopController>("left");
    tools.OnControllersChanged({right, left}, left, right);
    ASSERT_TRUE(tools.SetTool(true, "CountingTool"));
    right->SetPosition(k_open);
    auto frame = [&](const glm::vec3& offset) {
        right->SetPosition(k_open + offset);
        tools.Update(0.011f);
    };
    tools.OnButtonPress(right, left, KZ::VR::ButtonPad);
    EXPECT_FALSE(display.IsViewVisible(5)) << "no project, no points: nothing to offer";
    tools.OnButtonUnpress(right, left, KZ::VR::ButtonPad);
    projectOpen = true;
    ASSERT_TRUE(points.GetShowCount());
    tools.OnButtonPress(right, left, KZ::VR::ButtonPad);
    ASSERT_TRUE(display.IsViewVisible(5));
    EXPECT_EQ(display.GetRadial().GetActiveSections(true), 0b0101u) << "up and left";
    RadialMenuComponent* radial = tools.GetRadialMenu(true);
    ASSERT_NE(radial, nullptr);
    EXPECT_EQ(radial->GetLabel(R::k_up), "Hide Points");
    EXPECT_EQ(radial->GetLabel(R::k_left), "Show Points Outside ROI") << "hidden at first";
    EXPECT_EQ(machine.GetRadialMenuHandler(true), radial->GetVisual());
    frame(k_up);
    tools.OnButtonUnpress(right, left, KZ::VR::ButtonPad);
    EXPECT_FALSE(points.GetShowCount());
    EXPECT_FALSE(points.GetShowOutsideROI()) << "the other section untouched";
    EXPECT_FALSE(display.IsViewVisible(5));
    // Another tool takes the hand: it has no radial menu, and the trigger is the menus' again.
    ASSERT_TRUE(tools.SetTool(true, "LabelTool"));
    EXPECT_EQ(tools.GetRadialMenu(true), nullptr);
    // The session ends machine first (the tools still hold the counting tool's radial menu).
    ASSERT_TRUE(tools.SetTool(false, "CountingTool"));
    tools.DetachMenus();
    owned.reset();
    tools.ResetToolchains();  // the old tool chains and their radial menus go: no call reaches the machine
}

}  // namespace

namespace {

// Opened right above the user's centre there is no horizontal way to face: the menu keeps the
// orientation it had (no zero or made-up direction), and its sections still work.
TEST_F(RadialMenuTest, AboveTheCentreTheMenuKeepsItsLastOrientation) {
    Bind(R::k_left, {R::k_click});
    Pad(true);
    const glm::mat4 first = m_display.GetRadialTransform(true);
    Pad(false);
    Pad(true);
    Pad(false);  // the second release closes it
    ASSERT_FALSE(m_radial->IsOpen());
    m_hand->SetPosition({0.0f, 0.0f, 1.2f});
    Pad(true);
    ASSERT_TRUE(m_radial->IsOpen());
    const glm::mat4 above = m_display.GetRadialTransform(true);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(glm::vec3(above[c]), glm::vec3(first[c])) << "column " << c;
    EXPECT_EQ(glm::vec3(above[3]), glm::vec3(0.0f, 0.0f, 1.2f));
    m_hand->SetPosition(glm::vec3(0.0f, 0.0f, 1.2f) + k_left);
    m_radial->Update(m_hand, 0.011f);
    EXPECT_EQ(m_radial->GetSection(), R::k_left);
}

}  // namespace
