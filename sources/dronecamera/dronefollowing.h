#pragma once
// The local view following a shared drone camera (demo mode): the world turns about the
// vertical so that the viewer looks along the drone's horizontal view, and moves so that
// the viewer stands where the drone is.
#include <glm/mat4x4.hpp>

namespace KZ {
class VRWorldTransform;
}

// False, leaving the world as it was, when the matrix cannot be followed: not finite, a
// view straight up or down, or a viewer whose view has no horizontal part.
bool FollowSharedDroneCamera(const glm::mat4& drone, KZ::VRWorldTransform& world);
