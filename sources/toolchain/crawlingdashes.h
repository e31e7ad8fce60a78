#pragma once
// Dashed guide lines whose dashes crawl from A towards B as the phase grows: the radial menu's
// guides and the flying pointer. Dashes are 0.03 long with gaps of 0.03, at most 50 a call,
// drawn only for this user (nothing is shared with a room). The toolchain manager holds one for
// both hands, so every line of an engine crawls in step. Frame thread only.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;

class CrawlingDashes {
public:
    // `speed` advances the phase (by speed x 0.01); with `fade` each vertex's alpha falls from
    // the colour's alpha at A to 0 at B. Non-finite ends, an A equal to B or a non-finite speed
    // draw nothing and leave the phase alone.
    void Draw(GeometryRenderer& renderer, const glm::vec3& a, const glm::vec3& b, float width, const glm::ivec4& colour,
              float speed, bool fade);
    // In scene units along the line (0 to 0.06).
    float GetPhase() const { return m_phase; }

private:
    float m_phase = 0.0f;
};
