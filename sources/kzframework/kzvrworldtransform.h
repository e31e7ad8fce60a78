#pragma once
// Maps the tracking space of the headset (or the desktop user) into the scene: a turn by
// an angle about the vertical z axis, then an offset. Offset and angle can be animated
// over a short fixed time. Frame thread only.
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace KZ {

class VRWorldTransform {
public:
    static constexpr int32_t k_animationMilliseconds = 100;

    VRWorldTransform();

    // Non-finite values are refused with a warning.
    void SetRotation(float angle);
    float GetRotation() const { return m_angle; }
    void SetOffset(const glm::vec3& offset);
    const glm::vec3& GetOffset() const { return m_offset; }
    void SetPivot(const glm::vec3& pivot) { m_pivot = pivot; }
    const glm::vec3& GetPivot() const { return m_pivot; }
    void SetCenter(const glm::vec3& center) { m_center = center; }
    const glm::vec3& GetCenter() const { return m_center; }
    void SetReferenceMatrix(const glm::mat4& reference) { m_reference = reference; }
    const glm::mat4& GetReferenceMatrix() const { return m_reference; }
    const glm::mat4& GetWorldMatrix() const { return m_world; }
    const glm::mat4& GetInverseMatrix() const { return m_inverse; }

    // World matrix x reference matrix.
    glm::mat4 GetCombinedMatrix() const;
    glm::vec3 GetTransformedPivot() const { return TransformPoint(m_pivot); }
    glm::vec3 GetTransformedCenter() const { return TransformPoint(m_center); }

    glm::vec3 TransformPoint(const glm::vec3& point) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& point) const;
    // Rotation only: the offset is not applied to matrices.
    glm::mat4 TransformMatrix(const glm::mat4& matrix) const;
    glm::mat4 InverseTransformMatrix(const glm::mat4& matrix) const;
    // The rotated matrix placed at the transformed point.
    glm::mat4 TransformMatrixAt(const glm::mat4& matrix, const glm::vec3& point) const;

    // Starting either animation restarts the shared clock of both.
    void AnimateOffsetTo(const glm::vec3& target);
    void AnimateRotationTo(float angle);
    void StopAnimation();
    bool IsAnimatingOffset() const { return m_offsetAnimating; }
    bool IsAnimatingRotation() const { return m_rotationAnimating; }
    // Once per frame: advances the animations by the frame time (whole milliseconds).
    void Update(float seconds);

private:
    glm::mat4 m_world;
    glm::mat4 m_inverse;
    float m_angle = 0.0f;
    glm::vec3 m_offset{0.0f};
    glm::mat4 m_reference;
    glm::vec3 m_pivot{0.0f};
    glm::vec3 m_center{0.0f};
    bool m_offsetAnimating = false;
    glm::vec3 m_offsetTarget{0.0f};
    glm::vec3 m_offsetStart{0.0f};
    bool m_rotationAnimating = false;
    float m_rotationTarget = 0.0f;
    float m_rotationStart = 0.0f;
    int32_t m_elapsedMilliseconds = 0;
};

}  // namespace KZ
