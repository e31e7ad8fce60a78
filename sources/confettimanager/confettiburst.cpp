/*
 * Computes a burst of points from elapsed time alone, without storing positions. The constructor
 * draws a fixed random offset for each particle; each Update advances the clock, derives the
 * positions anew and passes those above the floor to the canvas. It returns true once the burst is
 * over.
 */
#include "confettimanager/confettiburst.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "kzframework/kzconstants.h"

namespace {

constexpr float k_floor = -0.5f;
constexpr float k_pointSize = 0.005f;

}  // namespace

ConfettiBurst::ConfettiBurst(const glm::vec3& origin, const glm::vec3& direction, std::minstd_rand& random)
    : m_origin(origin), m_direction(glm::normalize(direction)) {
    // Each component in [-0.25, 0.25] from a draw of 0 to 32767.
    std::uniform_int_distribution<int> draw(0, 32767);
    for (glm::vec3& offset : m_offsets)
        for (int c = 0; c < 3; ++c) offset[c] = static_cast<float>(draw(random)) * 1.5259255e-05f - 0.25f;
    // Gives the last particle the largest upward offset, so none stays above the floor longer and
    // Update can test it alone.
    m_offsets.back().z = 0.25f;
}

glm::vec3 ConfettiBurst::ParticleAt(int particle, float elapsed) const {
    // The speed factor falls from 110 at elapsed 0 to 11 at 0.5.
    const float k = std::pow(100.0f, 1.0f - 2.0f * elapsed) + 10.0f;
    const glm::vec3 velocity = (m_offsets[static_cast<size_t>(particle)] + m_direction) * k;
    // Five explicit steps of e/5 under a downward acceleration of 49, in closed form.
    return m_origin + elapsed * velocity - glm::vec3(0.0f, 0.0f, 29.4f * elapsed * elapsed);
}

bool ConfettiBurst::Update(const ConfettiCanvas& canvas, float dt) {
    m_elapsed += 0.1f * dt;
    float lastZ = 0.0f;
    for (int j = 0; j < k_particles; ++j) {
        const glm::vec3 p = ParticleAt(j, m_elapsed);
        if (p.z > k_floor && canvas.addPoint) canvas.addPoint(p, k_pointSize, GetIndexedColorInt(j));
        lastZ = p.z;
    }
    if (canvas.endPoints) canvas.endPoints();
    return !(lastZ > k_floor);
}
