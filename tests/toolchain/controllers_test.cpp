// The controllers through the tool chains: a hand's ray moves its cursor over the menus and
// the trigger clicks the control under it; the grip grabs the display's handle and every
// band follows; a controller neither hand owns changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "interactiveobject/interactiveobject.h"
#include "interactiveobject/objectscene.h"
#include "menustates/menutestsupport.h"
#include "support/expectassertion.h"
#include "support/testsupport.h"
#include "toolchain/componentregistry.h"
#include "toolchain/toolchainmanager.h"
#include "toolchain/toolmenuhandler.h"
#include "virtualdisplay/virtualdisplay.h"
#include "virtualdisplay/virtualdisplaylayout.h"

namespace {

using KZ::VR::DesktopController;

// Counts the trigger presses and releases that reach the hand's tool.
class TriggerCounter : public ToolComponent {
public:
    using TypeFamily = TriggerCounter;
    using ToolComponent::ToolComponent;
    bool OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) override {
        presses += button == KZ::VR::ButtonTrigger;
        return false;
    }
    bool OnButtonUnpress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int button) override {
        releases += button == KZ::VR::ButtonTrigger;
        return false;
    }
    int presses = 0;
    int releases = 0;
};

class ControllersTest : public ::testing::Test {
protected:
    void SetUp() override {
        KZ::GUIGraphics::SetEnabled(false);
        m_display.InitGeometry({1.175f, 0.4f}, 0.5f, {72, 72});
        m_display.SetEventManager(&m_events);
        // The bands stand where the handle puts them: here around the origin.
        m_display.SetHandleObjectTransform(m_display.GetLayout().GetHandleOffset());
        m_display.SetEnabled(true);
        m_objects.Add(m_display.GetHandleObject(), "Default");
        m_machine = std::make_unique<MenuStateMachine>(&m_fake);
        m_machine->BindInputs(m_session.Services(&m_input, &m_events));
        m_state = m_machine->PushState<MenuTest::TestState>(m_journal, MenuTest::TestStateOptions{"A"});
        // The state's button fills the middle of the main view.
        const VirtualDisplayLayout& layout = m_display.GetLayout();
        m_state->GetRoot()->Update(layout.GetSurface(layout.GetTargetSize(0)), 0.0f, true);
        ToolchainServices services;
        services.display = &m_display;
        services.menus = m_machine.get();
        services.objects = &m_objects;
        m_tools = std::make_unique<ToolchainManager>(services);
        m_tools->OnControllersChanged({m_right, m_left}, m_left, m_right);
        m_journal.clear();
    }
    // Points a hand from `at` along its -Z turned `angle` from -Z towards +X.
    static void Aim(DesktopController& hand, const glm::vec3& at, float angle) {
        hand.SetPosition(at);
        hand.SetRotation(glm::rotate(glm::mat4(1.0f), -angle, glm::vec3(0, 1, 0)));
    }
    void Click(const KZ::VR::IControllerPtr& hand) {
        m_tools->OnButtonPress(hand, nullptr, KZ::VR::ButtonTrigger);
        m_tools->OnButtonUnpress(hand, nullptr, KZ::VR::ButtonTrigger);
    }

    MenuTest::Journal m_journal;
    MenuTest::FakeDisplay m_fake{m_journal};
    MenuTest::FakeSession m_session;
    InputManager m_input;
    KZ::EventManager m_events;
    VirtualDisplay m_display;
    ObjectScene m_objects;
    std::unique_ptr<MenuStateMachine> m_machine;
    MenuTest::TestState* m_state = nullptr;
    std::unique_ptr<ToolchainManager> m_tools;
    std::shared_ptr<DesktopController> m_right = std::make_shared<DesktopController>("right");
    std::shared_ptr<DesktopController> m_left = std::make_shared<DesktopController>("left");
};

