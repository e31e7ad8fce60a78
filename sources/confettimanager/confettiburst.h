#pragma once
// One shower of twenty coloured confetti particles thrown from a point and falling under
// gravity. A burst owns nothing but its numbers; it draws its particles as points each
// update and says when the last particle has fallen below the floor.
#include <array>
#include <functional>
#include <random>

#include <glm/vec3.hpp>

// Where a burst draws: the geometry renderer's points, as the owner wires them.
struct ConfettiCanvas {
    std::function<void(const glm::vec3& position, float size, const glm::ivec3& colour)> addPoint;
    std::function<void()> endPoints;
};

class ConfettiBurst {
public:
    static constexpr int k_particles = 20;
    // The particles' spread comes from the owner's generator, never the process-wide one.
    ConfettiBurst(const glm::vec3& origin, const glm::vec3& direction, std::minstd_rand& random);

    // Advances the burst clock by a tenth of `dt`, draws every particle above z = -0.5 and
    // returns true once the last particle is not above it.
    bool Update(const ConfettiCanvas& canvas, float dt);

    const glm::vec3& GetOrigin() const { return m_origin; }
    const glm::vec3& GetDirection() const { return m_direction; }
    const glm::vec3& GetOffset(int particle) const { return m_offsets[static_cast<size_t>(particle)]; }
    float GetElapsed() const { return m_elapsed; }
    // Where particle j stands at burst time e.
    glm::vec3 ParticleAt(int particle, float elapsed) const;

private:
    glm::vec3 m_origin;
    glm::vec3 m_direction;
    std::array<glm::vec3, k_particles> m_offsets;
    float m_elapsed = 0.0f;
};
