// The quadric simplifier: closed surfaces stay closed and near the original, open borders stay
// put, and degenerate input neither produces NaN nor collapses anything it should not.
#include "meshes/marchingcubes/meshsimplifier.h"

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "meshes/marchingcubes/meshchecks.h"

namespace {

using MarchingCubes::MeshSimplifier;

MeshSimplifier Load(const MarchingCubes::MeshData& mesh) {
    MeshSimplifier s;
    for (const glm::vec4& v : mesh.vertices) s.AddVertex(glm::vec3(v));
    for (size_t i = 0; i < mesh.indices.size(); i += 3)
        s.AddTriangle(int32_t(mesh.indices[i]), int32_t(mesh.indices[i + 1]), int32_t(mesh.indices[i + 2]));
    return s;
}

// Edges used by exactly one triangle.
size_t BorderEdges(const MeshSimplifier& s) {
    std::map<std::pair<int32_t, int32_t>, int> uses;
    for (const auto& t : s.GetTriangles())
        for (int k = 0; k < 3; ++k) ++uses[{std::min(t.v[k], t.v[(k + 1) % 3]), std::max(t.v[k], t.v[(k + 1) % 3])}];
    size_t border = 0;
    for (const auto& [edge, count] : uses) border += count == 1 ? 1 : 0;
    return border;
}

// A flat n by n grid of squares in the plane z = 0, two triangles each.
MeshSimplifier Grid(int n) {
    MeshSimplifier s;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) s.AddVertex(glm::vec3(float(x), float(y), 0.0f));
    auto at = [n](int x, int y) { return int32_t(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            s.AddTriangle(at(x, y), at(x + 1, y), at(x + 1, y + 1));
            s.AddTriangle(at(x, y), at(x + 1, y + 1), at(x, y + 1));
        }
    return s;
}

TEST(MeshSimplifier, SphereToAThirdStaysClosedAndNearTheSurface) {
    const glm::ivec3 dims(48);
    const Raster volume = MeshChecks::MakeVolume(Raster::R8, dims, MeshChecks::Ball(glm::vec3(24.0f), 18.0f));
    MarchingCubes::MeshBlockResults results(1);
    ASSERT_TRUE(MeshChecks::MarchInBlocks(volume, glm::ivec3(16), results));
    const auto mesh = MarchingCubes::MergeBlocks(results, false, 1);
    MeshSimplifier s = Load(*mesh);
    const int32_t target = int32_t(mesh->triangleCount) / 3;
    ASSERT_TRUE(s.Simplify(target, 7.0, false));
    EXPECT_LE(s.GetTriangles().size(), size_t(target));
    EXPECT_GT(s.GetTriangles().size(), size_t(target) * 9 / 10);
    EXPECT_EQ(BorderEdges(s), 0u);
    // The voxel surface lies within about half a voxel of the radius; the simplified one within
    // one voxel of it.
    for (const auto& v : s.GetVertices()) EXPECT_NEAR(glm::length(v.position - glm::vec3(24.0f)), 18.0f, 1.0f);
    for (const auto& t : s.GetTriangles())
        for (int k = 0; k < 3; ++k) ASSERT_LT(size_t(t.v[k]), s.GetVertices().size());

    // Through the merge: the same, and the result is still a closed welded mesh.
    const auto simplified = MarchingCubes::MergeBlocksSimplified(results, false, 1);
    EXPECT_EQ(simplified->triangleCount, s.GetTriangles().size());
    EXPECT_TRUE(MeshChecks::Inspect(*simplified).closed);
    EXPECT_EQ(MeshChecks::Inspect(*simplified).euler, 2);
}

TEST(MeshSimplifier, OpenMeshesKeepABorderAndJoinOnlyAtEndsOrMidpoints) {
    MeshSimplifier s = Grid(8);
    ASSERT_TRUE(s.Simplify(20, 7.0, false));
    EXPECT_LT(s.GetTriangles().size(), 128u);
    EXPECT_GT(BorderEdges(s), 0u);
    // A flat grid has no inverse-quadric position: every join is at an end or a midpoint, so
    // every coordinate stays a multiple of a power of a half, in the plane and in the square.
    for (const auto& v : s.GetVertices()) {
        const glm::vec3 p = v.position;
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_TRUE(p.x >= 0.0f && p.x <= 8.0f && p.y >= 0.0f && p.y <= 8.0f);
        EXPECT_EQ(std::fmod(p.x * 1024.0f, 1.0f), 0.0f);
        EXPECT_EQ(std::fmod(p.y * 1024.0f, 1.0f), 0.0f);
    }
}

TEST(MeshSimplifier, DegenerateInputAndTargetsAtOrAboveTheCount) {
    // A target at the count only compacts: the unused vertex 3 goes, the triangles stay.
    MeshSimplifier compact;
    for (glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(9, 9, 9), glm::vec3(1, 1, 0)})
        compact.AddVertex(p);
    compact.AddTriangle(0, 1, 2);
    compact.AddTriangle(1, 4, 2);
    ASSERT_TRUE(compact.Simplify(2, 7.0, false));
    ASSERT_EQ(compact.GetTriangles().size(), 2u);
    ASSERT_EQ(compact.GetVertices().size(), 4u);
    EXPECT_EQ(compact.GetTriangles()[1].v[1], 3);
    EXPECT_EQ(compact.GetVertices()[3].position, glm::vec3(1, 1, 0));

