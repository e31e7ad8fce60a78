#pragma once
// Puts the user's head where another user's head is, looking the same way in the horizontal
// plane (z is up). The head comes from a peer: one that is not finite or looks straight up or
// down (no horizontal direction) moves nothing, and false says so.
#include <glm/mat4x4.hpp>

namespace KZ {
class VRWorldTransform;
}

bool TeleportToHead(const glm::mat4& head, KZ::VRWorldTransform& world);
