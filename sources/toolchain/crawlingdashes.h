#pragma once
// Dashed guide lines whose dashes crawl from A towards B as the shared phase grows: the radial
// menu's guides and the flying pointer. Dashes are 0.03 long with gaps of 0.03, at most 50 a
// call, drawn only for this user (nothing is shared with a room). Frame thread only: the phase
// is one value for the whole process, so every line crawls in step.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class GeometryRenderer;

// `speed` advances the phase (by speed x 0.01); with `fade` each vertex's alpha falls from the
// colour's alpha at A to 0 at B. Non-finite ends, an A equal to B or a non-finite speed draw
// nothing and leave the phase alone.
void DrawCrawlingDashedLine(GeometryRenderer& renderer, const glm::vec3& a, const glm::vec3& b, float width,
                            const glm::ivec4& colour, float speed, bool fade);
// The shared phase, in scene units along the line (0 to 0.06).
float GetDashPhase();
void ResetDashPhase();
