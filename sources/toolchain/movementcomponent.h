#pragma once
// Grab-to-move: while the trigger is held the user drags the whole world with the hand
// ("grabMove"). One hand drags at a time, the last trigger press wins; the grabbing hand's
// release, or any frame in which its trigger is no longer pressed, ends the drag, and the other
// hand takes over only with a new press. The drag state is shared by every tool's component
// (frame thread only).
#include <glm/vec3.hpp>

#include "toolchain/toolcomponent.h"

class MovementComponent : public ToolComponent {
public:
    using TypeFamily = MovementComponent;
    using ToolComponent::ToolComponent;

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float seconds) override;

    static bool IsDragging();
    // Ends any drag (a new session, a test).
    static void ResetDrag();

private:
    glm::vec3 m_anchor{0.0f};
};
