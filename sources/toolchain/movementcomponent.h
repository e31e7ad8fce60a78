#pragma once
// Grab-to-move: while the trigger is held the user drags the whole world with the hand
// ("grabMove"). One hand drags at a time, the last trigger press wins; the grabbing hand's
// release, or any frame in which its trigger is no longer pressed, ends the drag, and the other
// hand takes over only with a new press. The drag is one per engine, shared by both hands' tools
// through their context (frame thread only); a tool without a context never drags.
#include <glm/vec3.hpp>

#include "toolchain/toolcomponent.h"

class MovementComponent : public ToolComponent {
public:
    using TypeFamily = MovementComponent;
    using ToolComponent::ToolComponent;

    bool OnButtonPress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    bool OnButtonUnpress(KZ::VR::IControllerPtr controller, KZ::VR::IControllerPtr other, int button) override;
    void Update(float seconds) override;

    // Whether the engine of `toolchain` drags the world now, and ending that drag (a tool that
    // takes the trigger for itself stops it).
    static bool IsDragging(const Toolchain* toolchain);
    static void EndDrag(const Toolchain* toolchain);

private:
    glm::vec3 m_anchor{0.0f};
};
