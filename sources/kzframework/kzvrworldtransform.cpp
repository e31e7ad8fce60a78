/*
 * Maps a point by rotating it about z and adding the offset, and back by undoing those steps in
 * reverse order. The offset is kept out of both matrices, so functions that take only a matrix
 * just rotate it. Animations capture their start values when launched, and Update interpolates
 * from them on one shared millisecond counter, setting the angle through SetRotation so that the
 * matrices follow.
 */
#include "kzframework/kzvrworldtransform.h"

#include <cmath>
#include <limits>

#include <glm/ext/matrix_transform.hpp>
#include <glm/vec4.hpp>

#include "kzframework/kzassert.h"

namespace KZ {

namespace {

constexpr glm::vec3 k_vertical{0.0f, 0.0f, 1.0f};

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

VRWorldTransform::VRWorldTransform() : m_world(1.0f), m_inverse(1.0f), m_reference(1.0f) {}

void VRWorldTransform::SetRotation(float angle) {
    if (!std::isfinite(angle)) {
        QVWARN("World rotation %f refused", static_cast<double>(angle));
        return;
    }
    m_angle = angle;
    m_world = glm::rotate(glm::mat4(1.0f), angle, k_vertical);
    // A rotation is undone by the opposite angle, so no general inversion is needed. Angle and
    // both matrices must change together.
    m_inverse = glm::rotate(glm::mat4(1.0f), -angle, k_vertical);
}

void VRWorldTransform::SetOffset(const glm::vec3& offset) {
    if (!Finite(offset)) {
        QVWARN("World offset (%f, %f, %f) refused", static_cast<double>(offset.x), static_cast<double>(offset.y),
               static_cast<double>(offset.z));
        return;
    }
    m_offset = offset;
}

glm::mat4 VRWorldTransform::GetCombinedMatrix() const { return m_world * m_reference; }

glm::vec3 VRWorldTransform::TransformPoint(const glm::vec3& point) const {
    return glm::vec3(m_world * glm::vec4(point, 1.0f)) + m_offset;
}

glm::vec3 VRWorldTransform::InverseTransformPoint(const glm::vec3& point) const {
    // The offset comes off before the turn is undone. With a quarter turn and offset (1,0,0), the
    // point (1,0,0) maps to (1,1,0); subtracting gives (0,1,0), and turning back gives (1,0,0).
    return glm::vec3(m_inverse * glm::vec4(point - m_offset, 1.0f));
}

glm::mat4 VRWorldTransform::TransformMatrix(const glm::mat4& matrix) const { return m_world * matrix; }

glm::mat4 VRWorldTransform::InverseTransformMatrix(const glm::mat4& matrix) const { return m_inverse * matrix; }

glm::mat4 VRWorldTransform::TransformMatrixAt(const glm::mat4& matrix, const glm::vec3& point) const {
    // Applied right to left: the matrix is turned first, then moved, so the translation is not
    // rotated again.
    return glm::translate(glm::mat4(1.0f), TransformPoint(point)) * m_world * matrix;
}

void VRWorldTransform::AnimateOffsetTo(const glm::vec3& target) {
    if (!Finite(target)) {
        QVWARN("World offset animation target refused");
        return;
    }
    // Starting from the current offset lets a new target take over in mid-animation without a
    // jump.
    m_offsetStart = m_offset;
    m_offsetTarget = target;
    m_offsetAnimating = true;
    m_elapsedMilliseconds = 0;
}

void VRWorldTransform::AnimateRotationTo(float angle) {
    if (!std::isfinite(angle)) {
        QVWARN("World rotation animation target %f refused", static_cast<double>(angle));
        return;
    }
    m_rotationStart = m_angle;
    m_rotationTarget = angle;
    m_rotationAnimating = true;
    m_elapsedMilliseconds = 0;
}

void VRWorldTransform::StopAnimation() {
    m_offsetAnimating = false;
    m_rotationAnimating = false;
}

void VRWorldTransform::Update(float seconds) {
    if (!(seconds >= 0.0f)) {
        QVWARN("Frame time %f ignored", static_cast<double>(seconds));
        seconds = 0.0f;
    }
    // Saturating: the counter also runs between animations and must not wrap around.
    const float milliseconds = seconds * 1000.0f;
    // The room left before overflow. Comparing as floats first keeps a huge or infinite frame time
    // away from the integer cast.
    const int32_t limit = std::numeric_limits<int32_t>::max() - m_elapsedMilliseconds;
    m_elapsedMilliseconds += milliseconds >= static_cast<float>(limit) ? limit : static_cast<int32_t>(milliseconds);

    if (m_offsetAnimating) {
        // Clamping keeps t from passing 1: 96 ms plus a 16 ms frame gives 112, cut to 100, and the
        // last step ends at the target.
        if (m_elapsedMilliseconds > k_animationMilliseconds) {
            m_elapsedMilliseconds = k_animationMilliseconds;
            m_offsetAnimating = false;
        }
        const float t = static_cast<float>(m_elapsedMilliseconds) / k_animationMilliseconds;
        m_offset = m_offsetStart + (m_offsetTarget - m_offsetStart) * t;
    }
    if (m_rotationAnimating) {
        if (m_elapsedMilliseconds > k_animationMilliseconds) {
            m_elapsedMilliseconds = k_animationMilliseconds;
            m_rotationAnimating = false;
        }
        const float t = static_cast<float>(m_elapsedMilliseconds) / k_animationMilliseconds;
        // Blending the unit vectors turns the short way round, across +-pi if need be.
        const float s = std::sin(m_rotationStart) + (std::sin(m_rotationTarget) - std::sin(m_rotationStart)) * t;
        const float c = std::cos(m_rotationStart) + (std::cos(m_rotationTarget) - std::cos(m_rotationStart)) * t;
        // atan2 ignores the length of the blended vector. Halfway from 3.0 to -3.0 the sine is 0
        // and the cosine about -0.99, giving pi. The stored angle ends within -pi to pi, so a
        // target of 4.0 is reached as about -2.28.
        SetRotation(std::atan2(s, c));
    }
}

}  // namespace KZ
