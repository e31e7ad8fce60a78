#pragma once
// The view indicator of key frames: a short frustum of the current project's projection at a
// key frame's camera pose, with an optional number beside it, drawn with the session's
// geometry renderer.
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "keyframes/keyframeservices.h"

namespace KeyFrames {

void DrawViewIndicator(const KeyFrameServices& services, const glm::vec3& position, const glm::quat& rotation,
                       const glm::ivec3& colour, const std::string& label);

}  // namespace KeyFrames
