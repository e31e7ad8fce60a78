#include "toolchain/drawcrosshair.h"

#include "geometryrenderer/geometryrenderer.h"

void DrawCrosshair(GeometryRenderer& renderer, LineRunSync& sync, const glm::vec3& centre, float halfLength,
                   float size, const glm::ivec4& colour) {
    for (int axis = 0; axis < 3; ++axis) {
        glm::vec3 arm(0.0f);
        arm[axis] = halfLength;
        renderer.AddVertex(centre + arm, size, colour);
        renderer.AddVertex(centre - arm, size, colour);
        // The run is copied while its two vertices are still pending.
        sync.EndLines();
        renderer.EndLineStrip();
    }
}
