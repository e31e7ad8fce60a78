/*
 * Turns mouse, wheel and key events into changes of the open project's rotation and scale or of
 * its on-screen cut plane. A right-button press starts a drag, and each later cursor move is
 * mapped to a sphere point and applied as the rotation from the previous one. Wheel zoom is only
 * noted by its handler and carried out by the next Update, which also places the cut plane. The
 * cut-plane mode flag decides whether drag and wheel act on the project or on the plane.
 */
#include "kzframework/kzarcballcontroller.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "kzframework/kzcamera.h"
#include "kzframework/kzvrworldtransform.h"

namespace KZ {

namespace {

using namespace BasicEvents;

// Angle in the xy plane in radians, so (0, 1, 0) gives about 1.571. A direction straight along z
// has no heading, and returning none keeps the caller from using a meaningless zero.
std::optional<float> Heading(const glm::vec3& direction) {
    if (direction.x == 0.0f && direction.y == 0.0f) return std::nullopt;
    return std::atan2(direction.y, direction.x);
}

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A sphere point as a direction in the model's own coordinates; none when it has none.
std::optional<glm::vec3> ModelDirection(const glm::vec4& point, const glm::mat4& inverseProjection,
                                        const glm::mat4& inverseViewModel) {
    glm::vec4 eye = inverseProjection * point;
    if (eye.w == 0.0f || !std::isfinite(eye.w)) return std::nullopt;
    eye /= eye.w;
    // Subtracting the transformed eye origin cancels the translation and leaves the direction from
    // the eye to the point. The model's scale is still in it, hence the division by the length
    // below.
    const glm::vec3 direction =
        glm::vec3(inverseViewModel * glm::vec4(glm::vec3(eye), 1.0f)) - glm::vec3(inverseViewModel * glm::vec4(0, 0, 0, 1));
    const float length = glm::length(direction);
    // Written as a negated comparison so that a NaN length is refused as well.
    if (!(length > 1e-12f) || !Finite(direction)) return std::nullopt;
    return direction / length;
}

// Any unit vector perpendicular to v.
glm::vec3 Perpendicular(const glm::vec3& v) {
    // The helper axis must not be nearly parallel to v, or the cross product would vanish. For a
    // unit v with |x| of 0.9 or more, |y| is at most about 0.44, so the y axis will do.
    const glm::vec3 other = std::fabs(v.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
    return glm::normalize(glm::cross(v, other));
}

}  // namespace

ArcballController::ArcballController(Camera* camera) : m_camera(camera) {}

void ArcballController::RegisterWith(EventManager& manager, uint8_t mask) {
    manager.AddReceiver<OnKeyEvent>(this, mask);
    manager.AddReceiver<OnScrollEvent>(this, mask);
    manager.AddReceiver<OnMouseButtonEvent>(this, mask);
    manager.AddReceiver<OnMouseMoveEvent>(this, mask);
}

void ArcballController::SetDisabled(bool disabled) {
    m_disabled = disabled;
    // Key events are ignored while disabled, so a release of Shift would go unnoticed and the mode
    // would stay on.
    if (disabled) m_cutPlaneMode = false;
}

void ArcballController::EventReceiver_OnEvent(const OnKeyEvent& event) {
    if (!HasProject()) {
        m_cutPlaneMode = false;
        return;
    }
    if (m_disabled) return;
    if (event.state != k_statePressed && event.state != k_stateReleased) return;
    const bool pressed = event.state == k_statePressed;
    if (event.key == k_keyLeftShift) m_cutPlaneMode = pressed;
    if (event.key == k_keySpace && pressed && m_cutPlaneMode) {
        // Negating both values leaves the plane where it is and swaps only its facing. Normal (-1,
        // 0, 0) with 0.6 and normal (1, 0, 0) with -0.6 both put the plane at x = 0.6 times the
        // extent.
        m_cutPlaneNormal = -m_cutPlaneNormal;
        m_cutPlaneFraction = -m_cutPlaneFraction;
    }
}

void ArcballController::EventReceiver_OnEvent(const OnScrollEvent& event) {
    if (m_disabled || !std::isfinite(event.amount)) return;
    // Small amounts add up to whole steps: three events of 0.4 reach 1.2 and trigger one step. The
    // remainder is dropped, and a single event of 3 is also one step.
    m_scrollAccumulator += event.amount;
    if (std::fabs(m_scrollAccumulator) < 1.0f) return;
    m_scrollAccumulator = 0.0f;
    if (m_cutPlaneMode) {
        const float step = event.amount > 0.0f ? 0.02f : -0.02f;
        m_cutPlaneFraction = std::clamp(m_cutPlaneFraction + step, -1.0f, 1.0f);
    } else {
        // Steps that arrive before the next Update merge into one zoom, in the direction of the
        // latest.
        m_zoomPending = true;
        m_zoomIn = event.amount > 0.0f;
    }
}

void ArcballController::EventReceiver_OnEvent(const OnMouseButtonEvent& event) {
    if (m_disabled || !HasProject()) {
        m_dragging = false;
        return;
    }
    if (event.button != k_buttonRight) return;
    if (event.state == k_statePressed) {
        m_dragging = true;
        if (!m_camera) return;
        const std::optional<float> before = Heading(m_camera->GetDirection());
        m_camera->SetLockedToTarget(true);
        m_camera->SetTarget(glm::vec3(m_scene->GetModelMatrix() * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f)));
        const std::optional<float> after = Heading(m_camera->GetDirection());
        VRWorldTransform* world = m_scene->GetWorldTransform();
        // Aiming the camera at the project's origin can change its heading, and the world is
        // turned by that difference: from 0.5 to 0.8 adds 0.3. Without a heading before or after,
        // the world stays as it is.
        if (before && after && world) world->SetRotation(world->GetRotation() + (*after - *before));
    } else if (event.state == k_stateReleased) {
        m_dragging = false;
        // The next drag then starts from its own first cursor position instead of jumping from
        // where this one ended.
        m_hasPrevious = false;
        if (m_camera) m_camera->SetLockedToTarget(false);
    }
}

// In an 800 x 600 window the cursor (600, 300) gives nx = 0.5 and ny = 0; the aspect ratio
// stretches nx to 0.667, and z becomes -0.745. The window's centre gives (0, 0, -1). Width and
// height must not be zero.
glm::vec4 ArcballController::MapToSphere(float x, float y, int width, int height) {
    const float w = float(width), h = float(height);
    float nx = 2.0f * x / w - 1.0f;
    float ny = 1.0f - 2.0f * y / h;
    // The longer side is stretched so that the ball stays round and spans the shorter side.
    if (w < h)
        ny *= h / w;
    else
        nx *= w / h;
    nx = std::clamp(nx, -1.0f, 1.0f);
    ny = std::clamp(ny, -1.0f, 1.0f);
    const float r = nx * nx + ny * ny;
    float z = 0.0f;
    // Positions outside the ball are pulled to its rim: (1, 1) becomes (0.707, 0.707) with z = 0.
    if (r > 1.0f) {
        const float length = std::sqrt(r);
        nx /= length;
        ny /= length;
    } else {
        z = -std::sqrt(1.0f - r);
    }
    return {nx, ny, z, 1.0f};
}

glm::mat4 ArcballController::RotationBetween(const glm::vec4& p0, const glm::vec4& p1, const glm::mat4& projection,
                                             const glm::mat4& view, const glm::mat4& model) {
    const glm::mat4 inverseProjection = glm::inverse(projection);
    const glm::mat4 inverseViewModel = glm::inverse(view * model);
    const std::optional<glm::vec3> a0 = ModelDirection(p0, inverseProjection, inverseViewModel);
    const std::optional<glm::vec3> a1 = ModelDirection(p1, inverseProjection, inverseViewModel);
    if (!a0 || !a1 || *a0 == *a1) return glm::mat4(1.0f);
    // Rounding can push the dot product of two unit vectors slightly past 1 or -1, where acos
    // returns NaN.
    const float cosine = std::min(1.0f, glm::dot(*a0, *a1));
    const float angle = std::acos(std::max(-1.0f, cosine));
    // This operand order makes the matrix carry a1 onto a0. The directions lead away from the eye,
    // while the side of the model facing the viewer lies the opposite way, so that side follows
    // the cursor.
    glm::vec3 axis = glm::cross(*a1, *a0);
    if (glm::length(axis) < 1e-6f) {
        // Parallel directions: nothing to turn. Opposite ones: any perpendicular axis
        // carries one onto the other with a half turn.
        if (cosine > 0.0f) return glm::mat4(1.0f);
        axis = Perpendicular(*a0);
    }
    return glm::rotate(glm::mat4(1.0f), angle, glm::normalize(axis));
}

void ArcballController::EventReceiver_OnEvent(const OnMouseMoveEvent& event) {
    if (!m_dragging || m_disabled || !HasProject()) return;
    if (event.windowWidth <= 0 || event.windowHeight <= 0 || !std::isfinite(event.x) || !std::isfinite(event.y)) return;
    const glm::vec4 point = MapToSphere(event.x, event.y, event.windowWidth, event.windowHeight);
    // The first move of a drag has nothing to turn from and only records its point.
    if (!m_hasPrevious) {
        m_hasPrevious = true;
    } else if (m_camera) {
        const glm::mat4 rotation = RotationBetween(m_previousPoint, point, m_camera->GetProjectionMatrix(),
                                                   m_camera->GetViewMatrix(), m_scene->GetModelMatrix());
        if (m_cutPlaneMode) {
            // With w = 0 the normal is only rotated. It is kept in model coordinates, the same
            // ones the rotation is expressed in.
            m_cutPlaneNormal = glm::vec3(rotation * glm::vec4(m_cutPlaneNormal, 0.0f));
        } else {
            m_scene->ApplyRotation(rotation);
            m_scene->SetIsTransformationDirty(true);
        }
    }
    m_previousPoint = point;
}

void ArcballController::Update() {
    if (!HasProject()) return;
    if (m_cutPlaneMode) UpdateCutPlane();
    if (m_zoomPending) {
        // One step in and one step out multiply to 0.9996, not exactly 1.
        m_scene->SetScale(m_scene->GetScale() * (m_zoomIn ? 1.02f : 0.98f));
        m_zoomPending = false;
        m_scene->SetIsTransformationDirty(true);
    }
}

void ArcballController::UpdateCutPlane() {
    // The defaults are set only while the scene reports no configuration, so later frames keep the
    // user's placement.
    if (!m_scene->HasOnScreenCutPlaneConfig()) {
        glm::vec3 minimum(0.0f), corner(0.0f);
        m_scene->GetBoundingBox(minimum, corner);
        // A zero maximum corner counts as no bounding box; the mesh-set corner farther from the
        // origin then stands in.
        if (corner == glm::vec3(0.0f)) {
            glm::vec3 meshMin(0.0f), meshMax(0.0f);
            if (m_scene->GetMeshSetBounds(meshMin, meshMax))
                corner = glm::length(meshMin) > glm::length(meshMax) ? meshMin : meshMax;
        }
        m_cutPlaneExtent = 1.733f * std::max({corner.x, corner.y, corner.z});
        m_cutPlaneNormal = {-1.0f, 0.0f, 0.0f};
        m_cutPlaneFraction = 0.6f;
        m_scene->SetHasOnScreenCutPlaneConfig(true);
    }
    // With an extent of 3.466 and a fraction of 0.6, d is about 2.08 and the starting normal puts
    // the point at (2.08, 0, 0). That point satisfies dot(normal, p) + d = 0, the form handed over
    // below.
    const float d = m_cutPlaneFraction * m_cutPlaneExtent;
    const glm::vec3 point = m_cutPlaneNormal * -d;
    const glm::vec3 scene = glm::vec3(m_scene->GetModelMatrix() * glm::vec4(point, 1.0f));
    const glm::vec3 outer =
        scene - 0.15f * glm::vec3(m_scene->GetOrientationMatrix() * glm::vec4(m_cutPlaneNormal, 0.0f));
    const glm::ivec4 stem(38, 77, 94, 255), knob(76, 157, 189, 255);
    m_scene->AddVertex(scene, 0.001f, stem);
    m_scene->AddVertex(outer, 0.05f, stem);
    m_scene->EndCylinderStrip();
    m_scene->AddVertex(outer, 0.05f, knob);
    m_scene->EndSpheres();
    // The plane is passed in model coordinates, whereas the handle above is drawn at transformed
    // positions.
    m_scene->SetCutPlaneObject(glm::vec4(m_cutPlaneNormal, d), true);
    m_scene->ShareCutPlanes();
}

}  // namespace KZ
