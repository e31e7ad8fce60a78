// Each hand's tool: the defaults a new controller gets, a short grip click that swaps back
// with a pulse, events reaching only the active tool's components, and the usage times.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cmath>
#include <limits>

#include "configsettings/configmanager.h"
#include "kzframework/kzcamera.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "toolchain/componentregistry.h"
#include "toolchain/defaulttoolmenuaction.h"
#include "toolchain/defaulttoolobjectmover.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolchainmanager.h"
#include "toolchain/toollogic.h"

namespace {

class PulseController : public KZ::VR::IHandController {
public:
    explicit PulseController(std::string name) : IHandController(std::move(name), 1) {}
    const std::list<glm::vec2>& GetAxes() override { return m_axes; }
    const std::list<int>& GetButtonStates() override { return m_buttons; }
    void TriggerHapticPulse(float milliseconds, int axis) override { pulses.push_back({milliseconds, axis}); }
    std::vector<std::pair<float, int>> pulses;

private:
    std::list<glm::vec2> m_axes;
    std::list<int> m_buttons;
};

// Counts the presses that reach it.
class PressCounter : public ToolComponent {
public:
    using TypeFamily = PressCounter;
    using ToolComponent::ToolComponent;
    bool OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int) override {
        ++presses;
        return true;
    }
    int presses = 0;
};

const char* const k_handList = R"(<tools>
  <tool name="transformTool"><component class="TransformationTool"/><component class="Counter"/>
    <component class="DefaultToolScene"/><component class="DefaultToolDevices"/></tool>
  <tool name="CutplaneTool"><component class="CutPlane"/><component class="Counter"/>
    <component class="DefaultToolScene"/><component class="DefaultToolDevices"/></tool>
  <tool name="LabelTool"><component class="DefaultToolScene"/></tool>
  <tool name="PartsTool"><component class="DefaultToolScene"/><component class="DefaultToolDevices"/>
    <component class="DefaultToolMenuAction"/><component class="DefaultToolObjectMover"/>
    <component class="RadialMenuComponent"/></tool>
</tools>)";

class HandToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::SetBoolVariable("demoMode", false);
        auto registry = std::make_shared<ComponentRegistry>();
        registry->RegisterAll();
        registry->Register<PressCounter>("Counter");
        ToolchainServices services;
        services.registry = registry;
        services.demoMode = [] { return ConfigManager::GetBoolVariable("demoMode"); };
        services.logToolTime = [this](const std::string& key, float seconds) { m_times[key] += seconds; };
        services.reportToolNames = [this](const std::string& r, const std::string& l) { m_reports.push_back(r + "|" + l); };
        services.remoteHands = [this](std::vector<RemoteHand>& hands) { hands = m_remote; };
        services.roomLacksToolNames = [this] { return m_roomLacksNames; };
        services.objects = &m_objects;
        m_tools = std::make_unique<ToolchainManager>(services);
        ASSERT_TRUE(m_tools->GetToolFactory().LoadToolListText(k_handList));
    }
    void TearDown() override { ConfigManager::SetBoolVariable("demoMode", false); }
    void Connect() { m_tools->OnControllersChanged({m_right, m_left}, m_left, m_right); }
    // A grip held for `seconds` in frames of 10 ms.
    void Grip(const std::shared_ptr<PulseController>& hand, float seconds) {
        m_tools->OnButtonPress(hand, nullptr, KZ::VR::ButtonGrip);
        for (float t = 0.0f; t < seconds - 1e-4f; t += 0.01f) m_tools->Update(0.01f);
        m_tools->OnButtonUnpress(hand, nullptr, KZ::VR::ButtonGrip);
    }
    std::string Tool(bool right) const {
        const ToolchainPtr& tool = m_tools->GetTool(right);
        return tool ? tool->GetName() : "";
    }

    std::shared_ptr<PulseController> m_right = std::make_shared<PulseController>("right");
    std::shared_ptr<PulseController> m_left = std::make_shared<PulseController>("left");
    std::unique_ptr<ToolchainManager> m_tools;
    std::map<std::string, float> m_times;
    std::vector<std::string> m_reports;
    std::vector<RemoteHand> m_remote;
    bool m_roomLacksNames = false;
    ObjectScene m_objects;
};

