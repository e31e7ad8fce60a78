#include "kzframework/kzcamera.h"

#include <cmath>

#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "kzframework/kzassert.h"

namespace KZ {

namespace {

// pi / 360: degrees to the half angle in radians.
constexpr float k_halfDegreesToRadians = 0.008726646f;

bool FiniteCameraVector(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A direction that normalises to something usable.
bool Usable(const glm::vec3& v) { return FiniteCameraVector(v) && glm::dot(v, v) > 1e-20f; }

}  // namespace

Camera::Camera()
    : m_projection(1.0f), m_inverseView(1.0f), m_view(1.0f), m_translation(1.0f), m_rotation(1.0f) {}

void Camera::SetPerspective(float fovDegrees, float aspect) {
    if (!(fovDegrees > 0.0f && fovDegrees < 180.0f) || !(aspect > 0.0f) || !std::isfinite(aspect)) {
        QVWARN("Perspective with %f degrees and aspect %f refused", static_cast<double>(fovDegrees),
               static_cast<double>(aspect));
        return;
    }
    const float t = std::tan(fovDegrees * k_halfDegreesToRadians);
    m_top = m_bottom = t;
    m_left = m_right = t * aspect;
    m_aspect = aspect;
}

void Camera::SetFrustum(float left, float right, float top, float bottom) {
    const float width = left + right;
    const float height = top + bottom;
    if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(width) || !std::isfinite(height)) {
        QVWARN("Frustum %f %f %f %f refused", static_cast<double>(left), static_cast<double>(right),
               static_cast<double>(top), static_cast<double>(bottom));
        return;
    }
    m_left = left;
    m_right = right;
    m_top = top;
    m_bottom = bottom;
    m_aspect = width / height;
}

void Camera::SetNearFar(float nearDistance, float farDistance) {
    if (!(nearDistance > 0.0f) || !(farDistance > nearDistance) || !std::isfinite(farDistance)) {
        QVWARN("Clip distances %f and %f refused", static_cast<double>(nearDistance), static_cast<double>(farDistance));
        return;
    }
    m_near = nearDistance;
    m_far = farDistance;
}

void Camera::GetFrustum(float& left, float& right, float& top, float& bottom) const {
    left = m_left;
    right = m_right;
    top = m_top;
    bottom = m_bottom;
}

void Camera::UpdateProjection() {
    const float width = m_left + m_right;
    const float height = m_top + m_bottom;
    // Before the owner has set a frustum and clip distances the matrix would divide by zero.
    if (!(width > 0.0f) || !(height > 0.0f) || !(m_near > 0.0f) || !(m_far > m_near)) {
        QVWARN("Camera projection needs a frustum and clip distances first");
    } else {
        const float n = m_near;
        const float f = m_far;
        glm::mat4 p(0.0f);
        p[0][0] = 2.0f / width;
        p[2][0] = (m_right - m_left) / width;
        p[1][1] = 2.0f / height;
        p[2][1] = (m_top - m_bottom) / height;
        p[2][2] = (n + f) / (n - f);
        p[2][3] = -1.0f;
        p[3][2] = -2.0f * f * n / (f - n);
        m_projection = p;
    }
    UpdateMatrices();
}

void Camera::UpdateMatrices() {
    const glm::vec3 side = glm::cross(m_up, m_backward);
    if (!Usable(side) || !Usable(m_backward)) {
        QVWARN("Camera up vector is zero or parallel to the viewing direction, matrices kept");
        return;
    }
    const glm::vec3 right = glm::normalize(side);
    const glm::vec3 trueUp = glm::cross(m_backward, right);
    // Rows right, true up and backward; glm indexes [column][row].
    glm::mat4 rotation(1.0f);
    for (int c = 0; c < 3; ++c) {
        rotation[c][0] = right[c];
        rotation[c][1] = trueUp[c];
        rotation[c][2] = m_backward[c];
    }
    m_rotation = rotation;
    m_translation = glm::translate(glm::mat4(1.0f), -m_position);
    m_view = m_rotation * m_translation;
    m_inverseView = glm::translate(glm::mat4(1.0f), m_position) * glm::transpose(m_rotation);
}

void Camera::SetMatrices(const glm::mat4& view, const glm::mat4& projection) {
    const float determinant = glm::determinant(view);
    if (!(std::fabs(determinant) > 0.0f) || !std::isfinite(determinant)) {
        QVWARN("Camera view matrix refused: it has no inverse");
        return;
    }
    m_view = view;
    m_projection = projection;
    m_inverseView = glm::inverse(view);
    m_position = glm::vec3(m_inverseView[3]);
}

void Camera::SetPosition(const glm::vec3& position) {
    if (!FiniteCameraVector(position)) {
        QVWARN("Camera position refused");
        return;
    }
    m_position = position;
    // A locked camera keeps looking at its target (unless it now sits on it).
    if (m_lockedToTarget && Usable(m_position - m_target)) m_backward = glm::normalize(m_position - m_target);
}

void Camera::SetTarget(const glm::vec3& target) {
    if (!FiniteCameraVector(target) || !Usable(m_position - target)) {
        QVWARN("Camera target refused: not finite or at the camera position");
        return;
    }
    m_target = target;
    m_backward = glm::normalize(m_position - m_target);
}

void Camera::SetDirection(const glm::vec3& direction) {
    if (!Usable(direction)) {
        QVWARN("Camera direction refused: zero or not finite");
        return;
    }
    m_backward = -glm::normalize(direction);
    m_target = m_position + direction;
}

void Camera::SetUp(const glm::vec3& up) {
    if (!FiniteCameraVector(up)) {
        QVWARN("Camera up vector refused");
        return;
    }
    m_up = up;
}

}  // namespace KZ
