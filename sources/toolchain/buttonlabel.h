#pragma once
// A labelled leader line at a controller: from a point in the controller's frame out to the
// side facing away from the world's centre, where a text label faces the camera. The tutorial
// points at the buttons its current step names with these.
#include <array>
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "toolchain/controllerlabels.h"

class Tutorial;

// The label's size in pixels, its font white on `colour`.
void DrawButtonLabel(const ControllerLabelServices& services, const KZ::VR::IController& controller, const glm::vec3& offset,
                     const std::array<int32_t, 2>& size, const std::string& text, const glm::ivec4& colour);

// The trigger, menu and grip labels that the running tutorial's current step asks for
// ("TriggerButton", "MenuButton", "GripButton"); nothing while it does not run.
void DrawTutorialButtonLabels(const ControllerLabelServices& services, const KZ::VR::IController& controller,
                              const Tutorial* tutorial);
