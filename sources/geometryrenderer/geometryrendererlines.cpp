/*
 * Turns dashed segments and box outlines into line strips. Each run is built with AddVertex, shown
 * to the passed LineRunSync through EndLines and only then closed with EndLineStrip, because
 * EndLines needs the vertices still pending. A dashed box goes edge by edge through the
 * dashed-line method; a solid one shares one long strip.
 */
#include <algorithm>
#include <cmath>

#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzassert.h"

namespace {
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

bool GeometryRenderer::DrawDashedLine(LineRunSync& sync, const glm::vec3& from, const glm::vec3& to, float dashLength,
                                      float width, const glm::ivec4& colour) {
    // A dash length of zero or less (or not a number) would never reach the end.
    if (!(dashLength > 0.0f) || !std::isfinite(dashLength) || !Finite(from) || !Finite(to)) {
        QVWARN("Dashed line refused: dash length %g", static_cast<double>(dashLength));
        return false;
    }
    const glm::vec3 delta = to - from;
    const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    // A segment without length draws nothing but still counts as success, and the division below
    // never sees a zero. A length that overflowed to infinity ends here too.
    if (!(length > 0.0f) || !std::isfinite(length)) return true;
    const glm::vec3 direction = delta / length;
    // A dash so short against the segment that the dashes would not fit the vertex lists.
    if (length / dashLength > static_cast<float>(k_maxVertices / 4)) {
        QVWARN("Dashed line refused: %g dashes", static_cast<double>(length / dashLength));
        return false;
    }
    float t = 0.0f;
    // Dash and gap are equally long: with length 7 and dash 3, the dashes run from 0 to 3 and from
    // 6 to 7, the last one cut short at the end point.
    do {
        AddVertex(from + t * direction, width, colour);
        const float dashEnd = std::min(t + dashLength, length);
        AddVertex(dashEnd >= length ? to : from + dashEnd * direction, width, colour);
        sync.EndLines();
        EndLineStrip();
        const float next = dashEnd + dashLength;
        // Guards against a step below the precision of t.
        if (!(next > t)) break;
        t = next;
    } while (t < length);
    return true;
}

void GeometryRenderer::DrawBox(LineRunSync& sync, const glm::vec3& cornerA, const glm::vec3& cornerB,
                               const glm::mat4& transform, float dashLength, float width, const glm::ivec4& colour) {
    glm::vec3 c[8];  // index x + 2y + 4z: each bit picks cornerA (0) or cornerB (1)
    for (int i = 0; i < 8; ++i)
        c[i] = glm::vec3((i & 1) ? cornerB.x : cornerA.x, (i & 2) ? cornerB.y : cornerA.y, (i & 4) ? cornerB.z : cornerA.z);
    // The corners are transformed before the edges are split, so the dash length is measured in
    // the transformed space.
    if (transform != glm::mat4(1.0f))
        for (glm::vec3& corner : c) corner = glm::vec3(transform * glm::vec4(corner, 1.0f));
    // The digits read x, y, z: c101 is corner 5, with x and z from cornerB and y from cornerA.
    enum { c000 = 0, c100 = 1, c010 = 2, c110 = 3, c001 = 4, c101 = 5, c011 = 6, c111 = 7 };
    if (dashLength > 0.0f) {
        static const int k_edges[12][2] = {{c000, c100}, {c100, c110}, {c110, c010}, {c010, c000},
                                           {c001, c101}, {c101, c111}, {c111, c011}, {c011, c001},
                                           {c000, c001}, {c100, c101}, {c110, c111}, {c010, c011}};
        for (const auto& edge : k_edges) DrawDashedLine(sync, c[edge[0]], c[edge[1]], dashLength, width, colour);
        return;
    }
    // Nine of the twelve edges fit one strip: one z face, the edge c000 to c001, then the other
    // face. k_rest holds the remaining three.
    static const int k_loop[10] = {c000, c100, c110, c010, c000, c001, c101, c111, c011, c001};
    for (const int corner : k_loop) AddVertex(c[corner], width, colour);
    sync.EndLines();
    EndLineStrip();
    static const int k_rest[3][2] = {{c100, c101}, {c110, c111}, {c010, c011}};
    for (const auto& edge : k_rest) {
        AddVertex(c[edge[0]], width, colour);
        AddVertex(c[edge[1]], width, colour);
        sync.EndLines();
        EndLineStrip();
    }
}
