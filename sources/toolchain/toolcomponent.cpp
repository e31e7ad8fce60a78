/*
 * Gives tool components their common base: default handlers that decline events, and access to
 * siblings and settings through the owning toolchain. Without a toolchain the sibling accessors
 * give null and the settings fall back to the default ones. Controller tips pass through the
 * context's world transform and from there into the project. The devices component settles which
 * controller is primary and which is secondary.
 */
#include "toolchain/toolcomponent.h"

#include <atomic>

#include <pugixml.hpp>

#include "configsettings/configmanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/defaulttoolscene.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolmenuhandler.h"

namespace {
// Touched only inside the first-use initialisation of a class's id.
std::atomic<int32_t> s_componentTypeCount{0};
}  // namespace

// fetch_add returns the count before the increment, so the first class to ask gets 0 and the next
// 1.
int32_t DrawComponentTypeId() { return s_componentTypeCount.fetch_add(1); }

bool ToolComponent::OnButtonPress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int) { return false; }
bool ToolComponent::OnButtonUnpress(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int) { return false; }
bool ToolComponent::OnButtonTouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int) { return false; }
bool ToolComponent::OnButtonUntouch(KZ::VR::IControllerPtr, KZ::VR::IControllerPtr, int) { return false; }
void ToolComponent::Init(const pugi::xml_node&) {}

DefaultToolScene* ToolComponent::GetScene() const { return m_toolchain ? m_toolchain->GetScene() : nullptr; }
DefaultToolDevices* ToolComponent::GetDevices() const { return m_toolchain ? m_toolchain->GetDevices() : nullptr; }
ToolMenuHandler* ToolComponent::GetMenuHandler() const { return m_toolchain ? m_toolchain->GetMenuHandler() : nullptr; }
LinePointerComponent* ToolComponent::GetLinePointer() const {
    return m_toolchain ? m_toolchain->GetComponent<LinePointerComponent>() : nullptr;
}

glm::vec3 ToolComponent::GetControllerTipPosition(const KZ::VR::IController& controller) const {
    const glm::vec3 tip = controller.GetTipPosition();
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    // Without a context or a world transform the tip comes back just as the controller gave it.
    return context && context->world ? context->world->TransformPoint(tip) : tip;
}

glm::vec3 ToolComponent::GetControllerTipInProject(const KZ::VR::IController& controller) const {
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    glm::vec3 project(0.0f);
    // A failed conversion returns a fresh zero, so nothing it may have written to `project` gets
    // out.
    if (!context || !context->worldToProject || !context->worldToProject(GetControllerTipPosition(controller), project))
        return glm::vec3(0.0f);
    return project;
}

void DefaultToolDevices::SetControllers(const std::list<KZ::VR::IControllerPtr>& devices, KZ::VR::IControllerPtr left,
                                        KZ::VR::IControllerPtr right) {
    if (&devices != &m_devices) m_devices = devices;
    m_left = std::move(left);
    m_right = std::move(right);
    // The parameters have been moved from by now, so the roles must be read from the members.
    m_primary = IsRightPrimary() ? m_right : m_left;
    m_secondary = IsRightPrimary() ? m_left : m_right;
    // Fills a role whose hand is missing without giving one device both. With no right hand, left
    // L and devices L and X, primary starts null and secondary is L; L is passed over and X
    // becomes primary. With L alone, primary stays null.
    for (const KZ::VR::IControllerPtr& device : m_devices) {
        if (!device || device->GetDeviceType() != KZ::VR::DeviceHandController) continue;
        if (!m_primary && device != m_secondary)
            m_primary = device;
        else if (!m_secondary && device != m_primary)
            m_secondary = device;
    }
}

ConfigSettings& ToolComponent::Settings() const {
    return m_toolchain ? m_toolchain->GetSettings() : ConfigManager::Default();
}
