#pragma once
// The teleport's aiming line: from the controller along its pointing direction at 6 units a
// second, stepped in fifths, drawn as crawling dashes of 0.18 with equal gaps (at most 50)
// until it reaches the floor z = 0; the crossing is the hit. Each arc keeps its own dash phase
// (only the teleporting hand draws one). Frame thread only.
#include <cstdint>

#include <glm/vec3.hpp>

class GeometryRenderer;

class TeleportArc {
public:
    static constexpr int k_maxDashes = 50;
    // No floor crossing.
    static constexpr float k_noHit = -1000.0f;

    // The direction is normalised; a zero or non-finite one leaves the arc pointing nowhere.
    void SetStartAndDirection(const glm::vec3& start, const glm::vec3& direction);
    void SetColor(int32_t r, int32_t g, int32_t b) { m_color = {r, g, b}; }
    const glm::ivec3& GetColor() const { return m_color; }
    const glm::vec3& GetHitPoint() const { return m_hit; }
    // Draws the dashes (into `renderer` when there is one) and updates the hit.
    void Draw(GeometryRenderer* renderer, float seconds);
    // Moves `point` by velocity x seconds in `steps` equal steps; a step that takes it from
    // above the floor to the floor or below records the crossing as the hit.
    void Step(glm::vec3& point, const glm::vec3& velocity, float seconds, int steps = 5);

    float GetDashPhase() const { return m_dashPhase; }

private:
    void Dash(GeometryRenderer* renderer, const glm::vec3& a, const glm::vec3& b) const;

    glm::vec3 m_hit{0.0f};
    glm::vec3 m_start{0.0f};
    glm::vec3 m_direction{0.0f};
    glm::ivec3 m_color{255, 255, 255};
    float m_dashPhase = 0.0f;
};
