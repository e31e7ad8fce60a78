#include "toolchain/toolchainmanager.h"

#include "configsettings/configmanager.h"
#include "interactiveobject/objectscene.h"
#include "kzframework/kzvrworldtransform.h"
#include "menustates/menustatemachine.h"
#include "toolchain/countingradialmenu.h"
#include "toolchain/radialmenucomponent.h"
#include "toolchain/toolmenuhandler.h"
#include "virtualdisplay/virtualdisplay.h"

ToolchainManager::ToolchainManager(ToolchainServices services) : m_services(std::move(services)) {}

bool ToolchainManager::GetToolIcon(const std::string& toolName, MenuToolIcon& icon) const {
    const ToolDescription* tool = m_factory.GetDescription(toolName);
    if (!tool) return false;
    icon = {tool->icon, tool->displayName, tool->description};
    return true;
}

std::vector<std::string> ToolchainManager::RebuildDisabledToolList() {
    m_factory.RebuildToolLists(m_services.projectOpen && m_services.projectOpen());
    return m_factory.GetToolList();
}

bool ToolchainManager::SetTool(bool rightHand, const std::string& toolName) {
    ToolchainPtr tool = rightHand ? m_factory.GetRightTool(toolName) : m_factory.GetLeftTool(toolName);
    if (!tool) return false;
    SetHandTool(rightHand ? 0 : 1, tool);
    return true;
}

void ToolchainManager::SetHandTool(int hand, const ToolchainPtr& tool) {
    const size_t h = static_cast<size_t>(hand & 1);
    m_tools[h] = tool;
    // A tool with a radial menu shows its own in the hand's radial view.
    if (RadialMenuComponent* radial = RadialOf(hand)) radial->RegisterRadialHandler(h == 0);
    std::string name = tool ? tool->GetName() : std::string();
    // The room hears of a change only: the same tool again is no news to the other users.
    if (name == m_names[h]) return;
    m_names[h] = std::move(name);
    if (m_services.reportToolNames) m_services.reportToolNames(m_names[0], m_names[1]);
}

RadialMenuComponent* ToolchainManager::RadialOf(int hand) {
    const ToolchainPtr& tool = m_tools[static_cast<size_t>(hand & 1)];
    if (!tool || !tool->GetDescription().radial) return nullptr;
    if (!tool->GetRadialMenu()) {
        RadialMenuServices services;
        services.display = m_services.display;
        services.menus = [this] { return m_services.menus; };
        services.world = m_services.world;
        services.lines = m_services.geometry;
        services.sharing = m_services.shareRadialMenus;
        services.report = m_services.reportRadialMenu;
        tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(std::move(services), tool->IsRightHand()));
    }
    return tool->GetRadialMenu();
}

void ToolchainManager::FillRadialMenu(int hand, RadialMenuComponent& radial) {
    if (m_names[static_cast<size_t>(hand & 1)] == "CountingTool") FillCountingRadialMenu(radial, m_services.countingPoints);
}

MenuToolHandler* ToolchainManager::GetMenuHandler(bool rightHand, const std::string& toolName) {
    ToolchainPtr tool = rightHand ? m_factory.FindTool(toolName) : m_factory.FindLeftTool(toolName);
    return tool ? tool->GetMenuHandler() : nullptr;
}

void ToolchainManager::ResetToolchains() {
    // The hands keep their tools; the factory makes the others again when asked.
    const std::string right = m_names[0];
    const std::string left = m_names[1];
    m_factory.LoadToolList();
    if (!right.empty()) SetTool(true, right);
    if (!left.empty()) SetTool(false, left);
}

int ToolchainManager::HandOf(const KZ::VR::IControllerPtr& controller) const {
    if (!controller) return -1;
    if (controller == m_controllers[0]) return 0;
    if (controller == m_controllers[1]) return 1;
    return -1;
}

