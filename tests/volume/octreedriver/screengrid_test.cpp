#include "volume/octreedriver/screengrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

namespace {

using ScreenGrid::Vertex;

const Vertex& At(const std::vector<Vertex>& grid, int columns, int row, int column) {
    return grid[static_cast<size_t>(row * columns + column)];
}

TEST(ScreenGrid, WithoutDistortionEveryVertexIsItsGridCoordinateAndTheBorderLiesOnTheEdges) {
    for (const auto& [columns, rows] : {std::pair{100, 100}, std::pair{5, 3}, std::pair{2, 2}}) {
        const auto grid = ScreenGrid::BuildVertices(columns, rows, 1.0f);
        ASSERT_EQ(grid.size(), static_cast<size_t>(columns * rows));
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < columns; ++j) {
                const Vertex& v = At(grid, columns, i, j);
                EXPECT_FLOAT_EQ(v.u, 2.0f * j / (columns - 1) - 1.0f);
                EXPECT_FLOAT_EQ(v.v, 2.0f * i / (rows - 1) - 1.0f);
                EXPECT_NEAR(v.x, v.u, 1e-6f);
                EXPECT_NEAR(v.y, v.v, 1e-6f);
            }
        }
        for (int i = 0; i < rows; ++i) {
            EXPECT_EQ(At(grid, columns, i, 0).x, -1.0f);
            EXPECT_EQ(At(grid, columns, i, columns - 1).x, 1.0f);
        }
        for (int j = 0; j < columns; ++j) {
            EXPECT_EQ(At(grid, columns, 0, j).y, -1.0f);
            EXPECT_EQ(At(grid, columns, rows - 1, j).y, 1.0f);
        }
    }
}

// An 11 x 11 grid has vertices at the centre, on the unit circle (0.6, 0.8) and near the
// centre, so each rule of the distortion can be read off one vertex.
TEST(ScreenGrid, DistortionMagnifiesTheCentreKeepsTheUnitCirclePushesTheBorderOut) {
    const int n = 11;
    const float k = 2.0f;
    const auto grid = ScreenGrid::BuildVertices(n, n, k);
    struct Case {
        int row, column;
        float x, y;
    };
    const float d = 0.1f;  // du = dv = 1 / 10
    const float cornerScale = 1.0f / ((1.0f - std::sqrt(2.0f)) / k + std::sqrt(2.0f));
    const float nearScale = 1.0f / ((1.0f - 0.2f) / k + 0.2f);
    const Case cases[] = {
        {5, 5, 0.0f, 0.0f},                                          // centre stays
        {5, 6, 0.2f * nearScale, 0.0f},                              // near the centre: almost k times
        {9, 8, 0.6f, 0.8f},                                          // on the unit circle: unchanged
        {0, 0, -cornerScale - 2 * d, -cornerScale - 2 * d},          // corner pulled in, then pushed out
        {10, 10, cornerScale + 2 * d, cornerScale + 2 * d},
        {5, 0, -1.0f - 2 * d, 0.0f},                                 // middle of an edge: r = 1, pushed out
        {10, 5, 0.0f, 1.0f + 2 * d},
    };
    for (const Case& c : cases) {
        const Vertex& v = At(grid, n, c.row, c.column);
        EXPECT_NEAR(v.x, c.x, 1e-5f) << c.row << "," << c.column;
        EXPECT_NEAR(v.y, c.y, 1e-5f) << c.row << "," << c.column;
    }
    EXPECT_GT(nearScale, 1.6f);
    // Grid coordinates never move.
    EXPECT_FLOAT_EQ(At(grid, n, 0, 0).u, -1.0f);
    EXPECT_FLOAT_EQ(At(grid, n, 10, 10).v, 1.0f);
}

TEST(ScreenGrid, IndicesCoverEveryCellWithTwoCounterClockwiseTriangles) {
    const auto indices = ScreenGrid::BuildIndices(100, 100);
    ASSERT_EQ(indices.size(), 58806u);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 6), (std::vector<uint16_t>{0, 1, 100, 1, 101, 100}));
    uint16_t highest = 0;
    for (const uint16_t index : indices) highest = std::max(highest, index);
    EXPECT_EQ(highest, 9999);
    const auto small = ScreenGrid::BuildIndices(3, 2);
    EXPECT_EQ(small, (std::vector<uint16_t>{0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4}));
}

