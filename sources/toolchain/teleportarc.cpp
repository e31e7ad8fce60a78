#include "toolchain/teleportarc.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "geometryrenderer/geometryrenderer.h"

namespace {

constexpr float k_speed = 6.0f;
// A dash and a gap each take this long at k_speed (0.18 long).
constexpr float k_dashTime = 0.03f;

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void TeleportArc::SetStartAndDirection(const glm::vec3& start, const glm::vec3& direction) {
    const float length = glm::length(direction);
    m_start = Finite(start) ? start : glm::vec3(0.0f);
    m_direction = length > 0.0f && std::isfinite(length) && Finite(start) ? direction / length : glm::vec3(0.0f);
}

void TeleportArc::Step(glm::vec3& point, const glm::vec3& velocity, float seconds, int steps) {
    if (steps <= 0) return;
    const float z0 = point.z;
    const glm::vec3 old = point;
    const float dt = seconds / static_cast<float>(steps);
    for (int i = 0; i < steps; ++i) point += velocity * dt;
    if (z0 > 0.0f && point.z <= 0.0f) {
        const float f = z0 / (z0 - point.z);
        m_hit = old + (point - old) * f;
    }
}

void TeleportArc::Dash(GeometryRenderer* renderer, const glm::vec3& a, const glm::vec3& b) const {
    if (!renderer) return;
    renderer->AddVertexRGB(a, 0.005f, m_color);
    renderer->AddVertexRGB(b, 0.005f, m_color);
    renderer->EndLineStrip();
}

void TeleportArc::Draw(GeometryRenderer* renderer, float seconds) {
    const glm::vec3 velocity = m_direction * k_speed;
    glm::vec3 point = m_start;
    if (std::isfinite(seconds) && seconds > 0.0f) m_dashPhase += seconds * 0.1f;
    float phase = 0.0f;
    if (m_dashPhase > 2.0f * k_dashTime) {
        m_dashPhase = 0.0f;
    } else if (m_dashPhase > k_dashTime) {
        // The tail of the dash that crawled in from before the start.
        const glm::vec3 a = point;
        Step(point, velocity, m_dashPhase - k_dashTime);
        Dash(renderer, a, point);
        phase = k_dashTime;
    } else {
        phase = m_dashPhase;
    }
    Step(point, velocity, phase);
    for (int n = 0; n < k_maxDashes; ++n) {
        const glm::vec3 a = point;
        Step(point, velocity, k_dashTime);
        const glm::vec3 b = point;
        if (!(b.z >= 0.0f)) break;
        Step(point, velocity, k_dashTime);
        Dash(renderer, a, b);
    }
    // Only a line that starts above the floor and does not point upwards can cross it; a
    // level line keeps the crossing it found last.
    if (!(m_start.z > 0.0f && m_direction.z <= 0.0f) || m_direction == glm::vec3(0.0f))
        m_hit = glm::vec3(k_noHit);
}
