/*
 * Forwards grab, hover, release and click events to optional callbacks, and gives boxes and
 * spheres their model matrix and hit test. For both shapes SetModelMatrix splits a matrix into the
 * position and rotation that GetModelMatrix joins again; a box also carries one uniform scale,
 * which its hit test takes in through that matrix.
 */
#include "interactiveobject/interactiveobject.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "kzframework/kzassert.h"

void InteractiveObject::SetTransform(const glm::vec3& position, const glm::mat4& rotation) {
    m_position = position;
    m_rotation = rotation;
    QVASSERT(m_rotation[3][3] == 1.0f, "RotationMatrix[3].w is not equal to 1.0");
}

void InteractiveObject::OnGrab() {
    if (m_onGrab) m_onGrab();
}

void InteractiveObject::OnHoverBegin(bool handFlag) {
    if (m_onHoverBegin) m_onHoverBegin(handFlag);
}

void InteractiveObject::OnHoverEnd(bool handFlag) {
    if (m_onHoverEnd) m_onHoverEnd(handFlag);
}

void InteractiveObject::OnRelease() {
    if (m_onRelease) m_onRelease();
}

void InteractiveObject::OnSuperseded() {
    if (m_onSuperseded) m_onSuperseded();
}

void InteractiveObject::OnClick() {
    if (m_onClick) m_onClick();
}

void InteractiveObject::OnClickElsewhere() {
    if (m_onClickElsewhere) m_onClickElsewhere();
}

glm::mat4 InteractiveBox::GetModelMatrix() const {
    return glm::scale(glm::translate(glm::mat4(1.0f), m_position) * m_rotation, glm::vec3(m_scale));
}

void InteractiveBox::SetModelMatrix(const glm::mat4& matrix) {
    // The average column length serves as the one scale: lengths 1.9, 2.0 and 2.1 give 2, and the
    // unevenness stays in m_rotation.
    const float s = (glm::length(glm::vec3(matrix[0])) + glm::length(glm::vec3(matrix[1])) +
                     glm::length(glm::vec3(matrix[2]))) / 3.0f;
    m_position = glm::vec3(matrix[3]);
    // A matrix without a usable scale (both hands at one point) would leave the box with an
    // infinite rotation that nothing could hit again: keep the old rotation and scale.
    if (!(s > 0.0f) || !std::isfinite(s)) return;
    m_scale = s;
    for (int c = 0; c < 3; ++c) m_rotation[c] = matrix[c] / s;
    m_rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

bool InteractiveBox::HitTest(const glm::vec3& point, float tolerance) const {
    const glm::vec3 h = m_size * 0.5f;
    // The box extends from its position along its axes by m_size, so shifting by half the size
    // puts the local origin at its centre. Distances are then in unscaled box units: at scale 2, a
    // gap of 0.1 in the world counts as 0.05.
    const glm::vec4 p = glm::inverse(GetModelMatrix() * glm::translate(glm::mat4(1.0f), h)) * glm::vec4(point, 1.0f);
    const glm::vec3 q = glm::abs(glm::vec3(p)) - h;
    // Outside, the first term is the distance to the surface; inside it is 0 and the second is the
    // negative depth to the nearest face. The 0.05 below widens the reach: tolerance 0.02 hits up
    // to about 0.07 away.
    const float d = glm::length(glm::max(q, glm::vec3(0.0f))) + std::min(std::max({q.x, q.y, q.z}), 0.0f);
    return tolerance >= d - 0.05f;
}

glm::mat4 InteractiveSphere::GetModelMatrix() const {
    return glm::translate(glm::mat4(1.0f), m_position) * m_rotation;
}

void InteractiveSphere::SetModelMatrix(const glm::mat4& matrix) {
    m_position = glm::vec3(matrix[3]);
    for (int c = 0; c < 3; ++c) m_rotation[c] = matrix[c];
    m_rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

bool InteractiveSphere::HitTest(const glm::vec3& point, float tolerance) const {
    return m_enabled && glm::distance(point, m_position) < tolerance + m_radius;
}
