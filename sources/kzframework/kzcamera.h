#pragma once
// The viewing camera: eye position, up vector and viewing direction, an asymmetric
// perspective frustum, and the projection, view and inverse view matrices derived from
// them. The world's vertical axis is z. Setters change the stored values only; the owner
// calls UpdateMatrices or UpdateProjection afterwards.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace KZ {

class Camera {
public:
    Camera();

    // Vertical field of view in degrees (0 to 180 exclusive) and width / height; others refused.
    void SetPerspective(float fovDegrees, float aspect);
    // Tangents of the four half angles, as a headset's per-eye frustum gives them.
    void SetFrustum(float left, float right, float top, float bottom);
    // 0 < near < far; others refused.
    void SetNearFar(float nearDistance, float farDistance);
    // Builds the projection matrix, then the other matrices.
    void UpdateProjection();
    // Rotation, translation, view and inverse view; refused while up and direction are parallel.
    void UpdateMatrices();
    // Any view and projection (off-screen passes through a view of their own); the inverse
    // view follows, the position becomes the view's origin. A view without an inverse is
    // refused.
    void SetMatrices(const glm::mat4& view, const glm::mat4& projection);

    void SetPosition(const glm::vec3& position);
    void SetTarget(const glm::vec3& target);
    // Not normalised: the target becomes position + direction.
    void SetDirection(const glm::vec3& direction);
    void SetUp(const glm::vec3& up);
    void SetLockedToTarget(bool locked) { m_lockedToTarget = locked; }
    void SetScreenScale(float scale) { m_screenScale = scale; }

    glm::vec3 GetPosition() const { return m_position; }
    glm::vec3 GetTarget() const { return m_target; }
    glm::vec3 GetUp() const { return m_up; }
    glm::vec3 GetDirection() const { return -m_backward; }
    float GetScreenScale() const { return m_screenScale; }
    float GetAspect() const { return m_aspect; }
    float GetNear() const { return m_near; }
    float GetFar() const { return m_far; }
    void GetFrustum(float& left, float& right, float& top, float& bottom) const;
    bool IsLockedToTarget() const { return m_lockedToTarget; }
    const glm::mat4& GetProjectionMatrix() const { return m_projection; }
    const glm::mat4& GetViewMatrix() const { return m_view; }
    const glm::mat4& GetInverseViewMatrix() const { return m_inverseView; }

private:
    float m_aspect = 0.0f;
    float m_left = 0.0f;
    float m_right = 0.0f;
    float m_top = 0.0f;
    float m_bottom = 0.0f;
    float m_near = 0.0f;
    float m_far = 0.0f;
    glm::vec3 m_up{0.0f, 0.0f, 0.0f};
    glm::vec3 m_backward{0.0f, -1.0f, 0.0f};
    glm::vec3 m_position{0.0f, 0.0f, 0.0f};
    glm::vec3 m_target{0.0f, 1.0f, 0.0f};
    glm::mat4 m_projection;
    glm::mat4 m_inverseView;
    glm::mat4 m_view;
    glm::mat4 m_translation;
    glm::mat4 m_rotation;
    bool m_lockedToTarget = false;
    float m_screenScale = 0.0f;
};

}  // namespace KZ
