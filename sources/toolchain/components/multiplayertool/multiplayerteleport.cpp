#include "toolchain/components/multiplayertool/multiplayerteleport.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "kzframework/kzassert.h"
#include "kzframework/kzvrworldtransform.h"

namespace {

// Shorter than this, a view has no horizontal direction to follow.
constexpr float k_minHorizontal = 1e-4f;

bool Finite(const glm::mat4& m) {
    const float* v = glm::value_ptr(m);
    return std::all_of(v, v + 16, [](float x) { return std::isfinite(x); });
}

// The unit view direction in the horizontal plane (the view looks down -z of its frame).
bool Horizontal(const glm::mat4& m, glm::vec2& direction) {
    const glm::vec2 d(-m[2].x, -m[2].y);
    const float length = glm::length(d);
    if (!(length > k_minHorizontal)) return false;
    direction = d / length;
    return true;
}

}  // namespace

bool TeleportToHead(const glm::mat4& head, KZ::VRWorldTransform& world) {
    glm::vec2 a, b;
    if (!Finite(head) || !Horizontal(head, a)) {
        Print(LogWarning, "Teleport refused: the user's head is not usable");
        return false;
    }
    if (!Horizontal(world.GetReferenceMatrix(), b)) b = glm::vec2(0.0f, 1.0f);
    float angle = std::asin(std::clamp(a.y * b.x - a.x * b.y, -1.0f, 1.0f));
    if (a.x * b.x + a.y * b.y < 0.0f) angle = 3.1415927f - angle;
    world.SetRotation(angle);
    const glm::vec3 centre = world.GetTransformedCenter();
    world.SetOffset(glm::vec3(head[3]) - centre + world.GetOffset());
    world.StopAnimation();
    return true;
}