TEST_F(ControllersTest, TriggerClicksWhereTheHandPoints) {
    Aim(*m_right, {0, 0, 0}, 0.0f);
    Aim(*m_left, {0, 0, 0}, -0.45f);  // on the main view, off the button
    m_tools->Update(0.016f);
    EXPECT_EQ(m_tools->GetMenuAction(0).GetLastHit().view, 0);
    EXPECT_EQ(m_display.GetPrevIntersection(0), 0);
    Click(m_left);
    EXPECT_EQ(MenuTest::Join(m_journal), "") << "the left cursor is not on the button";
    Click(m_right);
    EXPECT_EQ(MenuTest::Join(m_journal), "A go A;");

    // Pointing away ends a held press on the view that has it (the control there decides);
    // a trigger then clicks nothing.
    m_journal.clear();
    m_tools->OnButtonPress(m_right, nullptr, KZ::VR::ButtonTrigger);
    Aim(*m_right, {0, 0, 0}, 3.0f);
    m_tools->Update(0.016f);
    EXPECT_EQ(m_display.GetPrevIntersection(0), -1) << "a miss after a hit forgets the view";
    EXPECT_FALSE(m_display.GetCursors().IsCursorPressed(0, 0));
    EXPECT_TRUE(m_display.GetCursors().IsCursorHidden(0, 0));
    m_journal.clear();
    m_tools->OnButtonUnpress(m_right, nullptr, KZ::VR::ButtonTrigger);
    Click(m_right);
    EXPECT_EQ(MenuTest::Join(m_journal), "");

    // With no menu open only the wrist band is tested.
    Aim(*m_right, {0, 0, 0}, 0.0f);
    m_machine->PopState();  // the root stays: the one state is never popped
    m_machine->ClearStates();
    m_tools->Update(0.016f);
    EXPECT_LT(m_tools->GetMenuAction(0).GetLastHit().distance, 0.0f);
}