TEST_F(HandToolsTest, NewHandsStartWithTransformAndAShortGripClickSwapsBack) {
    Connect();
    for (bool right : {true, false}) {
        SCOPED_TRACE(right);
        EXPECT_EQ(Tool(right), "transformTool");
        ASSERT_NE(m_tools->GetPreviousTool(right), nullptr);
        EXPECT_EQ(m_tools->GetPreviousTool(right)->GetName(), "CutplaneTool");
        EXPECT_EQ(m_tools->GetTool(right)->m_controller, right ? m_right : m_left) << "bound to its controller";
        EXPECT_EQ(m_tools->GetTool(right)->m_hand, right ? 1 : 0);
        EXPECT_EQ(m_tools->GetTool(right)->GetDevices()->GetRightController(), m_right);
    }
    EXPECT_TRUE(m_right->IsRightHand());
    EXPECT_FALSE(m_left->IsRightHand());
    EXPECT_EQ(m_reports.back(), "transformTool|transformTool");

    // Held 0.3 s: a grab, not a click.
    Grip(m_right, 0.3f);
    EXPECT_EQ(Tool(true), "transformTool");
    EXPECT_TRUE(m_right->pulses.empty());
    // 0.2 s: the previous tool comes back with a 0.2 ms pulse on axis 0, and swaps again.
    Grip(m_right, 0.2f);
    EXPECT_EQ(Tool(true), "CutplaneTool");
    EXPECT_EQ(m_tools->GetPreviousTool(true)->GetName(), "transformTool");
    ASSERT_EQ(m_right->pulses.size(), 1u);
    EXPECT_FLOAT_EQ(m_right->pulses[0].first, 0.2f);
    EXPECT_EQ(m_right->pulses[0].second, 0);
    EXPECT_EQ(KZ::VR::HapticMicroseconds(m_right->pulses[0].first), 200);
    EXPECT_EQ(Tool(false), "transformTool") << "the other hand keeps its tool";
    Grip(m_right, 0.0f);
    EXPECT_EQ(Tool(true), "transformTool");

    // In demo mode a click never swaps.
    ConfigManager::SetBoolVariable("demoMode", true);
    Grip(m_left, 0.1f);
    EXPECT_EQ(Tool(false), "transformTool");
    EXPECT_TRUE(m_left->pulses.empty());
}

TEST_F(HandToolsTest, EventsReachOnlyTheActiveToolOfThatController) {
    Connect();
    auto* rightCounter = m_tools->GetTool(true)->GetComponent<PressCounter>();
    auto* leftCounter = m_tools->GetTool(false)->GetComponent<PressCounter>();
    ASSERT_TRUE(rightCounter && leftCounter);
    m_tools->OnButtonPress(m_right, m_left, KZ::VR::ButtonTrigger);
    m_tools->OnButtonPress(std::make_shared<PulseController>("stranger"), m_left, KZ::VR::ButtonTrigger);
    m_tools->OnButtonPress(nullptr, m_left, KZ::VR::ButtonTrigger);
    EXPECT_EQ(rightCounter->presses, 1);
    EXPECT_EQ(leftCounter->presses, 0);
    // A tool without devices component is held and heard; an unknown name leaves the hand's tool.
    ASSERT_TRUE(m_tools->SetTool(true, "LabelTool"));
    EXPECT_FALSE(m_tools->SetTool(true, "NoSuchTool"));
    EXPECT_EQ(Tool(true), "LabelTool");
    m_tools->OnButtonPress(m_right, m_left, KZ::VR::ButtonTrigger);
    m_tools->Update(0.01f);
    EXPECT_EQ(rightCounter->presses, 1) << "the old tool hears nothing";
    // Selecting the active tool again is no change: the previous tool stays.
    const size_t reports = m_reports.size();
    ASSERT_TRUE(m_tools->SetTool(true, "LabelTool"));
    EXPECT_EQ(m_tools->GetPreviousTool(true)->GetName(), "transformTool");
    EXPECT_EQ(m_reports.size(), reports);
    // Exhibit mode hands out the defaults again.
    m_tools->SelectDefaultTools();
    EXPECT_EQ(Tool(true), "transformTool");
    EXPECT_EQ(m_tools->GetPreviousTool(true)->GetName(), "CutplaneTool");
}

