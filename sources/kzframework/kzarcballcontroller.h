#pragma once
// Desktop turning of the open project: the right mouse button drags an arcball (cursor
// positions on a virtual sphere; the rotation between two sphere points turns the project),
// the wheel zooms, and while left Shift is held an on-screen cut plane is placed instead:
// dragging turns it, the wheel moves it along its normal, Space flips it. Frame thread only.
#include <cstdint>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kzframework/kzbasicevents.h"
#include "kzframework/kzeventmanager.h"

namespace KZ {

class Camera;
class VRWorldTransform;

// What the controller needs of the open project and the session, supplied by the layers
// that own them (project transformation, cut planes, geometry renderer, multiplayer).
class ArcballScene {
public:
    virtual ~ArcballScene() = default;
    virtual bool HasProject() = 0;
    // The project's transformation.
    virtual glm::mat4 GetModelMatrix() = 0;
    virtual glm::mat4 GetOrientationMatrix() = 0;
    virtual void GetBoundingBox(glm::vec3& minimum, glm::vec3& maximum) = 0;
    virtual float GetScale() = 0;
    virtual void SetScale(float scale) = 0;
    // Post-multiplies the transformation's rotation.
    virtual void ApplyRotation(const glm::mat4& rotation) = 0;
    virtual void SetIsTransformationDirty(bool dirty) = 0;
    // The project's mesh-set bounds; false when there are none.
    virtual bool GetMeshSetBounds(glm::vec3& minimum, glm::vec3& maximum) = 0;
    virtual bool HasOnScreenCutPlaneConfig() = 0;
    virtual void SetHasOnScreenCutPlaneConfig(bool configured) = 0;
    virtual void SetCutPlaneObject(const glm::vec4& plane, bool enabled) = 0;
    // The geometry renderer.
    virtual void AddVertex(const glm::vec3& position, float size, const glm::ivec4& colour) = 0;
    virtual void EndCylinderStrip() = 0;
    virtual void EndSpheres() = 0;
    // Sends the volume's cut-plane list to the multiplayer client.
    virtual void ShareCutPlanes() = 0;
    virtual VRWorldTransform* GetWorldTransform() = 0;
};

class ArcballController : public EventReceiver<BasicEvents::OnKeyEvent>,
                          public EventReceiver<BasicEvents::OnScrollEvent>,
                          public EventReceiver<BasicEvents::OnMouseButtonEvent>,
                          public EventReceiver<BasicEvents::OnMouseMoveEvent> {
public:
    static constexpr int k_keyLeftShift = 30;
    static constexpr int k_keySpace = 31;
    static constexpr int k_buttonRight = 1;

    explicit ArcballController(Camera* camera);

    // The open project and session as the application offers them; without a scene the
    // controller turns nothing.
    void SetScene(std::unique_ptr<ArcballScene> scene) { m_scene = std::move(scene); }

    // Registers for key, scroll, mouse-button and mouse-move events, in that order.
    void RegisterWith(EventManager& manager, uint8_t mask = 0xFF);
    // Disabling also ends cut-plane mode.
    void SetDisabled(bool disabled);
    // Once per frame, after SetDisabled, while a project is open.
    void Update();

    void EventReceiver_OnEvent(const BasicEvents::OnKeyEvent& event) override;
    void EventReceiver_OnEvent(const BasicEvents::OnScrollEvent& event) override;
    void EventReceiver_OnEvent(const BasicEvents::OnMouseButtonEvent& event) override;
    void EventReceiver_OnEvent(const BasicEvents::OnMouseMoveEvent& event) override;

    // The sphere point of a cursor position in a window of w x h pixels.
    static glm::vec4 MapToSphere(float x, float y, int width, int height);
    // The rotation from sphere point p0 to p1 in the coordinates of the model matrix M;
    // identity for equal points, a half turn about a perpendicular axis for opposite ones.
    static glm::mat4 RotationBetween(const glm::vec4& p0, const glm::vec4& p1, const glm::mat4& projection,
                                     const glm::mat4& view, const glm::mat4& model);

    bool IsDragging() const { return m_dragging; }
    bool IsCutPlaneMode() const { return m_cutPlaneMode; }
    bool IsZoomPending() const { return m_zoomPending; }
    glm::vec3 GetCutPlaneNormal() const { return m_cutPlaneNormal; }
    float GetCutPlaneFraction() const { return m_cutPlaneFraction; }
    float GetCutPlaneExtent() const { return m_cutPlaneExtent; }
    float GetScrollAccumulator() const { return m_scrollAccumulator; }

private:
    bool HasProject() const { return m_scene && m_scene->HasProject(); }
    void UpdateCutPlane();

    Camera* m_camera = nullptr;
    std::unique_ptr<ArcballScene> m_scene;
    glm::vec4 m_previousPoint{0.0f, 0.0f, -1.0f, 1.0f};
    glm::vec3 m_cutPlaneNormal{-1.0f, 0.0f, 0.0f};
    bool m_dragging = false;
    bool m_hasPrevious = false;
    bool m_cutPlaneMode = false;
    bool m_zoomPending = false;
    bool m_zoomIn = false;
    bool m_disabled = false;
    float m_scrollAccumulator = 0.0f;
    float m_cutPlaneExtent = 0.0f;
    float m_cutPlaneFraction = 0.6f;
};

}  // namespace KZ
