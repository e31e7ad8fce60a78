/*
 * Builds CPU-side geometry for screen passes: a grid that can be magnified towards its centre and
 * a padded convex outline, plus the size of the off-screen pass. BuildVertices and BuildIndices
 * share no state, so a caller gives both the same sides; both clamp them alike, which keeps the
 * indices inside the vertex list. CoveringHull returns loose triangles that need no index list.
 */
#include "volume/octreedriver/screengrid.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

namespace ScreenGrid {

// Edits the caller's variable in place: 300 becomes 256 and the result is false. The upper limit
// keeps a full grid's highest index at 256 * 256 - 1 = 65535, the last value a uint16_t holds.
bool ClampSide(int& side) {
    const int clamped = std::clamp(side, k_minSide, k_maxSide);
    const bool unchanged = clamped == side;
    side = clamped;
    return unchanged;
}

float SanitiseCoefficient(float k) { return std::isfinite(k) && k > 0.0f ? k : 1.0f; }

std::vector<Vertex> BuildVertices(int columns, int rows, float k) {
    // A side of at least 2 also keeps the divisions by columns - 1 and rows - 1 away from zero.
    ClampSide(columns);
    ClampSide(rows);
    k = SanitiseCoefficient(k);
    const float du = 1.0f / static_cast<float>(columns - 1);
    const float dv = 1.0f / static_cast<float>(rows - 1);
    const bool plain = k == 1.0f;
    std::vector<Vertex> vertices;
    vertices.reserve(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const float u = 2.0f * static_cast<float>(j) * du - 1.0f;
            const float v = 2.0f * static_cast<float>(i) * dv - 1.0f;
            // The scale s is k at the centre and 1 on the unit circle: for k = 2, r = 0 gives 1 /
            // 0.5 = 2, while a corner at r = 1.414 gives about 0.83 and is pulled inward.
            const float r = std::sqrt(u * u + v * v);
            // Coefficients well below 1 would let the denominator reach zero in the corners.
            const float denominator = std::max((1.0f - r) * (1.0f / k) + r, 1e-3f);
            const float s = 1.0f / denominator;
            Vertex vertex{u * s, v * s, u, v};
            // A plain grid gets exact borders, free of rounding. A distorted one moves its border
            // out by one undistorted cell, 0.5 for 5 columns, while u and v stay as they were.
            if (j == 0) vertex.x = plain ? -1.0f : vertex.x - 2.0f * du;
            if (j == columns - 1) vertex.x = plain ? 1.0f : vertex.x + 2.0f * du;
            if (i == 0) vertex.y = plain ? -1.0f : vertex.y - 2.0f * dv;
            if (i == rows - 1) vertex.y = plain ? 1.0f : vertex.y + 2.0f * dv;
            vertices.push_back(vertex);
        }
    }
    return vertices;
}

std::vector<uint16_t> BuildIndices(int columns, int rows) {
    ClampSide(columns);
    ClampSide(rows);
    std::vector<uint16_t> indices;
    indices.reserve(6u * static_cast<size_t>(columns - 1) * static_cast<size_t>(rows - 1));
    for (int i = 0; i + 1 < rows; ++i) {
        for (int j = 0; j + 1 < columns; ++j) {
            const int n = i * columns + j;
            // Both triangles wind anticlockwise; with 3 columns the first cell gives 0, 1, 3 and
            // 1, 4, 3.
            for (const int index : {n, n + 1, n + columns, n + 1, n + columns + 1, n + columns})
                indices.push_back(static_cast<uint16_t>(index));
        }
    }
    return indices;
}

glm::ivec2 PassSize(bool foveated, float k, const glm::ivec2& targetSize, const glm::ivec2& sizeOverride,
                    const glm::ivec2& viewportSize) {
    glm::ivec2 size = viewportSize;
    if (foveated && k != 1.0f) {
        size = targetSize;
    } else if (sizeOverride.x != 0 || sizeOverride.y != 0) {
        size = glm::ivec2(sizeOverride.x != 0 ? sizeOverride.x : viewportSize.x,
                          sizeOverride.y != 0 ? sizeOverride.y : viewportSize.y);
    }
    return glm::max(size, glm::ivec2(1));
}

std::vector<Vertex> CoveringHull(const std::vector<glm::vec2>& points, const glm::vec2& margin) {
    // Written as negated comparisons so that a NaN margin is turned away too.
    if (points.size() < 3 || !(margin.x > 0.0f) || !(margin.y > 0.0f)) return {};
    // In units of the margin, where pushing out by one is the same on both axes.
    std::vector<glm::vec2> p;
    p.reserve(points.size());
    for (const glm::vec2& point : points) {
        if (!std::isfinite(point.x) || !std::isfinite(point.y)) return {};
        p.push_back(point / margin);
    }
    std::sort(p.begin(), p.end(), [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Andrew's monotone chain: the hull anticlockwise, no collinear points.
    auto cross = [](const glm::vec2& o, const glm::vec2& a, const glm::vec2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<glm::vec2> hull(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0.0f) --k;
        hull[k++] = p[i];
    }
    // The way back builds the upper chain; `lower` stops it from popping the finished lower one.
    // It ends on the starting point again, which the resize drops.
    for (size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], p[i]) <= 0.0f) --k;
        hull[k++] = p[i];
    }
    hull.resize(k > 0 ? k - 1 : 0);
    if (hull.size() < 3) return {};
    // Each corner moves to where its two pushed-out edges meet.
    const size_t n = hull.size();
    std::vector<glm::vec2> pushed(n);
    for (size_t i = 0; i < n; ++i) {
        const glm::vec2 before = hull[(i + n - 1) % n], at = hull[i], after = hull[(i + 1) % n];
        const glm::vec2 in = glm::normalize(at - before), out = glm::normalize(after - at);
        const glm::vec2 n1(in.y, -in.x), n2(out.y, -out.x);
        // Dividing by 1 + cos of the turn moves both edges out by exactly one unit: normals (0,
        // -1) and (1, 0) give d = 1 and a shift of (1, -1). Near a full reversal d approaches 0
        // and the corner would run off to infinity.
        const float d = 1.0f + glm::dot(n1, n2);
        if (!(d > 1e-3f)) return {};
        pushed[i] = (at + (n1 + n2) / d) * margin;
    }
    std::vector<Vertex> triangles;
    triangles.reserve((n - 2) * 3);
    for (size_t i = 1; i + 1 < n; ++i)
        for (const glm::vec2& c : {pushed[0], pushed[i], pushed[i + 1]}) triangles.push_back({c.x, c.y, c.x, c.y});
    return triangles;
}

}  // namespace ScreenGrid