TEST_F(HandToolsTest, UsageTimeByTheToolsOfBothHands) {
    m_tools->Update(0.5f);
    m_tools->OnControllersChanged({m_right}, nullptr, m_right);
    m_tools->SetTool(true, "CutplaneTool");
    m_tools->Update(0.25f);
    m_tools->OnControllersChanged({m_right, m_left}, m_left, m_right);
    m_tools->Update(0.125f);
    EXPECT_EQ(m_times, (std::map<std::string, float>{{"NoToolR_NoToolL", 0.5f},
                                                      {"CutplaneToolR_NoToolL", 0.25f},
                                                      {"CutplaneToolR_transformToolL", 0.125f}}));
    // A new controller object for a hand starts over with the defaults.
    auto replacement = std::make_shared<PulseController>("right2");
    m_tools->OnControllersChanged({replacement, m_left}, m_left, replacement);
    EXPECT_EQ(Tool(true), "transformTool");
    EXPECT_EQ(m_tools->GetPreviousTool(true)->GetName(), "CutplaneTool");
    EXPECT_EQ(m_tools->GetTool(true)->m_controller, replacement);
}

TEST_F(HandToolsTest, OtherUsersHandsWithUnknownToolsNoDataOrNaNDrawNothing) {
    glm::mat4 placed(1.0f);
    placed[3] = glm::vec4(0.3f, 1.1f, -0.4f, 1.0f);
    glm::mat4 broken = placed;
    broken[1][1] = std::numeric_limits<float>::quiet_NaN();
    m_remote = {{1, true, placed, "transformTool"},   // drawn
                {1, false, placed, "LabelTool"},      // drawn: a tool with a scene
                {2, true, glm::mat4(1.0f), "transformTool"},  // the identity: the hand sends nothing
                {2, false, broken, "transformTool"},  // not a number
                {3, true, placed, "FutureTool"},      // a tool this program does not know
                {3, false, placed, ""}};
    KZ::Camera camera;
    m_tools->NonGUIDraw(camera);
    EXPECT_EQ(m_tools->GetRemoteHandsDrawn(), 2);
    // The display copy was posed at the hand; the working copies were not touched.
    const ToolchainPtr shown = m_tools->GetToolFactory().GetDisplayTool("transformTool", 1);
    ASSERT_TRUE(shown && shown->m_controller);
    EXPECT_EQ(shown->m_controller->GetPosition(), glm::vec3(0.3f, 1.1f, -0.4f));
    EXPECT_EQ(m_tools->GetToolFactory().FindTool("transformTool")->m_controller, nullptr);
}

// The room hears the hands' tools on a change and again whenever its shared state lost them,
// not every frame.
TEST_F(HandToolsTest, RoomThatLostTheToolNamesHearsThemAgain) {
    Connect();
    const size_t reports = m_reports.size();
    m_tools->Update(0.01f);
    EXPECT_EQ(m_reports.size(), reports);
    m_roomLacksNames = true;
    m_tools->Update(0.01f);
    ASSERT_EQ(m_reports.size(), reports + 1);
    EXPECT_EQ(m_reports.back(), "transformTool|transformTool");
    m_roomLacksNames = false;
    m_tools->Update(0.01f);
    EXPECT_EQ(m_reports.size(), reports + 1);
}

