/*
 * Draws a tool's laser as one line segment from the controller, placed by the world transform when
 * there is one; without a context or its geometry nothing is drawn.
 */
#include <cmath>

#include <glm/mat4x4.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/linerunsync.h"
#include "kzframework/kzvrworldtransform.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolcomponent.h"

void LinePointerComponent::DrawLaser(const KZ::VR::IController& controller, float length, float width,
                                     const glm::ivec3& colour, bool share) const {
    const ToolContext* context = m_toolchain ? m_toolchain->GetContext() : nullptr;
    if (!context || !context->geometry) return;
    const KZ::VRWorldTransform* world = context->world;
    const glm::vec3 position = world ? world->TransformPoint(controller.GetPosition()) : controller.GetPosition();
    const glm::mat4 orientation = world ? world->TransformMatrix(controller.GetOrientation()) : controller.GetOrientation();
    // The beam runs along negative z: an identity orientation gives (0, 0, -1).
    const glm::vec3 direction = -glm::vec3(orientation[2]);
    // The negated test also catches NaN, which gets the longest laser like zero, negative and
    // infinite lengths.
    if (!(length > 0.0f) || !std::isfinite(length)) length = k_longestLaser;
    const glm::ivec4 rgba(colour, 255);
    GeometryRenderer& geometry = *context->geometry;
    geometry.AddVertex(position + k_laserStart * direction, width, rgba);
    geometry.AddVertex(position + length * direction, width, rgba);
    // Has to precede EndLineStrip, as the run is copied while its vertices are pending.
    if (share && context->lines) context->lines->EndLines();
    geometry.EndLineStrip();
}
