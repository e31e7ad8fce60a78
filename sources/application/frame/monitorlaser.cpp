/*
 * Turns a cursor position into a beam in the scene and draws it until its time runs out. OnMouse
 * picks the eye, unprojects the point with that eye's projection and the view matrix, and stores
 * origin, direction and a full fade time. Update draws from these and counts the time down unless
 * the button is held. OnMouse does not look at the held flag, so its caller decides when the beam
 * may be aimed.
 */
#include "application/frame/monitorlaser.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "geometryrenderer/geometryrenderer.h"
#include "rendering/kzvr/kzvrbackend.h"

namespace {

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

MonitorLaser::MonitorLaser(Services services) : m_services(std::move(services)) {}

glm::vec2 MonitorLaser::UndoDistortion(glm::vec2 point, glm::vec2 centre) {
    const glm::vec2 offset = point - centre;
    const float r = glm::length(offset);
    // At the centre there is no direction to move along: the centre itself.
    if (!(r > 0.0f)) return point;
    const float r2 = r * r;
    // At r = 0.5 this is 1 + 0.1375 - 0.015625 = 1.121875, which pulls the point in to about 0.446
    // from the centre.
    const float denominator = 1.0f + 0.55f * r2 - 0.25f * r2 * r2;
    // Far out the polynomial reaches zero; such a point lies outside the lens and stays.
    if (!(std::fabs(denominator) > 1e-6f)) return point;
    const float moved = r / denominator;
    const glm::vec2 result = centre + offset * (moved / r);
    return std::isfinite(result.x) && std::isfinite(result.y) ? result : point;
}

MonitorLaser::ViewPoint MonitorLaser::MapToView(float u, float v) const {
    ViewPoint view;
    KZ::VR::IVRBackend* vr = m_services.vr ? m_services.vr() : nullptr;
    if (vr && vr->GetSplitEye()) {
        // Each eye fills half the image, and its half is stretched to -1 to 1: u = 0.5 is the
        // middle of the right eye's view, u = -0.5 that of the left. The seam u = 0 belongs to the
        // right eye.
        view.rightEye = u >= 0.0f;
        view.point = view.rightEye ? glm::vec2(2.0f * u - 1.0f, v) : glm::vec2(2.0f * u + 1.0f, v);
    } else {
        view.point = glm::vec2(u, 0.5f * v);
    }
    // The lens centres mirror each other in x, so the eye must be chosen first. An unsplit view
    // counts as the left eye.
    if (m_services.vrState && m_services.vrState() == 2)
        view.point = UndoDistortion(view.point, glm::vec2(view.rightEye ? -0.33f : 0.33f, 0.37f));
    return view;
}

void MonitorLaser::OnMouse(glm::vec2 position, const KZ::ScreenBufferSizes& sizes) {
    if (sizes.m_framebufferWidth <= 0 || sizes.m_framebufferHeight <= 0) return;
    const float windowHeight = static_cast<float>(sizes.m_windowHeight);
    // Multiplying by the window height undoes the view units' division. With window and
    // framebuffer both 1600 x 800, a position of x = 1 gives 800 / 1600 = 0.5.
    const float u = position.x * windowHeight / static_cast<float>(sizes.m_framebufferWidth);
    const float v = (position.y * windowHeight - 1.0f) / static_cast<float>(sizes.m_framebufferHeight);
    const ViewPoint view = MapToView(u, v);
    const glm::mat4 projection = m_projection[view.rightEye ? 1 : 0];
    const glm::mat4 viewMatrix = m_services.viewMatrix ? m_services.viewMatrix() : glm::mat4(1.0f);
    const glm::mat4 inverse = glm::inverse(projection * viewMatrix);
    // The same view point at OpenGL's near and far clip depths. After the division by w their
    // difference gives the beam's direction; the origin comes from the viewer instead.
    glm::vec4 nearPoint = inverse * glm::vec4(view.point, -1.0f, 1.0f);
    glm::vec4 farPoint = inverse * glm::vec4(view.point, 1.0f, 1.0f);
    // A degenerate projection gives w = 0 or NaN: the beam keeps its last aim.
    if (!(std::fabs(nearPoint.w) > 0.0f) || !(std::fabs(farPoint.w) > 0.0f)) return;
    const glm::vec3 delta = glm::vec3(farPoint) / farPoint.w - glm::vec3(nearPoint) / nearPoint.w;
    const float length = glm::length(delta);
    if (!Finite(delta) || !(length > 0.0f) || !std::isfinite(length)) return;
    const glm::vec3 origin = m_services.viewerPosition ? m_services.viewerPosition() : glm::vec3(0.0f);
    if (!Finite(origin)) return;
    // Written only after all checks have passed, so a rejected position changes neither the aim
    // nor the remaining time.
    m_origin = origin;
    m_direction = delta / length;
    m_remaining = m_fadeTime;
}

void MonitorLaser::Update(float dt) {
    const int32_t state = m_services.vrState ? m_services.vrState() : 0;
    // In these states the beam is neither drawn nor faded, so the remaining time is kept.
    if (state == 0 || state == 1) return;
    if (m_services.droneEnabled && m_services.droneEnabled()) return;
    if (!(m_remaining > 0.0f)) return;
    // With 0.25 of the 0.5 seconds left, alpha is 127.
    const int alpha = static_cast<int>(m_remaining / m_fadeTime * 255.0f);
    // Starting ahead of the viewer and slightly lower keeps the beam off the line of sight, along
    // which it would be seen end-on as a dot.
    glm::vec3 start = m_origin + 0.25f * m_direction;
    start.z -= 0.1f;
    const glm::vec3 end = start + 100.0f * m_direction;
    if (GeometryRenderer* geometry = m_services.geometry) {
        const glm::ivec4 colour(m_color[0], m_color[1], m_color[2], alpha);
        geometry->AddVertex(start, 2.0f * m_width, colour);
        geometry->EndPoints();
        geometry->AddVertex(start, m_width, colour);
        geometry->AddVertex(end, m_width, colour);
        geometry->EndCylinderStrip();
    }
    // Subtracted after drawing, so the first frame after release still has full strength. A NaN dt
    // would turn the remaining time into NaN and end the beam at once.
    if (!m_held && std::isfinite(dt)) m_remaining -= dt;
}
