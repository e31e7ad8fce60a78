/*
 * Checks the triangle primitives on hand-worked cases, then a built pick structure on a small
 * cube, and finally the structure against a plain loop over about 100k triangles. Build turns a
 * copied soup into a RayPick, and the last test puts the same random queries to it and to
 * BruteForce. The two must agree exactly, float distances included, so the tree may skip triangles
 * but must not alter a hit. Misses and undefined queries are checked as well, since callers rely
 * on their outputs staying unchanged.
 */
#include "rendering/kzscene/kzraypick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include <glm/common.hpp>

#include "rendering/kzscene/kzraypickprimitives.h"
#include "kzraypick_reference.h"
#include "support/testsupport.h"

namespace {

using glm::vec3;
using KZ::RayPick;
namespace Primitives = KZ::RayPickPrimitives;

// The loop over every triangle lives in its own file, built optimised.
using RayPickReference::BruteForce;
using RayPickReference::Soup;

// A closed cube from -1 to 1: twelve triangles.
Soup Cube() {
    Soup s;
    // The bits of i pick the corner: bit 0 is x, bit 1 is y, bit 2 is z. Vertex 5 (binary 101) is
    // therefore (1, -1, 1), and the index list below depends on this numbering.
    for (int i = 0; i < 8; ++i) {
        s.vertices.push_back(i & 1 ? 1.0f : -1.0f);
        s.vertices.push_back(i & 2 ? 1.0f : -1.0f);
        s.vertices.push_back(i & 4 ? 1.0f : -1.0f);
    }
    s.indices = {0, 1, 3, 0, 3, 2, 4, 7, 5, 4, 6, 7, 0, 4, 5, 0, 5, 1,
                 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return s;
}

// About 100k triangles: a wavy height field over a grid (shared edges, many exact grid
// coordinates) plus a soup of random small triangles, some of them axis-aligned and flat.
Soup LargeMesh(std::mt19937& random) {
    Soup s;
    constexpr int n = 200;  // 2 x 199 x 199 triangles
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Grid points are 0.05 apart and run from -5 to 4.95.
            s.vertices.push_back(static_cast<float>(x) / 20.0f - 5.0f);
            s.vertices.push_back(static_cast<float>(y) / 20.0f - 5.0f);
            s.vertices.push_back(0.3f * std::sin(x * 0.1f) * std::cos(y * 0.13f));
        }
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x) {
            // a and b are neighbours in a row, c and d the points one row further. The cell x = 3,
            // y = 2 gives a = 403, b = 404, c = 603, d = 604; both its triangles share the
            // diagonal from a to d.
            const uint32_t a = y * n + x, b = a + 1, c = a + n, d = c + 1;
            s.indices.insert(s.indices.end(), {a, b, d, a, d, c});
        }
    std::uniform_real_distribution<float> place(-5.0f, 5.0f), size(-0.2f, 0.2f);
    // The height field supplies 79202 triangles, so this loop adds 20798 more, with three vertices
    // of their own each.
    while (s.indices.size() / 3 < 100000) {
        const vec3 p(place(random), place(random), place(random) * 0.4f);
        // Decided once per triangle, before its indices are added, so that all three corners
        // agree. The size grows by 3 each time, which makes every seventh triangle flat in z.
        const bool flat = s.indices.size() % 7 == 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t index = static_cast<uint32_t>(s.vertices.size() / 3);
            s.vertices.insert(s.vertices.end(), {p.x + size(random), p.y + size(random), flat ? p.z : p.z + size(random)});
            s.indices.push_back(index);
        }
    }
    return s;
}

// Takes the soup by value because RayPick::Build swaps its lists with the ones it is given: the
// copy is used up and the caller's soup stays whole. A refused build is recorded as a failure, but
// the pick is still returned.
std::unique_ptr<RayPick> Build(Soup soup) {
    auto pick = std::make_unique<RayPick>();
    EXPECT_TRUE(pick->Build(soup.vertices, soup.indices));
    return pick;
}

