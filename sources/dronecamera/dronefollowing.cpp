/*
 * Turns the world by the signed angle between two flattened unit directions, the drone's third
 * column and the viewer's -z axis, then shifts it onto the drone's position. Every check comes
 * before the first setter, so a refusal changes nothing.
 */
#include "dronecamera/dronefollowing.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include "kzframework/kzvrworldtransform.h"

namespace {

bool Horizontal(const glm::vec4& v, glm::vec2& out) {
    const glm::vec2 flat(v.x, v.y);
    const float length = glm::length(flat);
    if (!std::isfinite(length) || length <= 1e-6f) return false;
    out = flat / length;
    return true;
}

}  // namespace

bool FollowSharedDroneCamera(const glm::mat4& drone, KZ::VRWorldTransform& world) {
    glm::vec2 z, r;
    const glm::vec3 position(drone[3]);
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) return false;
    if (!Horizontal(drone[2], z)) return false;
    if (!Horizontal(world.GetReferenceMatrix() * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f), r)) return false;
    // Rounding can put the sine of unit vectors just outside -1..1, where asin has no value.
    float angle = std::asin(std::clamp(z.y * r.x - r.y * z.x, -1.0f, 1.0f));
    // The sine alone cannot tell front from back: with r (1, 0) and z (-1, 0) it is 0, and the
    // negative dot product makes the angle pi.
    if (z.x * r.x + r.y * z.y < 0.0f) angle = static_cast<float>(M_PI) - angle;
    world.SetRotation(angle);
    world.SetOffset(position - world.GetTransformedCenter() + world.GetOffset());
    world.StopAnimation();
    return true;
}
