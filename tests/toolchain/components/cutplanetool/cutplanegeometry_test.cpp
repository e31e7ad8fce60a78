// The cut-plane outline: where planes cross the box (against CGAL on random planes, and the
// fixed cases of edges met at their ends), the box corners nearest to a plane, the snapped
// normal, and the ordering of the outline polygon.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include <CGAL/Simple_cartesian.h>
#include <CGAL/intersections.h>

#include <glm/geometric.hpp>

#include "toolchain/components/cutplanetool/cutplanegeometry.h"

namespace {

using Kernel = CGAL::Simple_cartesian<double>;

// The distinct points of a list (within `tolerance`), for comparing as sets.
std::vector<glm::dvec3> Distinct(const std::vector<glm::dvec3>& points, double tolerance) {
    std::vector<glm::dvec3> out;
    for (const glm::dvec3& p : points)
        if (std::none_of(out.begin(), out.end(), [&](const glm::dvec3& q) { return glm::length(p - q) < tolerance; }))
            out.push_back(p);
    return out;
}

// CGAL's intersection of the plane with the closed box, as the polygon's corners.
std::vector<glm::dvec3> CgalOutline(const glm::vec4& plane, const glm::vec3& lo, const glm::vec3& hi) {
    const Kernel::Plane_3 p(plane.x, plane.y, plane.z, plane.w);
    const Kernel::Iso_cuboid_3 box(Kernel::Point_3(lo.x, lo.y, lo.z), Kernel::Point_3(hi.x, hi.y, hi.z));
    std::vector<Kernel::Point_3> corners;
    if (const auto result = CGAL::intersection(box, p)) {
        if (const auto* point = boost::get<Kernel::Point_3>(&*result)) corners = {*point};
        if (const auto* segment = boost::get<Kernel::Segment_3>(&*result)) corners = {segment->source(), segment->target()};
        if (const auto* triangle = boost::get<Kernel::Triangle_3>(&*result))
            corners = {triangle->vertex(0), triangle->vertex(1), triangle->vertex(2)};
        if (const auto* polygon = boost::get<std::vector<Kernel::Point_3>>(&*result)) corners = *polygon;
    }
    std::vector<glm::dvec3> out;
    for (const Kernel::Point_3& c : corners) out.emplace_back(c.x(), c.y(), c.z());
    return out;
}

std::vector<glm::dvec3> Widen(const std::vector<glm::vec3>& points) {
    return std::vector<glm::dvec3>(points.begin(), points.end());
}

TEST(CutPlaneOutline, RandomPlanesCrossTheBoxWhereCgalSays) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const glm::vec3 lo(-0.5f, -0.3f, -0.2f);
    const glm::vec3 hi(0.5f, 0.3f, 0.2f);
    int crossing = 0;
    for (int i = 0; i < 2000; ++i) {
        const glm::vec3 n = glm::vec3(unit(random), unit(random), unit(random)) * 3.0f;
        const glm::vec3 through(unit(random) * 0.6f, unit(random) * 0.4f, unit(random) * 0.3f);
        const glm::vec4 plane(n, -glm::dot(n, through));
        const std::vector<glm::vec3> ours = IntersectPlaneWithBox(plane, lo, hi);
        EXPECT_LE(ours.size(), 6u);
        const std::vector<glm::dvec3> theirs = Distinct(CgalOutline(plane, lo, hi), 1e-5);
        const std::vector<glm::dvec3> mine = Distinct(Widen(ours), 1e-5);
        ASSERT_EQ(mine.size(), theirs.size()) << "plane " << i;
        for (const glm::dvec3& p : mine)
            EXPECT_TRUE(std::any_of(theirs.begin(), theirs.end(), [&](const glm::dvec3& q) { return glm::length(p - q) < 1e-4; }))
                << "plane " << i;
        crossing += mine.empty() ? 0 : 1;
    }
    EXPECT_GT(crossing, 500);  // the random planes are not all beside the box
}

