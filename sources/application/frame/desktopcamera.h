#pragma once
// The desktop view's placement: the camera and the world transform set together from a
// position and a direction or rotation, the field of view from a view's frustum, the
// mouse in view units and the reference matrix that stands in for a headset's eye pose.
#include <glm/fwd.hpp>

namespace KZ {
class Camera;
class VRWorldTransform;
}  // namespace KZ

namespace DesktopCamera {

// The offset the application starts with and a reset returns to.
glm::vec3 StartOffset();

// Window pixels to view units: the window's height spans [-1, 1] (y up), x keeps the
// aspect ratio. A window without height gives (0, 0).
glm::vec2 ToViewUnits(float x, float y, int windowWidth, int windowHeight);

// Looking along +y from the start offset.
void Reset(KZ::Camera& camera, KZ::VRWorldTransform& world);
// The camera looks along the direction; the world turns to its heading and moves to the
// offset. A vertical direction keeps the world's heading; non-finite values change
// nothing (false).
bool Set(KZ::Camera& camera, KZ::VRWorldTransform& world, const glm::vec3& offset, const glm::vec3& direction);
// The direction is the rotation applied to (0, 0, -1).
bool Set(KZ::Camera& camera, KZ::VRWorldTransform& world, const glm::vec3& offset, const glm::quat& rotation);

// The frustum from the tangents of the four half-angles; returns the pixels per radian
// of a view of the given height (0 when the angles are degenerate).
float SetFieldOfView(KZ::Camera& camera, float left, float right, float up, float down, int framebufferHeight);

// The eye pose of the desktop view looking along `direction`: R · B with R the quarter turn
// about z and B the basis whose columns are (0, -1, 0), (-d.z, 0, h), (-h, 0, -d.z).
glm::mat4 ReferenceMatrix(const glm::vec3& direction);

}  // namespace DesktopCamera
