#pragma once
// The controller's pointing ray in the scene (from the pointer's start along its frame's -z)
// and the laser drawn along it: what the tools that pick surfaces at a distance share.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;
class LineRunSync;
namespace KZ {
class VRWorldTransform;
namespace VR {
class IController;
}
}  // namespace KZ

struct PointerRay {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, -1.0f};
};

// Without a world transform the tracking space is the scene.
PointerRay GetPointerRay(const KZ::VR::IController& controller, const KZ::VRWorldTransform* world);
// A laser of `length` scene units (a non-finite or negative length draws nothing), shared with
// the other users through `sync` when given.
void DrawLaser(GeometryRenderer& renderer, LineRunSync* sync, const PointerRay& ray, float length, float width,
               const glm::ivec4& colour);