glm::mat4 ToolchainManager::WorldPose(const KZ::VR::IController& controller) const {
    const glm::mat4& orientation = controller.GetOrientation();
    if (m_services.world) return m_services.world->TransformMatrixAt(orientation, controller.GetPosition());
    glm::mat4 pose = orientation;
    pose[3] = glm::vec4(controller.GetPosition(), 1.0f);
    return pose;
}

glm::vec3 ToolchainManager::WorldTip(const KZ::VR::IController& controller) const {
    return m_services.world ? m_services.world->TransformPoint(controller.GetPosition()) : controller.GetPosition();
}

bool ToolchainManager::MenuOpen() const { return m_services.menus && m_services.menus->IsMenuOpen(); }

void ToolchainManager::OnControllersChanged(const std::list<KZ::VR::IControllerPtr>&, KZ::VR::IControllerPtr left,
                                            KZ::VR::IControllerPtr right) {
    // A hand that changes lets go of what it held.
    if (right != m_controllers[0]) m_mover.Release(0);
    if (left != m_controllers[1]) m_mover.Release(1);
    if (m_services.display) {
        for (int hand = 0; hand < 2; ++hand) {
            m_services.display->HideCursor(hand);
            m_services.display->ReleaseCursor(hand);
        }
    }
    m_controllers = {std::move(right), std::move(left)};
    if (m_services.display) m_services.display->SetControllers(m_controllers[0], m_controllers[1]);
}

void ToolchainManager::OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    const int hand = HandOf(controller);
    if (hand < 0) return;
    if (RadialMenuComponent* radial = RadialOf(hand)) {
        if (button == KZ::VR::ButtonPad) FillRadialMenu(hand, *radial);
        // A trigger pressed while the radial menu is open is the menu's.
        if (radial->OnButtonPress(controller, button)) return;
    }
    switch (button) {
        case KZ::VR::ButtonTrigger:
            if (m_services.display) m_menuActions[static_cast<size_t>(hand)].OnTriggerPress(*m_services.display);
            break;
        case KZ::VR::ButtonGrip:
            if (m_services.objects) m_mover.Grab(*m_services.objects, hand, WorldPose(*controller), WorldTip(*controller));
            break;
        case KZ::VR::ButtonMenu:
            if (m_services.menus) m_services.menus->OnMenuButton();
            break;
        default: break;
    }
}

void ToolchainManager::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    const int hand = HandOf(controller);
    if (hand < 0) return;
    if (RadialMenuComponent* radial = RadialOf(hand); radial && radial->OnButtonUnpress(controller, button)) return;
    if (button == KZ::VR::ButtonTrigger && m_services.display)
        m_menuActions[static_cast<size_t>(hand)].OnTriggerRelease(*m_services.display);
    else if (button == KZ::VR::ButtonGrip)
        m_mover.Release(hand);
}

void ToolchainManager::OnButtonUntouch(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    const int hand = HandOf(controller);
    if (hand < 0) return;
    if (RadialMenuComponent* radial = RadialOf(hand)) radial->OnButtonUntouch(controller, button);
}

void ToolchainManager::UpdateWristAnchors() {
    // The watch sits on the primary wrist hand: the left one unless the setting says right.
    const bool rightWrist = ConfigManager::GetBoolVariable("isPrimaryWristHand");
    const KZ::VR::IControllerPtr& wrist = m_controllers[rightWrist ? 0 : 1];
    if (!wrist) return;
    m_wristAnchor = WorldPose(*wrist);
    if (m_services.attachToWrist) m_services.attachToWrist(m_wristAnchor);
}

void ToolchainManager::Update(float seconds) {
    UpdateWristAnchors();
    const bool menuOpen = MenuOpen();
    for (int hand = 0; hand < 2; ++hand) {
        const KZ::VR::IControllerPtr& controller = m_controllers[static_cast<size_t>(hand)];
        if (!controller) continue;
        if (m_services.display) m_menuActions[static_cast<size_t>(hand)].Update(*m_services.display, controller, menuOpen);
        if (RadialMenuComponent* radial = RadialOf(hand)) radial->Update(controller, seconds);
        m_mover.Move(hand, WorldPose(*controller));
    }
}
