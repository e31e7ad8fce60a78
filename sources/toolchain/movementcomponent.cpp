/*
 * Shifts the world's offset while a hand holds the trigger. A press notes the hand's position in
 * the component and the world's offset and rotation in the shared drag; Update derives a new
 * offset from these until a release clears the active flag. Press, release and Update all do
 * nothing while "grabMove" is off.
 */
#include "toolchain/movementcomponent.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configsettings.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/controllerinput.h"
#include "toolchain/locomotionservices.h"
#include "toolchain/sharedhandstate.h"
#include "toolchain/toolchain.h"

namespace {

constexpr int k_grip = 2;
constexpr int k_trigger = 4;

GrabDrag* DragOf(const Toolchain* toolchain) {
    const ToolContext* context = toolchain ? toolchain->GetContext() : nullptr;
    return context && context->shared ? &context->shared->drag : nullptr;
}

}  // namespace

bool MovementComponent::IsDragging(const Toolchain* toolchain) {
    const GrabDrag* drag = DragOf(toolchain);
    return drag && drag->active;
}

void MovementComponent::EndDrag(const Toolchain* toolchain) {
    if (GrabDrag* drag = DragOf(toolchain)) *drag = GrabDrag();
}

bool MovementComponent::OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    const LocomotionServices* services = GetLocomotionServices(m_toolchain);
    GrabDrag* drag = DragOf(m_toolchain);
    if (!controller || button != k_trigger || !Settings().GetBoolVariable("grabMove") || !services || !services->world ||
        !drag)
        return false;
    // Kept in the controller's own coordinates, without the world transform, so that moving the
    // world does not shift the reference.
    m_anchor = controller->GetPosition();
    drag->offset = services->world->GetOffset();
    drag->rotation = services->world->GetRotation();
    drag->right = controller->IsRightHand();
    drag->active = true;
    return true;
}

bool MovementComponent::OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr, int button) {
    GrabDrag* drag = DragOf(m_toolchain);
    if (!controller || (button != k_trigger && button != k_grip) || !Settings().GetBoolVariable("grabMove") || !drag)
        return false;
    // The other hand's release leaves the drag alone, which also lets Update call this for an idle
    // hand.
    if (controller->IsRightHand() != drag->right) return false;
    drag->active = false;
    return true;
}

void MovementComponent::Update(float) {
    const KZ::VR::IControllerPtr controller = m_toolchain ? m_toolchain->m_controller : nullptr;
    const LocomotionServices* services = GetLocomotionServices(m_toolchain);
    if (!controller || !services || !services->world || !Settings().GetBoolVariable("grabMove")) return;
    // A release that never arrived still ends the drag.
    if (ButtonState(*controller, k_trigger) < 2) {
        OnButtonUnpress(controller, nullptr, k_trigger);
        return;
    }
    const bool right = controller->IsRightHand();
    const GrabDrag* drag = DragOf(m_toolchain);
    if (!drag || !drag->active || right != drag->right) return;
    if (services->radialOpen && services->radialOpen(right)) return;
    if (services->mirrorMode && services->mirrorMode()) return;
    // Anchor minus hand, so the offset goes against the hand: with rotation 0, a hand moved by 0.3
    // along x lowers the offset's x by 0.3.
    const glm::vec3 delta = m_anchor - controller->GetPosition();
    const glm::vec3 turned(glm::rotate(glm::mat4(1.0f), drag->rotation, glm::vec3(0.0f, 0.0f, 1.0f)) * glm::vec4(delta, 0.0f));
    // Added to the offset noted at the press, not the current one, so frames do not accumulate.
    services->world->SetOffset(drag->offset + turned);
}
