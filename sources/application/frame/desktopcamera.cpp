/*
 * Places the camera and the world transform as a pair: the camera takes the full direction, the
 * world takes its heading and the offset. The quaternion form of Set reduces to the vector form,
 * so both pass the same checks. The remaining functions are conversions that share no state.
 */
#include "application/frame/desktopcamera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"

namespace DesktopCamera {

namespace {
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

glm::vec3 StartOffset() { return glm::vec3(0.0f, -1.5f, 1.5f); }

glm::vec2 ToViewUnits(float x, float y, int windowWidth, int windowHeight) {
    if (windowHeight <= 0) return glm::vec2(0.0f);
    const float height = static_cast<float>(windowHeight);
    // Both axes are divided by the height, so a unit is equally long in x and y. In a 1600 x 800
    // window the right edge gives (3200 - 1600) / 800 = 2, the top gives 1 and the bottom -1.
    return glm::vec2((2.0f * x - static_cast<float>(windowWidth)) / height, 1.0f - 2.0f * y / height);
}

void Reset(KZ::Camera& camera, KZ::VRWorldTransform& world) {
    camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    // The heading of +y, a quarter turn, matching the direction given to the camera above.
    world.SetRotation(std::atan2(1.0f, 0.0f));
    world.SetOffset(StartOffset());
}

bool Set(KZ::Camera& camera, KZ::VRWorldTransform& world, const glm::vec3& offset, const glm::vec3& direction) {
    // Checked before the first setter, so a refusal leaves camera and world as they were, still
    // agreeing with each other.
    if (!Finite(offset) || !Finite(direction) || direction == glm::vec3(0.0f)) {
        QVWARN("Camera placement refused: offset or direction is not finite, or the direction is zero");
        return false;
    }
    camera.SetDirection(direction);
    // Straight up or down has no heading: the world keeps the one it has.
    if (direction.x != 0.0f || direction.y != 0.0f) world.SetRotation(std::atan2(direction.y, direction.x));
    world.SetOffset(offset);
    return true;
}

bool Set(KZ::Camera& camera, KZ::VRWorldTransform& world, const glm::vec3& offset, const glm::quat& rotation) {
    // The identity rotation looks straight down and so keeps the world's heading. A NaN in the
    // rotation carries over into the direction and is refused by the other overload.
    return Set(camera, world, offset, rotation * glm::vec3(0.0f, 0.0f, -1.0f));
}

float SetFieldOfView(KZ::Camera& camera, float left, float right, float up, float down, int framebufferHeight) {
    camera.SetFrustum(left, right, up, down);
    camera.UpdateProjection();
    // The tangents become angles before they are added: 1 and 1 give a quarter turn, so 1000 rows
    // yield about 637 pixels per radian. The negated test below also catches NaN.
    const float angle = std::atan(up) + std::atan(down);
    if (!(angle > 0.0f) || !std::isfinite(angle)) return 0.0f;
    return static_cast<float>(framebufferHeight) / angle;
}

glm::mat4 ReferenceMatrix(const glm::vec3& direction) {
    // x and y enter only through h, so the matrix holds the pitch but not the heading. For (0, 1,
    // 0) h is 1 and the turned columns are (1, 0, 0), (0, 0, 1) and (0, -1, 0): right, up and
    // backward. The columns have unit length only for a unit direction.
    const float h = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    glm::mat4 basis(1.0f);
    basis[0] = glm::vec4(0.0f, -1.0f, 0.0f, 0.0f);
    basis[1] = glm::vec4(-direction.z, 0.0f, h, 0.0f);
    basis[2] = glm::vec4(-h, 0.0f, -direction.z, 0.0f);
    basis[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    const glm::mat4 turn = glm::rotate(glm::mat4(1.0f), 1.570796f, glm::vec3(0.0f, 0.0f, 1.0f));
    return turn * basis;
}

}  // namespace DesktopCamera
