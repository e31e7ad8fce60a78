// The grid's radius queries against a walk over every point: clustered and spread points,
// reaches from a fraction of a cell to more cells than points, far and non-finite points,
// and a grid built again with fewer points and other cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "foundation/pointgrid/pointgrid.h"

namespace {

using Found = std::vector<std::pair<uint32_t, uint32_t>>;

Found Walk(const std::vector<glm::vec3>& points, const glm::vec3& c, float r) {
    Found found;
    for (size_t i = 0; i < points.size(); ++i) {
        const glm::vec3 d = points[i] - c;
        if (d.x * d.x + d.y * d.y + d.z * d.z < r * r) found.emplace_back(uint32_t(i), uint32_t(i % 7));
    }
    return found;
}

Found Query(const PointGrid& grid, const glm::vec3& c, float r) {
    Found found;
    grid.ForEachWithin(c, r, [&](const PointGrid::Entry& e) { found.emplace_back(e.owner, e.part); });
    std::sort(found.begin(), found.end());
    return found;
}

void Fill(PointGrid& grid, const std::vector<glm::vec3>& points, float cell) {
    grid.Reset(cell);
    for (size_t i = 0; i < points.size(); ++i) grid.Add(points[i], uint32_t(i), uint32_t(i % 7));
    grid.Build();
}

TEST(PointGridTest, QueriesFindWhatAWalkFinds) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<glm::vec3> points;
    // Clusters (random walks, as strokes are) and a spread; some on exact cell borders.
    for (int s = 0; s < 40; ++s) {
        glm::vec3 p(unit(random), unit(random), unit(random));
        for (int n = 0; n < 50; ++n, p += glm::vec3(unit(random), unit(random), unit(random)) * 0.01f) points.push_back(p);
    }
    for (int i = 0; i < 500; ++i) points.emplace_back(unit(random) * 5.0f, unit(random) * 5.0f, unit(random) * 5.0f);
    for (int i = -4; i <= 4; ++i) points.emplace_back(float(i) * 0.1f, -0.1f, 0.0f);
    struct Case {
        float cell, radius;
    };
    const Case cases[] = {{0.1f, 0.05f}, {0.1f, 0.1f}, {0.02f, 0.1f}, {1.0f, 0.001f}, {0.1f, 50.0f}, {0.001f, 3.0f}};
    PointGrid grid;
    for (const Case& c : cases) {
        Fill(grid, points, c.cell);
        for (int q = 0; q < 200; ++q) {
            // Half the centres on points (each finds at least itself), half anywhere.
            const glm::vec3 centre = q % 2 ? points[size_t(random() % points.size())]
                                           : glm::vec3(unit(random), unit(random), unit(random)) * 1.5f;
            ASSERT_EQ(Query(grid, centre, c.radius), Walk(points, centre, c.radius))
                << "cell " << c.cell << " radius " << c.radius << " query " << q;
        }
    }
}

TEST(PointGridTest, FarAndNonFinitePointsAndCentres) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<glm::vec3> points = {{0, 0, 0},        {1e30f, 0, 0},   {1e30f, 1, 0}, {-1e30f, -1e30f, 0},
                                           {NAN, 0, 0},      {inf, 0, 0},     {0, 0, 0.05f}};
    PointGrid grid;
    Fill(grid, points, 0.1f);
    EXPECT_EQ(grid.GetSize(), 5u);  // the non-finite ones are left out
    // Far points share the clamped edge cells but are told apart by their distance.
    EXPECT_EQ(Query(grid, {1e30f, 0, 0}, 0.5f), Found({{1, 1}}));
    EXPECT_EQ(Query(grid, {1e30f, 0, 0}, 2.0f), Found({{1, 1}, {2, 2}}));
    EXPECT_EQ(Query(grid, {0, 0, 0}, 0.1f), Found({{0, 0}, {6, 6}}));
    EXPECT_TRUE(Query(grid, {NAN, 0, 0}, 1.0f).empty());
    EXPECT_TRUE(Query(grid, {0, 0, 0}, NAN).empty());
    EXPECT_TRUE(Query(grid, {0, 0, 0}, -1.0f).empty());
    // An endless reach finds what a walk finds (the far points' squares overflow to inf).
    EXPECT_EQ(Query(grid, {0, 0, 0}, inf), Walk(points, {0, 0, 0}, inf));
}

TEST(PointGridTest, ABuildAfterResetForgetsTheOldPoints) {
    PointGrid grid;
    std::vector<glm::vec3> many;
    for (int i = 0; i < 1000; ++i) many.emplace_back(float(i) * 0.01f, 0.0f, 0.0f);
    Fill(grid, many, 0.05f);
    Fill(grid, {{5, 0, 0}, {0.001f, 0, 0}}, 0.5f);
    EXPECT_EQ(grid.GetCellSize(), 0.5f);
    EXPECT_EQ(Query(grid, {0, 0, 0}, 0.1f), Found({{1, 1}}));
    EXPECT_EQ(Query(grid, {5, 0, 0}, 0.1f), Found({{0, 0}}));
    grid.Reset(0.0f);  // not a usable cell: one unit
    EXPECT_EQ(grid.GetCellSize(), 1.0f);
    grid.Build();
    EXPECT_TRUE(Query(grid, {0, 0, 0}, 10.0f).empty());
}

}  // namespace