TEST(RayPickPrimitivesTest, HandCases) {
    const vec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    float t = -1.0f;
    EXPECT_TRUE(Primitives::RayTriangle({0.25f, 0.25f, 1}, {0, 0, -1}, a, b, c, t));
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_TRUE(Primitives::RayTriangle({0.25f, 0.25f, -2}, {0, 0, 1}, a, b, c, t));  // from behind
    EXPECT_FLOAT_EQ(t, 2.0f);
    // The plane is 2 away and the direction is 4 long, so t is 2 / 4 = 0.5: directions are not
    // normalised.
    EXPECT_TRUE(Primitives::RayTriangle({0.25f, 0.25f, -2}, {0, 0, 4}, a, b, c, t));  // units of the direction
    EXPECT_FLOAT_EQ(t, 0.5f);
    EXPECT_FALSE(Primitives::RayTriangle({0.25f, 0.25f, 1}, {0, 0, 1}, a, b, c, t));   // pointing away
    // The hypotenuse is x + y = 1, and this point has a sum of 1.6.
    EXPECT_FALSE(Primitives::RayTriangle({0.8f, 0.8f, 1}, {0, 0, -1}, a, b, c, t));    // outside
    EXPECT_FALSE(Primitives::RayTriangle({0, 0, 1}, {1, 0, 0}, a, b, c, t));           // parallel
    // A NaN in the input has to come out as a miss.
    EXPECT_FALSE(Primitives::RayTriangle({NAN, 0, 1}, {0, 0, -1}, a, b, c, t));

    EXPECT_TRUE(Primitives::BoxTriangle({0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, a, b, c));   // touches at z = 0
    // The box corner nearest the triangle is (0.8, 0.8), still past x + y = 1, although the
    // bounding boxes of the two overlap.
    EXPECT_FALSE(Primitives::BoxTriangle({1, 1, 0}, {0.2f, 0.2f, 0.2f}, a, b, c));           // beyond the edge
    EXPECT_TRUE(Primitives::BoxTriangle({0.2f, 0.2f, 0}, {0.01f, 0.01f, 0.01f}, a, b, c));   // inside
    EXPECT_FALSE(Primitives::BoxTriangle({0.5f, 0.5f, 0}, {NAN, 1, 1}, a, b, c));

    // The second argument is the squared radius: a centre 3 above the face needs 9. Exact contact
    // counts as touching, so at distance 1 from a corner 1.0 passes and 0.99 does not.
    EXPECT_TRUE(Primitives::SphereTriangle({0.5f, 0.5f, 0}, 0.0001f, a, b, c));   // on the hypotenuse
    EXPECT_TRUE(Primitives::SphereTriangle({-1, 0, 0}, 1.0f, a, b, c));          // touches a corner
    EXPECT_FALSE(Primitives::SphereTriangle({-1, 0, 0}, 0.99f, a, b, c));
    EXPECT_TRUE(Primitives::SphereTriangle({0.2f, 0.2f, 3}, 9.0f, a, b, c));     // touches the face
    EXPECT_FALSE(Primitives::SphereTriangle({0.2f, 0.2f, NAN}, 9.0f, a, b, c));
}

TEST(RayPickTest, ClosedMeshGivesTheNearerHitAndTheCount) {
    const auto built = Build(Cube());
    const RayPick& pick = *built;
    float distance = -1.0f;
    int count = -1;
    // From z = -5 the ray meets the faces z = -1 and z = 1 at distances 4 and 6. The point (0.3,
    // 0.2) lies off the diagonal x = y that splits both faces, so each face is counted once.
    ASSERT_TRUE(pick.IntersectRay({0.3f, 0.2f, -5}, {0, 0, 1}, distance, count));
    EXPECT_FLOAT_EQ(distance, 4.0f);
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(pick.IntersectRayDistance({0.3f, 0.2f, 0}, {0, 0, 1}, distance));  // from inside: the back face
    EXPECT_FLOAT_EQ(distance, 1.0f);

    // Marker values show that a miss does not write to its outputs. A direction of zero length,
    // tried below, is a miss too.
    distance = 42.0f;
    count = 42;
    EXPECT_FALSE(pick.IntersectRay({5, 5, 5}, {1, 0, 0}, distance, count));
    EXPECT_EQ(distance, 42.0f);
    EXPECT_EQ(count, 42);
    EXPECT_FALSE(pick.IntersectRayDistance({5, 5, 5}, {0, 0, 0}, distance));
    EXPECT_EQ(distance, 42.0f);
}

// The collider hands every crossing to its callback, both faces counting; a maximum distance
// keeps the hits beyond it out, and a structure that is not built gives no contact.
TEST(RayPickTest, TheRayColliderReportsEveryHitWithinItsDistance) {
    const auto built = Build(Cube());
    std::vector<float> hits;
    // The lambda captures nothing, so the vector reaches it through the user pointer.
    const auto record = [](const KZ::RayHit& hit, void* user) {
        static_cast<std::vector<float>*>(user)->push_back(hit.distance);
    };
    // The crossings lie at 4 and 6: no limit keeps both, 5 keeps the first and 3.9 keeps none.
    const struct {
        float maxDistance;  // negative: unbounded
        std::vector<float> expect;
    } rows[] = {{-1.0f, {4.0f, 6.0f}}, {5.0f, {4.0f}}, {3.9f, {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.maxDistance);
        hits.clear();
        KZ::RayCollider collider;
        collider.SetHitCallback(record, &hits);
        // The limit is passed by address; row outlives the collider, so the address stays valid
        // during the query.
        if (row.maxDistance >= 0.0f) collider.SetMaxDistance(&row.maxDistance);
        // The return value says that the query could run, not that it hit something: the 3.9 row
        // also expects true here, and GetContactStatus tells the two cases apart.
        ASSERT_TRUE(collider.Collide(*built, {0.3f, 0.2f, -5}, {0, 0, 1}));
        // Sorting keeps the test independent of the order in which the tree is walked.
        std::sort(hits.begin(), hits.end());
        ASSERT_EQ(hits.size(), row.expect.size());
        for (size_t i = 0; i < hits.size(); ++i) EXPECT_FLOAT_EQ(hits[i], row.expect[i]);
        EXPECT_EQ(collider.GetNbIntersections(), static_cast<int>(row.expect.size()));
        EXPECT_EQ(collider.GetContactStatus(), !row.expect.empty());
    }
    // The callback keeps the nearest of a query's hits.
    float closest = 1e16f;
    // Here the user pointer leads to a single float. It goes from 1e16 to 6, then to 4, and the
    // later 5 must not replace the 4.
    RayPick::OnHit({0, 6.0f}, &closest);
    RayPick::OnHit({1, 4.0f}, &closest);
    RayPick::OnHit({2, 5.0f}, &closest);
    EXPECT_EQ(closest, 4.0f);

    const RayPick empty;
    KZ::RayCollider collider;
    collider.SetHitCallback(record, &hits);
    EXPECT_FALSE(collider.Collide(empty, {0, 0, -5}, {0, 0, 1}));
    EXPECT_FALSE(collider.GetContactStatus());
    // A non-finite origin is refused even though the structure is built.
    EXPECT_FALSE(collider.Collide(*built, {0.3f, 0.2f, NAN}, {0, 0, 1}));
}

TEST(RayPickTest, BoxesInAnyCornerOrderAndSpheres) {
    const auto built = Build(Cube());
    const RayPick& pick = *built;
    EXPECT_TRUE(pick.IsBoxEmpty({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}));  // inside the hollow cube
    EXPECT_FALSE(pick.IsBoxEmpty({0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 1.5f}));
    EXPECT_FALSE(pick.IsBoxEmpty({1.5f, 1.5f, 1.5f}, {0.5f, 0.5f, 0.5f}));    // the maximum first
    // Sorted per axis, these corners give the same box as the two calls above, from 0.5 to 1.5.
    EXPECT_FALSE(pick.IsBoxEmpty({1.5f, 0.5f, 1.5f}, {0.5f, 1.5f, 0.5f}));    // mixed
    EXPECT_TRUE(pick.IsBoxEmpty({2, 2, 2}, {3, 3, 3}));
    EXPECT_FALSE(pick.IsBoxEmpty({1, -0.1f, -0.1f}, {2, 0.1f, 0.1f}));        // touching the face x = 1

    // The faces are 1 away from the centre, so 0.9 falls short and 1.0 just touches. A sphere
    // wholly inside the hollow cube touches nothing.
    EXPECT_FALSE(pick.IntersectSphere({0, 0, 0}, 0.9f));
    EXPECT_TRUE(pick.IntersectSphere({0, 0, 0}, 1.0f));
    EXPECT_TRUE(pick.IntersectSphere({0, 0, 2}, 1.0f));
    EXPECT_FALSE(pick.IntersectSphere({0, 0, 2.5f}, 1.0f));
    // A negative radius is a miss, although its square, 1, would reach the faces.
    EXPECT_FALSE(pick.IntersectSphere({0, 0, 0}, -1.0f));

    // Undefined queries answer "nothing there" instead of whatever NaN comparisons say.
    QvTest::LogRecorder log;
    EXPECT_TRUE(pick.IsBoxEmpty({NAN, 0, 0}, {1, 1, 1}));
    EXPECT_TRUE(log.Contains("non-finite")) << log.Text();
    EXPECT_FALSE(pick.IntersectSphere({0, NAN, 0}, 1.0f));
    EXPECT_FALSE(pick.IntersectSphere({0, 0, 0}, INFINITY));
    float distance = 7.0f;
    int count = 7;
    EXPECT_FALSE(pick.IntersectRay({0, 0, NAN}, {0, 0, 1}, distance, count));
    EXPECT_FALSE(pick.IntersectRayDistance({0, 0, -5}, {0, INFINITY, 1}, distance));
    EXPECT_EQ(distance, 7.0f);
}

TEST(RayPickTest, BuildRefusesBadListsAndSwapsWithTheCaller) {
    RayPick pick;
    EXPECT_FALSE(pick.IsBuilt());
    float distance;
    int count;
    EXPECT_FALSE(pick.IntersectRay({0, 0, 1}, {0, 0, -1}, distance, count));  // not built: no answer
    EXPECT_TRUE(pick.IsBoxEmpty({0, 0, 0}, {1, 1, 1}));
    {
        QvTest::LogRecorder log;
        std::vector<float> vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        // Three vertices allow indices 0 to 2, so 3 is one past the end.
        std::vector<uint32_t> indices = {0, 1, 3};
        EXPECT_FALSE(pick.Build(vertices, indices));
        EXPECT_TRUE(log.Contains("past the 3 vertices")) << log.Text();
        // Four floats do not make up whole vertices of three, so the list is refused even though
        // its indices all name vertex 0.
        std::vector<float> partial = {0, 0, 0, 1};
        std::vector<uint32_t> some = {0, 0, 0};
        EXPECT_FALSE(pick.Build(partial, some));
        EXPECT_FALSE(pick.IsBuilt());
    }
    std::vector<float> vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, NAN, 0, 0};
    std::vector<uint32_t> indices = {0, 1, 2, 3, 1, 2};  // the second triangle is not finite
    ASSERT_TRUE(pick.Build(vertices, indices));
    EXPECT_TRUE(pick.IsBuilt());
    EXPECT_TRUE(vertices.empty());  // the caller got the previous (empty) lists
    // The non-finite triangle stays in the triangle count but can not be hit, which is why the ray
    // below counts 1.
    EXPECT_EQ(pick.GetTriangleCount(), 2);
    ASSERT_TRUE(pick.IntersectRay({0.1f, 0.1f, 1}, {0, 0, -1}, distance, count));
    EXPECT_EQ(count, 1);

    // A second build replaces the first tree; a refused one leaves the caller its lists.
    Soup cube = Cube();
    ASSERT_TRUE(pick.Build(cube.vertices, cube.indices));
    EXPECT_EQ(pick.GetTriangleCount(), 12);
    ASSERT_TRUE(pick.IntersectRay({0.3f, 0.2f, -5}, {0, 0, 1}, distance, count));
    EXPECT_EQ(count, 2);
}

// The tree must answer exactly what the loop over all triangles answers.
TEST(RayPickTest, LargeMeshAnswersExactlyLikeBruteForce) {
    // A fixed seed repeats the same mesh and queries from run to run, so an index printed by a
    // failure can be looked up again.
    std::mt19937 random(20261214);
    const Soup soup = LargeMesh(random);
    ASSERT_GE(soup.Triangles(), 100000u);
    // BruteForce holds a reference, so soup must outlive it and stay unchanged; Build below works
    // on a copy.
    const BruteForce brute{soup};
    const auto built = Build(soup);
    const RayPick& pick = *built;
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto randomPoint = [&](float scale) { return vec3(unit(random), unit(random), unit(random)) * scale; };

    int rayHits = 0;
    for (int i = 0; i < 600; ++i) {
        vec3 origin = randomPoint(8.0f), direction;
        // The four kinds of ray take turns, 150 of each.
        switch (i % 4) {
            case 0: direction = randomPoint(1.0f); break;
            case 1: {  // aimed at a corner: rays through shared vertices and edges
                const size_t t = random() % soup.Triangles();
                // Not normalised, so the chosen corner lies at a distance of about 1.
                direction = soup.Corner(t, static_cast<int>(random() % 3)) - origin;
                break;
            }
            case 2: {  // aimed at a triangle's centre
                const size_t t = random() % soup.Triangles();
                direction = (soup.Corner(t, 0) + soup.Corner(t, 1) + soup.Corner(t, 2)) / 3.0f - origin;
                break;
            }
            default:  // along an axis, from a grid coordinate
                // Rounds to the grid step of 0.05: 0.537 * 20 = 10.74 becomes 11, and 11 / 20 is
                // 0.55. The start at z = 3 is above the whole mesh, which ends at about 2.2.
                origin = vec3(std::round(origin.x * 20.0f) / 20.0f, std::round(origin.y * 20.0f) / 20.0f, 3.0f);
                direction = vec3(0, 0, -1);
        }
        float d1 = -1, d2 = -1, d3 = -1;
        int c1 = -1, c2 = -1;
        const bool tree = pick.IntersectRay(origin, direction, d1, c1);
        const bool loop = brute.Ray(origin, direction, d2, c2);
        ASSERT_EQ(tree, loop) << i;
        if (!tree) continue;
        ++rayHits;
        // Exact equality is intended: a tolerance would hide a tree that returns a different
        // triangle at nearly the same distance.
        EXPECT_EQ(d1, d2) << i;
        EXPECT_EQ(c1, c2) << i;
        ASSERT_TRUE(pick.IntersectRayDistance(origin, direction, d3)) << i;
        EXPECT_EQ(d3, d2) << i;
    }
    // More than half of the 600 rays must hit, or the test would mostly compare misses.
    EXPECT_GT(rayHits, 300);

    int emptyBoxes = 0, touchedSpheres = 0;
    std::uniform_real_distribution<float> extent(0.0f, 0.3f);
    for (int i = 0; i < 300; ++i) {
        const vec3 a = randomPoint(5.5f);
        // Even i subtracts the extents, so a is then the maximum corner; every fifth box has no
        // thickness in z.
        const vec3 b = a + vec3(extent(random), extent(random), i % 5 == 0 ? 0.0f : extent(random)) *
                               (i % 2 ? 1.0f : -1.0f);
        const bool empty = pick.IsBoxEmpty(a, b);
        ASSERT_EQ(empty, brute.BoxEmpty(a, b)) << i;
        emptyBoxes += empty;
        // The sphere reuses the box corner a as its centre.
        const float radius = extent(random);
        const bool touched = pick.IntersectSphere(a, radius);
        ASSERT_EQ(touched, brute.Sphere(a, radius)) << i;
        touchedSpheres += touched;
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(emptyBoxes, 30);
    EXPECT_LT(emptyBoxes, 270);
    EXPECT_GT(touchedSpheres, 30);
    EXPECT_LT(touchedSpheres, 270);
}

}  // namespace
