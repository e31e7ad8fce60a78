/*
 * Draws the marker as three crossing line strips, looking up the project's transformation and the
 * session's renderer anew on each update and skipping the frame if either is null.
 */
#include "projects/voxelproject/crosshair.h"

#include <glm/vec4.hpp>

#include "volume/octreedriver/itransformation.h"
#include "geometryrenderer/geometryrenderer.h"
#include "projects/baseproject.h"
#include "projects/projectsession.h"

Crosshair::Crosshair(const BaseProject& project) : m_project(project) {}

void Crosshair::Update() {
    if (!m_visible) return;
    const ITransformation* transformation = m_project.GetTransformation();
    GeometryRenderer* geometry = m_project.GetSession().GetGeometryRenderer();
    if (!transformation || !geometry) return;
    const glm::vec3 w = transformation->TransformPoint(m_position);
    const glm::ivec4 colour(100, 10, 10, 255);
    for (int axis = 0; axis < 3; ++axis) {
        // Arms are added after the centre is transformed, so the volume's scale and rotation leave
        // them alone: a centre at x = 1 gives ends at 1.025 and 0.975.
        glm::vec3 arm(0.0f);
        arm[axis] = k_armHalfLength;
        geometry->AddVertex(w + arm, k_vertexSize, colour);
        geometry->AddVertex(w - arm, k_vertexSize, colour);
        geometry->EndLineStrip();
    }
}
