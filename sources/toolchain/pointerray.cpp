/*
 * Turns a controller's pointer pose into a ray, in scene coordinates when a world transform is
 * given, and draws such a ray as one line segment. The direction is the pointer's negative z axis
 * and is not normalised, so DrawLaser allows for its length.
 */
#include "toolchain/pointerray.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "rendering/kzvr/kzvrcontroller.h"
#include "kzframework/kzvrworldtransform.h"

PointerRay GetPointerRay(const KZ::VR::IController& controller, const KZ::VRWorldTransform* world) {
    PointerRay ray;
    const glm::mat4 frame = world ? world->TransformMatrix(controller.GetPointerMatrix()) : controller.GetPointerMatrix();
    ray.origin = world ? world->TransformPoint(controller.GetPointerOrigin()) : controller.GetPointerOrigin();
    ray.direction = -glm::vec3(frame[2]);
    return ray;
}

void DrawLaser(GeometryRenderer& renderer, LineRunSync* sync, const PointerRay& ray, float length, float width,
               const glm::ivec4& colour) {
    if (!std::isfinite(length) || length < 0.0f) return;
    const float size = glm::length(ray.direction);
    // Also stops a NaN direction, for which no end point exists.
    if (!(size > 0.0f)) return;
    renderer.AddVertex(ray.origin, width, colour);
    // A direction of length 2 and a wanted length of 6 give the factor 3, so the end lies 6 away.
    renderer.AddVertex(ray.origin + ray.direction * (length / size), width, colour);
    if (sync) sync->EndLines();
    renderer.EndLineStrip();
}
