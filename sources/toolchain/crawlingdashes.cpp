#include "toolchain/crawlingdashes.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "geometryrenderer/geometryrenderer.h"

namespace {

constexpr float k_dash = 0.03f;
constexpr int k_maxDashes = 50;

bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void CrawlingDashes::Draw(GeometryRenderer& renderer, const glm::vec3& a, const glm::vec3& b, float width,
                          const glm::ivec4& colour, float speed, bool fade) {
    if (!Finite(a) || !Finite(b) || !std::isfinite(speed)) return;
    const float length = glm::distance(a, b);
    if (!(length > 0.0f) || !std::isfinite(length)) return;
    const glm::vec3 u = (b - a) / length;
    // Alpha falls along the line: the colour's alpha at A, nothing at B (always within 0-255).
    auto alphaAt = [&](const glm::vec3& p) {
        if (!fade) return colour.a;
        const float share = std::clamp(glm::distance(p, b) / length, 0.0f, 1.0f);
        return std::clamp(static_cast<int>(static_cast<float>(std::clamp(colour.a, 0, 255)) * share), 0, 255);
    };
    auto dash = [&](const glm::vec3& p, const glm::vec3& q) {
        renderer.AddVertex(p, width, {colour.r, colour.g, colour.b, alphaAt(p)});
        renderer.AddVertex(q, width, {colour.r, colour.g, colour.b, alphaAt(q)});
        renderer.EndLineStrip();
    };
    m_phase += speed * 0.01f;
    glm::vec3 p = a;
    if (m_phase > 2.0f * k_dash || m_phase < 0.0f) {
        m_phase = 0.0f;
    } else if (m_phase > k_dash) {
        // The dash that crawled in from before A shows its tail.
        dash(a, a + std::min(m_phase - k_dash, length) * u);
        p = a + k_dash * u;
    } else {
        p = a + m_phase * u;
    }
    // Along the line while P still lies on AB; the last dash is cut at B.
    float t = glm::dot(p - a, u);
    for (int n = 0; n < k_maxDashes && t <= length; ++n) {
        const float end = t + k_dash;
        dash(a + t * u, end >= length ? b : a + end * u);
        t = end + k_dash;
    }
}