// A hand shows its controller's outline while its tip is inside an object it could grab and
// while it holds one, and loses it once it lets go away from it.
TEST_F(HandToolsTest, ControllerOutlineWhileTouchingOrHoldingAnObject) {
    m_objects.Add(std::make_shared<InteractiveSphere>(), "Default");  // radius 0.1 at the origin
    Connect();
    DefaultToolScene* scene = m_tools->GetTool(true)->GetScene();
    ASSERT_NE(scene, nullptr);
    m_right->SetPosition(glm::vec3(0.5f, 0.0f, 0.0f));
    m_left->SetPosition(glm::vec3(-0.5f, 0.0f, 0.0f));
    m_tools->Update(0.01f);
    EXPECT_FALSE(scene->IsHighlighted());
    m_right->SetPosition(glm::vec3(0.05f, 0.0f, 0.0f));
    m_tools->Update(0.01f);
    EXPECT_TRUE(scene->IsHighlighted());
    EXPECT_FALSE(m_tools->GetTool(false)->GetScene()->IsHighlighted()) << "the other hand";
    m_tools->OnButtonPress(m_right, m_left, KZ::VR::ButtonGrip);
    m_right->SetPosition(glm::vec3(0.8f, 0.0f, 0.0f));
    m_tools->Update(0.4f);
    EXPECT_TRUE(m_tools->IsGrabbing(0));
    EXPECT_TRUE(scene->IsHighlighted()) << "held, the object came along";
    m_tools->OnButtonUnpress(m_right, m_left, KZ::VR::ButtonGrip);
    m_right->SetPosition(glm::vec3(2.0f, 0.0f, 0.0f));
    m_tools->Update(0.01f);
    EXPECT_FALSE(scene->IsHighlighted());
}

// A tool list may name the parts the manager drives for every tool: the tool then holds those
// very parts, not copies, so that a grip moves a held object once and each hand keeps one
// pointer; a radial menu the list named gets the session's services on first use.
TEST_F(HandToolsTest, ListedManagerPartsAreTheManagersOwn) {
    auto sphere = std::make_shared<InteractiveSphere>();  // radius 0.1 at the origin
    m_objects.Add(sphere, "Default");
    Connect();
    ASSERT_TRUE(m_tools->SetTool(true, "PartsTool"));
    ASSERT_TRUE(m_tools->SetTool(false, "PartsTool"));
    const ToolchainPtr right = m_tools->GetTool(true);
    const ToolchainPtr left = m_tools->GetTool(false);
    EXPECT_EQ(right->GetComponent<DefaultToolMenuAction>(), &m_tools->GetMenuAction(0));
    EXPECT_EQ(left->GetComponent<DefaultToolMenuAction>(), &m_tools->GetMenuAction(1));
    ASSERT_NE(right->GetComponent<DefaultToolObjectMover>(), nullptr);
    EXPECT_EQ(right->GetComponent<DefaultToolObjectMover>(), left->GetComponent<DefaultToolObjectMover>())
        << "one mover holds both hands, so that two hands can hold one object";

    m_right->SetPosition(glm::vec3(0.05f, 0.0f, 0.0f));
    m_left->SetPosition(glm::vec3(-2.0f, 0.0f, 0.0f));
    m_tools->Update(0.01f);
    m_tools->OnButtonPress(m_right, m_left, KZ::VR::ButtonGrip);
    EXPECT_TRUE(right->GetComponent<DefaultToolObjectMover>()->IsGrabbing(0));
    m_right->SetPosition(glm::vec3(0.55f, 0.0f, 0.0f));
    // Held longer than a click, which would swap the tool back.
    m_tools->Update(0.3f);
    EXPECT_NEAR(sphere->GetModelMatrix()[3].x, 0.5f, 1e-5f) << "moved with the hand, once";
    m_tools->OnButtonUnpress(m_right, m_left, KZ::VR::ButtonGrip);
    EXPECT_FALSE(m_tools->IsGrabbing(0));
    ASSERT_EQ(Tool(true), "PartsTool");

    RadialMenuComponent* radial = m_tools->GetRadialMenu(true);
    ASSERT_NE(radial, nullptr) << "named by the list without the radial flag";
    EXPECT_EQ(radial, right->GetRadialMenu());
    EXPECT_TRUE(radial->HasServices());
}

}  // namespace