// A tool that acts on the release (the ray caster casts, a tool ends a stroke) must not see
// the release of a trigger that clicked or dragged on a menu; a press off the menu keeps its
// release wherever the hand points by then.
TEST_F(ControllersTest, ATriggerPressedOnAMenuKeepsItsReleaseFromTheTool) {
    auto registry = std::make_shared<ComponentRegistry>();
    registry->RegisterAll();
    registry->Register<TriggerCounter>("Counter");
    ToolchainServices services;
    services.display = &m_display;
    services.menus = m_machine.get();
    services.objects = &m_objects;
    services.registry = registry;
    m_tools = std::make_unique<ToolchainManager>(services);
    ASSERT_TRUE(m_tools->GetToolFactory().LoadToolListText(R"(<tools>
      <tool name="transformTool"><component class="Counter"/><component class="DefaultToolScene"/></tool>
      <tool name="CutplaneTool"><component class="Counter"/><component class="DefaultToolScene"/></tool></tools>)"));
    m_tools->OnControllersChanged({m_right, m_left}, m_left, m_right);
    ASSERT_TRUE(m_tools->SetTool(true, "transformTool"));  // the menus' fake selects nothing
    auto* counter = m_tools->GetTool(true)->GetComponent<TriggerCounter>();
    ASSERT_NE(counter, nullptr);
    auto point = [&](float angle) {
        Aim(*m_right, {0, 0, 0}, angle);
        m_tools->Update(0.016f);
    };
    struct Case {
        float pressAt, releaseAt;
        int presses, releases;
    };
    // 0: the state's button; 3: away from every band.
    for (const Case& c : {Case{0.0f, 0.0f, 0, 0}, Case{0.0f, 3.0f, 0, 0}, Case{3.0f, 3.0f, 1, 1}, Case{3.0f, 0.0f, 1, 1}}) {
        SCOPED_TRACE(testing::Message() << "pressed at " << c.pressAt << ", released at " << c.releaseAt);
        counter->presses = counter->releases = 0;
        point(c.pressAt);
        m_tools->OnButtonPress(m_right, nullptr, KZ::VR::ButtonTrigger);
        point(c.releaseAt);
        m_tools->OnButtonUnpress(m_right, nullptr, KZ::VR::ButtonTrigger);
        EXPECT_EQ(counter->presses, c.presses);
        EXPECT_EQ(counter->releases, c.releases);
    }
    // The other buttons are the tool's on a menu too.
    point(0.0f);
    m_tools->OnButtonPress(m_right, nullptr, KZ::VR::ButtonTrigger);
    m_tools->OnButtonUnpress(m_right, nullptr, KZ::VR::ButtonPad);
    m_tools->OnButtonUnpress(m_right, nullptr, KZ::VR::ButtonTrigger);
    m_journal.clear();
    Click(m_right);
    EXPECT_EQ(MenuTest::Join(m_journal), "A go A;") << "the menu still has its click";
}

TEST_F(ControllersTest, AControllerOfNeitherHandChangesNothing) {
    Aim(*m_right, {0, 0, 0}, 0.0f);
    m_tools->Update(0.016f);
    auto stranger = std::make_shared<DesktopController>("stranger");
    Aim(*stranger, {0, 0, 0}, 0.0f);
    {
        QvTest::ExpectAssertion reported;
        const MenuViewIntersection hit = m_display.GetIntersection(stranger, true);
        EXPECT_LT(hit.distance, 0.0f);
        EXPECT_EQ(hit.id, -1);
    }
    m_tools->OnButtonPress(stranger, m_right, KZ::VR::ButtonTrigger);
    m_tools->OnButtonUnpress(stranger, m_right, KZ::VR::ButtonTrigger);
    m_tools->OnButtonPress(stranger, m_right, KZ::VR::ButtonGrip);
    EXPECT_EQ(MenuTest::Join(m_journal), "");
    EXPECT_FALSE(m_tools->IsGrabbing(0));
    EXPECT_FALSE(m_tools->IsGrabbing(1));
    EXPECT_EQ(m_display.GetPrevIntersection(0), 0);
    EXPECT_FALSE(m_display.GetCursors().IsCursorHidden(0, 0));
}

TEST_F(ControllersTest, GrabbingTheHandleMovesEveryBand) {
    const glm::mat4 before = m_display.GetDisplayTransform();
    const glm::vec3 handle = glm::vec3(m_display.GetHandleObjectTransfrom()[3]);
    // A grip far from the handle takes nothing.
    Aim(*m_left, handle + glm::vec3(0.5f, 0, 0), 0.0f);
    m_tools->OnButtonPress(m_left, nullptr, KZ::VR::ButtonGrip);
    EXPECT_FALSE(m_tools->IsGrabbing(1));

    Aim(*m_right, handle + glm::vec3(0.05f, 0, 0), 0.0f);
    m_tools->OnButtonPress(m_right, nullptr, KZ::VR::ButtonGrip);
    ASSERT_TRUE(m_tools->IsGrabbing(0));
    Aim(*m_right, handle + glm::vec3(0.05f, 0, 0) + glm::vec3(0.4f, 0.1f, 0), 0.0f);
    m_tools->Update(0.016f);
    m_display.Update(0.016f);
    const glm::mat4 moved = m_display.GetDisplayTransform();
    EXPECT_NEAR(moved[3].x - before[3].x, 0.4f, 1e-4f);
    EXPECT_NEAR(moved[3].y - before[3].y, 0.1f, 1e-4f);

    // Every band went along: a ray from the moved centre finds each view where the same ray
    // from the old centre found it before.
    for (float angle : {0.0f, 0.93f}) {
        const glm::vec3 direction(std::sin(angle), 0.0f, -std::cos(angle));
        const MenuViewIntersection now = m_display.GetIntersection(glm::vec3(moved[3]), direction, 0);
        EXPECT_EQ(now.view, angle == 0.0f ? 0 : 2);
        EXPECT_NEAR(now.distance, 1.175f, 1e-3f);
        EXPECT_NEAR(now.normalizedPosition.x, 0.0f, 1e-3f);
    }
    const glm::vec3 toolbarPoint = glm::vec3(before * m_display.GetLayout().GetViewTransform(1) * glm::vec4(0, 0, -1.175f, 1));
    const glm::vec3 movedPoint = glm::vec3(moved * m_display.GetLayout().GetViewTransform(1) * glm::vec4(0, 0, -1.175f, 1));
    EXPECT_NEAR(movedPoint.x - toolbarPoint.x, 0.4f, 1e-4f);

    m_tools->OnButtonUnpress(m_right, nullptr, KZ::VR::ButtonGrip);
    EXPECT_FALSE(m_tools->IsGrabbing(0));
    Aim(*m_right, {3, 3, 3}, 0.0f);
    m_tools->Update(0.016f);
    m_display.Update(0.016f);
    EXPECT_EQ(m_display.GetDisplayTransform(), moved) << "let go, the display stays";
}

// A hand's tool panel after a radial pick: the trigger aimed at a panel button clicks it before
// and after the pick, every time (the pick leaves no press, cursor or radial state behind that
// would take the trigger from the panel).
TEST_F(ControllersTest, ThePanelStillClicksAfterARadialPick) {
    KZ::GUILoader::GetInstance().SetColorVariablesPath(std::string(QV_SOURCE_DIR) + "/resources/Menus/");
    const auto load = [](const char* file) {
        const std::string text = QvTest::ReadFileBytes(std::string(QV_SOURCE_DIR) + "/resources/Menus/" + file);
        return KZ::GUILoader::GetInstance().LoadDOCFromText(text.data(), text.size(), file);
    };
    CountingPointManager points;
    ToolchainServices services;
    services.display = &m_display;
    services.menus = m_machine.get();
    services.countingPoints = [&] { return &points; };
    auto tools = std::make_shared<ToolchainManager>(services);
    ASSERT_TRUE(tools->GetToolFactory().LoadToolListText(
        R"(<tools><tool name="CountingTool" radial="true" menu="ToolOptions.xml"/></tools>)"));
    m_machine->SetToolchain(tools);
    m_machine->BuildToolbar(load("Toolbar.xml"), load("Toolmenu.xml"));
    tools->OnControllersChanged({m_right, m_left}, m_left, m_right);
    m_machine->SelectTool(true, "CountingTool");
    auto* handler = dynamic_cast<ToolMenuHandler*>(tools->GetMenuHandler(true, "CountingTool"));
    ASSERT_NE(handler, nullptr);
    const VirtualDisplayLayout& layout = m_display.GetLayout();
    m_machine->GetToolMenu()->Update(layout.GetSurface(layout.GetTargetSize(2)), 0.0f, true);
    KZ::GUIElement* button = m_machine->GetToolMenu()->FindElement("ToolOption1");
    ASSERT_NE(button, nullptr);

    // The right hand at the tool menu band's axis, pointing at the button's centre.
    const auto aimAtButton = [&] {
        const glm::mat4 band = m_display.GetDisplayTransform() * layout.GetViewTransform(2);
        const glm::vec2 size = layout.GetBandSize(2);
        const float theta = button->m_center.x / layout.GetViewAspect(2) * layout.GetBandAngle(2);
        const glm::vec3 direction(band * glm::vec4(size.x * std::sin(theta), button->m_center.y * size.y, -size.x * std::cos(theta), 0));
        m_right->SetPosition(glm::vec3(band[3]));
        m_right->SetRotation(glm::inverse(glm::lookAt(glm::vec3(0.0f), direction, glm::vec3(0, 0, 1))));
        tools->Update(0.016f);
    };
    const auto click = [&] {
        aimAtButton();
        ASSERT_EQ(tools->GetMenuAction(0).GetLastHit().view, 2);
        tools->OnButtonPress(m_right, nullptr, KZ::VR::ButtonTrigger);
        tools->OnButtonUnpress(m_right, nullptr, KZ::VR::ButtonTrigger);
    };
    click();
    ASSERT_EQ(handler->GetEventCount(), 1);
    EXPECT_EQ(handler->GetLastAction(), "tool_option");

    // The radial menu opens at the hand, below the bands; up hides the counted points.
    const glm::vec3 at(0.0f, -0.3f, -0.4f);
    m_right->SetPosition(at);
    tools->Update(0.016f);
    tools->OnButtonPress(m_right, nullptr, KZ::VR::ButtonPad);
    ASSERT_TRUE(m_display.IsViewVisible(5));
    m_right->SetPosition(at + glm::vec3(0, 0, 0.1f));
    tools->Update(0.016f);
    tools->OnButtonUnpress(m_right, nullptr, KZ::VR::ButtonPad);
    EXPECT_FALSE(points.GetShowCount());
    EXPECT_FALSE(m_display.IsViewVisible(5));

    for (int clicks = 2; clicks <= 3; ++clicks) {
        click();
        EXPECT_EQ(handler->GetEventCount(), clicks);
    }
    m_machine->SetToolchain(nullptr);
    tools->DetachMenus();
}

}  // namespace