TEST(ScreenGrid, UnusableSidesAndCoefficientsAreAdjusted) {
    // A side below 2 would divide by zero; one above 256 would overflow 16-bit indices.
    struct Case {
        int requested, used;
        bool unchanged;
    };
    for (const Case& c : {Case{1, 2, false}, Case{0, 2, false}, Case{-5, 2, false}, Case{2, 2, true},
                          Case{256, 256, true}, Case{300, 256, false}}) {
        int side = c.requested;
        EXPECT_EQ(ScreenGrid::ClampSide(side), c.unchanged) << c.requested;
        EXPECT_EQ(side, c.used);
    }
    EXPECT_EQ(ScreenGrid::BuildVertices(1, 1, 1.0f).size(), 4u);
    EXPECT_EQ(ScreenGrid::BuildIndices(1000, 1000).size(), 6u * 255u * 255u);
    for (const float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(ScreenGrid::SanitiseCoefficient(bad), 1.0f);
    EXPECT_EQ(ScreenGrid::SanitiseCoefficient(2.5f), 2.5f);
    // A small coefficient must not blow the corners up to infinity.
    for (const Vertex& v : ScreenGrid::BuildVertices(9, 9, 0.25f)) {
        EXPECT_TRUE(std::isfinite(v.x));
        EXPECT_TRUE(std::isfinite(v.y));
    }
}

TEST(ScreenGrid, PassSizeFollowsFoveationOverrideAndViewport) {
    const glm::ivec2 target(512, 512);
    const glm::ivec2 viewport(800, 600);
    struct Case {
        bool foveated;
        float k;
        glm::ivec2 sizeOverride, viewport, expected;
    };
    const Case cases[] = {
        {false, 1.0f, {0, 0}, viewport, viewport},
        {false, 1.0f, {320, 200}, viewport, {320, 200}},
        {true, 1.0f, {0, 0}, viewport, viewport},          // foveated without distortion: as plain
        {true, 1.0f, {320, 200}, viewport, {320, 200}},
        {true, 2.0f, {0, 0}, viewport, target},           // distorted: the fixed target
        {true, 2.0f, {320, 200}, {1920, 1080}, target},
        {false, 2.0f, {0, 0}, viewport, viewport},        // coefficient ignored while not foveated
        {false, 1.0f, {0, 0}, {0, 0}, {1, 1}},            // an empty viewport still gives a usable target
        {false, 1.0f, {320, 0}, viewport, {320, 600}},    // a zero override component takes the viewport's
        {false, 1.0f, {-4, 7}, viewport, {1, 7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScreenGrid::PassSize(c.foveated, c.k, target, c.sizeOverride, c.viewport), c.expected)
            << c.foveated << " " << c.k << " " << c.sizeOverride.x << "x" << c.sizeOverride.y;
    }
}

// Whether a point lies in one of the triangles (edges included).
bool Covered(const std::vector<Vertex>& triangles, const glm::vec2& p) {
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const glm::vec2 a(triangles[i].x, triangles[i].y), b(triangles[i + 1].x, triangles[i + 1].y),
            c(triangles[i + 2].x, triangles[i + 2].y);
        auto side = [&p](const glm::vec2& u, const glm::vec2& v) { return (v.x - u.x) * (p.y - u.y) - (v.y - u.y) * (p.x - u.x); };
        const float s1 = side(a, b), s2 = side(b, c), s3 = side(c, a);
        if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) return true;
    }
    return false;
}

float Area(const std::vector<Vertex>& triangles) {
    float area = 0.0f;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3)
        area += 0.5f * std::fabs((triangles[i + 1].x - triangles[i].x) * (triangles[i + 2].y - triangles[i].y) -
                                 (triangles[i + 1].y - triangles[i].y) * (triangles[i + 2].x - triangles[i].x));
    return area;
}

TEST(ScreenGrid, CoveringHullHoldsEveryPointWithItsMarginAndLessThanTheRectangle) {
    // The corners of a box seen obliquely in perspective: a hexagon with points inside it.
    std::vector<glm::vec2> corners;
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 c((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        // Turned about two axes, then seen from 2.5 units away.
        const glm::vec3 r(0.8f * c.x - 0.6f * c.y, 0.6f * c.x + 0.8f * c.y, c.z);
        const glm::vec3 t(r.x, 0.8f * r.y - 0.6f * r.z, 0.6f * r.y + 0.8f * r.z + 2.5f);
        corners.emplace_back(t.x / t.z * 1.5f, t.y / t.z * 2.0f);
    }
    const glm::vec2 margin(4.0f / 1200.0f, 4.0f / 800.0f);
    const std::vector<Vertex> hull = ScreenGrid::CoveringHull(corners, margin);
    ASSERT_FALSE(hull.empty());
    ASSERT_EQ(hull.size() % 3, 0u);
    glm::vec2 low(1e9f), high(-1e9f);
    for (const glm::vec2& c : corners) {
        low = glm::min(low, c);
        high = glm::max(high, c);
        for (const glm::vec2 d : {glm::vec2(1, 0), glm::vec2(-1, 0), glm::vec2(0, 1), glm::vec2(0, -1),
                                  glm::vec2(0.7f, 0.7f), glm::vec2(-0.7f, 0.7f), glm::vec2(0.7f, -0.7f), glm::vec2(-0.7f, -0.7f)})
            EXPECT_TRUE(Covered(hull, c + d * margin)) << c.x << " " << c.y;
        EXPECT_EQ(hull[0].x, hull[0].u);
    }
    const float rectangle = (high.x - low.x + 2 * margin.x) * (high.y - low.y + 2 * margin.y);
    EXPECT_LT(Area(hull), 0.9f * rectangle);

    // Nothing to cover: too few points, all on a line, a point not finite, no margin.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<glm::vec2> points;
        glm::vec2 margin;
    } empty[] = {
        {"two points", {{0, 0}, {1, 1}}, margin},
        {"on a line", {{0, 0}, {0.5f, 0.5f}, {1, 1}, {0.25f, 0.25f}}, margin},
        {"not finite", {{0, 0}, {1, 0}, {nan, 1}}, margin},
        {"no margin", {{0, 0}, {1, 0}, {0, 1}}, glm::vec2(0.0f)},
    };
    for (const auto& c : empty) EXPECT_TRUE(ScreenGrid::CoveringHull(c.points, c.margin).empty()) << c.name;
}

}  // namespace