    // Zero-area triangles (a repeated vertex, three points on a line) among good ones.
    MeshSimplifier degenerate = Grid(4);
    degenerate.AddVertex(glm::vec3(10, 0, 0));
    degenerate.AddVertex(glm::vec3(11, 0, 0));
    degenerate.AddVertex(glm::vec3(12, 0, 0));
    degenerate.AddTriangle(25, 26, 27);
    degenerate.AddTriangle(25, 25, 26);
    degenerate.AddTriangle(3, 3, 3);
    ASSERT_TRUE(degenerate.Simplify(4, 7.0, false));
    for (const auto& v : degenerate.GetVertices())
        EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
    for (const auto& t : degenerate.GetTriangles())
        for (double e : t.err) EXPECT_FALSE(std::isnan(e));

    // Triangles naming missing vertices are refused and nothing changes.
    MeshSimplifier bad = Grid(2);
    bad.AddTriangle(0, 1, 99);
    EXPECT_FALSE(bad.Simplify(1, 7.0, false));
    EXPECT_EQ(bad.GetTriangles().size(), 9u);
    // So are indices beyond 31 bits handed over whole (they must not wrap onto a real vertex).
    MeshSimplifier wide;
    wide.Load({glm::vec4(0, 0, 0, 0), glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0)},
              MarchingCubes::UnsetVector<uint32_t>{0, 1, 0x80000002u});
    EXPECT_FALSE(wide.Simplify(0, 7.0, false));
}

TEST(MeshSimplifier, InPlaceGivesTheCopyingResultAndRefusesBadInputUntouched) {
    const glm::ivec3 dims(40);
    const Raster volume = MeshChecks::MakeVolume(Raster::R8, dims, MeshChecks::Ball(glm::vec3(20.0f), 14.0f));
    MarchingCubes::MeshBlockResults results(1);
    ASSERT_TRUE(MeshChecks::MarchInBlocks(volume, glm::ivec3(16), results));
    const auto mesh = MarchingCubes::MergeBlocks(results, false, 1);
    const int32_t target = int32_t(mesh->triangleCount) / 3;
    MeshSimplifier copying = Load(*mesh);
    ASSERT_TRUE(copying.Simplify(target, 7.0, false));
    MarchingCubes::UnsetVector<glm::vec4> vertices = mesh->vertices;
    MarchingCubes::UnsetVector<uint32_t> indices = mesh->indices;
    ASSERT_TRUE(MeshSimplifier::SimplifyInPlace(vertices, indices, target, false));
    // The same triangles over the same vertices, in the same order, w cleared.
    ASSERT_EQ(vertices.size(), copying.GetVertices().size());
    ASSERT_EQ(indices.size(), copying.GetTriangles().size() * 3);
    for (size_t i = 0; i < vertices.size(); ++i)
        ASSERT_EQ(vertices[i], glm::vec4(copying.GetVertices()[i].position, 0.0f)) << i;
    for (size_t i = 0; i < indices.size(); ++i) ASSERT_EQ(int32_t(indices[i]), copying.GetTriangles()[i / 3].v[i % 3]) << i;

    // Refused input leaves the caller's arrays as they were.
    const float nan = std::nanf("");
    const struct {
        const char* name;
        MarchingCubes::UnsetVector<glm::vec4> vertices;
        MarchingCubes::UnsetVector<uint32_t> indices;
    } refused[] = {
        {"index past 31 bits", {glm::vec4(0), glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0)}, {0, 1, 0x80000002u}},
        {"the largest 32-bit index", {glm::vec4(0), glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0)}, {0, 0xffffffffu, 2}},
        {"missing vertex", {glm::vec4(0), glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0)}, {0, 1, 3}},
        {"position not finite", {glm::vec4(0), glm::vec4(nan, 0, 0, 0), glm::vec4(0, 1, 0, 0)}, {0, 1, 2}},
    };
    for (const auto& c : refused) {
        MarchingCubes::UnsetVector<glm::vec4> v = c.vertices;
        MarchingCubes::UnsetVector<uint32_t> t = c.indices;
        EXPECT_FALSE(MeshSimplifier::SimplifyInPlace(v, t, 0, false)) << c.name;
        EXPECT_EQ(t, c.indices) << c.name;
        ASSERT_EQ(v.size(), c.vertices.size()) << c.name;
        EXPECT_EQ(std::memcmp(v.data(), c.vertices.data(), v.size() * sizeof(glm::vec4)), 0) << c.name;
    }
}

TEST(MeshSimplifier, TenTrianglesTowardsThreeWithProgress) {
    // A fan of ten triangles around a centre raised a little, closed by nothing: all border
    // but the centre.
    MeshSimplifier s;
    s.AddVertex(glm::vec3(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < 10; ++i) {
        const float a = float(i) * 6.2831853f / 10.0f;
        s.AddVertex(glm::vec3(std::cos(a), std::sin(a), 0.0f));
    }
    for (int i = 0; i < 10; ++i) s.AddTriangle(0, 1 + i, 1 + (i + 1) % 10);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(s.Simplify(3, 7.0, true));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(s.GetTriangles().size(), 10u);
    EXPECT_GE(s.GetTriangles().size(), 3u);
    // One line before and one after, the second with the count reached.
    EXPECT_EQ(out.rfind("simplifying: 10 triangles towards 3\nsimplified: " + std::to_string(s.GetTriangles().size()) +
                            " triangles, error ",
                        0),
              0u)
        << out;
    // The border stays where it was: every rim vertex left is one of the ten.
    for (const auto& v : s.GetVertices()) {
        if (glm::length(v.position) > 0.5f) {
            EXPECT_NEAR(glm::length(v.position), 1.0f, 1e-6f);
        }
    }
}

}  // namespace