TEST(CutPlaneOutline, EdgesMetAtTheirEnds) {
    const glm::vec3 lo(0.0f), hi(1.0f, 2.0f, 3.0f);
    struct Case {
        const char* what;
        glm::vec4 plane;
        std::vector<glm::vec3> expect;  // in edge order
    } cases[] = {
        // The face x = min: the x edges are met at their start, the others lie in the plane.
        {"min face", {1, 0, 0, 0}, {}},
        // The face x = max: the x edges add their ends.
        {"max face", {1, 0, 0, -1}, {{1, 0, 0}, {1, 2, 0}, {1, 0, 3}, {1, 2, 3}}},
        {"outside, parallel", {0, 0, 1, 5}, {}},
        {"middle of z", {0, 0, 2, -3}, {{0, 0, 1.5f}, {1, 0, 1.5f}, {0, 2, 1.5f}, {1, 2, 1.5f}}},
        {"zero plane", {0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<glm::vec3> got = IntersectPlaneWithBox(c.plane, lo, hi);
        ASSERT_EQ(got.size(), c.expect.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_LT(glm::length(got[i] - c.expect[i]), 1e-6f) << c.what << " point " << i;
    }
}

TEST(CutPlaneOutline, NearestCornersAgreeWithCgalDistances) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const glm::vec3 lo(-1.0f, -0.5f, -0.25f), hi(1.0f, 0.5f, 0.25f);
    for (int i = 0; i < 500; ++i) {
        const glm::vec3 n(unit(random), unit(random), unit(random));
        const glm::vec4 plane(n, unit(random) * 4.0f);
        const Kernel::Plane_3 p(plane.x, plane.y, plane.z, plane.w);
        std::vector<double> all;
        for (int k = 0; k < 8; ++k) {
            const Kernel::Point_3 c(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
            all.push_back(std::sqrt(CGAL::squared_distance(c, p)));
        }
        std::sort(all.begin(), all.end());
        const std::array<glm::vec3, 4> got = NearestBoxCorners(plane, lo, hi);
        for (size_t k = 0; k < 4; ++k) {
            const Kernel::Point_3 c(got[k].x, got[k].y, got[k].z);
            EXPECT_NEAR(std::sqrt(CGAL::squared_distance(c, p)), all[k], 1e-5) << "plane " << i << " corner " << k;
        }
    }
    // A plane parallel to the top face, outside the box: the top face's four corners, in the
    // fixed corner order (ties keep it).
    const std::array<glm::vec3, 4> top = NearestBoxCorners({0, 0, 1, -5}, lo, hi);
    const std::array<glm::vec3, 4> expect = {glm::vec3(1, 0.5f, 0.25f), glm::vec3(-1, 0.5f, 0.25f),
                                             glm::vec3(-1, -0.5f, 0.25f), glm::vec3(1, -0.5f, 0.25f)};
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(top[k], expect[k]) << k;
}

TEST(CutPlaneOutline, NormalsSnapToTheDominantAxis) {
    struct Case {
        glm::vec3 v, expect;
    } cases[] = {
        {{0.2f, -0.9f, 0.1f}, {0, -1, 0}},
        {{0.5f, 0.5f, 0.1f}, {1, 0, 0}},   // a tie goes to the lower axis
        {{-0.5f, 0.5f, 0.5f}, {-1, 0, 0}},
        {{0, 0, 0}, {-1, 0, 0}},           // zero: the x axis, not above 0
        {{0.1f, 0.2f, 0.3f}, {0, 0, 1}},
        {{0, -0.0f, -2}, {0, 0, -1}},
    };
    for (const Case& c : cases) EXPECT_EQ(SnapNormalToAxis(c.v), c.expect);
}

TEST(CutPlaneOutline, TheOutlineIsAClosedPolygonWithoutRepeats) {
    // A plane through a box corner crosses three edges at their ends: the repeats go.
    const glm::vec3 lo(0.0f), hi(1.0f);
    const glm::vec4 plane(1, 1, 1, -1);  // through (1,0,0), (0,1,0), (0,0,1)
    const std::vector<glm::vec3> outline = OrderOutline(IntersectPlaneWithBox(plane, lo, hi), glm::vec3(plane));
    ASSERT_EQ(outline.size(), 3u);
    // A hexagon's corners follow each other around the normal: every turn has the same sign.
    const glm::vec4 middle(1, 1, 1, -1.5f);
    const std::vector<glm::vec3> hexagon = OrderOutline(IntersectPlaneWithBox(middle, lo, hi), glm::vec3(middle));
    ASSERT_EQ(hexagon.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        const glm::vec3 a = hexagon[i], b = hexagon[(i + 1) % 6], c = hexagon[(i + 2) % 6];
        EXPECT_LT(glm::dot(glm::cross(b - a, c - b), glm::vec3(middle)), 0.0f) << i;
    }
}

}  // namespace
