#include "toolchain/movementcomponent.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/controllerinput.h"
#include "toolchain/locomotionservices.h"
#include "toolchain/toolchain.h"

namespace {

constexpr int k_grip = 2;
constexpr int k_trigger = 4;

// One drag for the whole process: which hand, whether it runs, the world at its start.
struct Drag {
    bool right = true;
    bool active = false;
    float rotation = 0.0f;
    glm::vec3 offset{0.0f};
};
Drag s_drag;

}  // namespace

bool MovementComponent::IsDragging() { return s_drag.active; }
void MovementComponent::ResetDrag() { s_drag = Drag(); }

bool MovementComponent::OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    const LocomotionServices* services = GetLocomotionServices(m_toolchain);
    if (!controller || button != k_trigger || !ConfigManager::GetBoolVariable("grabMove") || !services || !services->world)
        return false;
    m_anchor = controller->GetPosition();
    s_drag.offset = services->world->GetOffset();
    s_drag.rotation = services->world->GetRotation();
    s_drag.right = controller->IsRightHand();
    s_drag.active = true;
    return true;
}

bool MovementComponent::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    if (!controller || (button != k_trigger && button != k_grip) || !ConfigManager::GetBoolVariable("grabMove")) return false;
    if (controller->IsRightHand() != s_drag.right) return false;
    s_drag.active = false;
    return true;
}

void MovementComponent::Update(float) {
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const LocomotionServices* services = GetLocomotionServices(m_toolchain);
    if (!controller || !services || !services->world || !ConfigManager::GetBoolVariable("grabMove")) return;
    // A release that never arrived still ends the drag.
    if (ButtonState(*controller, k_trigger) < 2) {
        OnButtonUnpress(controller, nullptr, k_trigger);
        return;
    }
    const bool right = controller->IsRightHand();
    if (!s_drag.active || right != s_drag.right) return;
    if (services->radialOpen && services->radialOpen(right)) return;
    if (services->mirrorMode && services->mirrorMode()) return;
    const glm::vec3 delta = m_anchor - controller->GetPosition();
    const glm::vec3 turned(glm::rotate(glm::mat4(1.0f), s_drag.rotation, glm::vec3(0.0f, 0.0f, 1.0f)) * glm::vec4(delta, 0.0f));
    services->world->SetOffset(s_drag.offset + turned);
}
