// Cutting meshes by a plane and joining them, on generated meshes: every part is checked
// against what the cut must keep (area and vector area, so windings; indices inside the part;
// one shared vertex per cut edge; sides), and the index widths against the mesh rule.
#include <array>
#include <cmath>
#include <map>
#include <set>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "meshes/meshset/meshsplit.h"
#include "meshes/meshset/surfacemesh.h"
#include "meshgenerators.h"
#include "meshsplitcgal_reference.h"

namespace {

struct Areas {
    double area = 0.0;
    glm::dvec3 vector{0.0};
};

Areas AreasOf(const SurfaceMesh& mesh) {
    Areas out;
    const std::vector<glm::vec3> p = mesh.GetPositions();
    const std::vector<uint32_t> idx = mesh.GetIndices();
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
        const glm::dvec3 a(p[idx[i]]), b(p[idx[i + 1]]), c(p[idx[i + 2]]);
        const glm::dvec3 cross = glm::cross(b - a, c - a) * 0.5;
        out.area += glm::length(cross);
        out.vector += cross;
    }
    return out;
}

bool IsWide(const SurfaceMesh& mesh) { return !mesh.GetIndices32().empty(); }

// The edges of the source whose two ends lie on different sides.
size_t CutEdgeCount(const SurfaceMesh& source, const SplitPlane& plane) {
    const std::vector<glm::vec3> p = source.GetPositions();
    const std::vector<uint32_t> idx = source.GetIndices();
    std::set<std::pair<uint32_t, uint32_t>> edges;
    for (size_t i = 0; i + 2 < idx.size(); i += 3)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = idx[i + k], b = idx[i + (k + 1) % 3];
            if ((MeshSplit::SideValue(plane, p[a]) > 0) != (MeshSplit::SideValue(plane, p[b]) > 0))
                edges.insert(std::minmax(a, b));
        }
    return edges.size();
}

size_t SideCount(const SurfaceMesh& source, const SplitPlane& plane, bool positive) {
    size_t n = 0;
    for (const glm::vec3& x : source.GetPositions()) n += (MeshSplit::SideValue(plane, x) > 0) == positive;
    return n;
}

// Edges used by exactly one triangle of the mesh.
size_t BoundaryEdgeCount(const SurfaceMesh& mesh) {
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    const std::vector<uint32_t> idx = mesh.GetIndices();
    for (size_t i = 0; i + 2 < idx.size(); i += 3)
        for (int k = 0; k < 3; ++k) ++uses[std::minmax(idx[i + k], idx[i + (k + 1) % 3])];
    size_t n = 0;
    for (const auto& [edge, count] : uses) n += count == 1;
    return n;
}

// What every cut must hold, whatever the mesh and plane.
void ExpectSoundCut(const SurfaceMesh& source, const SplitPlane& plane, const SurfaceMesh& pos, const SurfaceMesh& neg,
                    bool closed) {
    for (const SurfaceMesh* part : {&pos, &neg}) {
        SCOPED_TRACE(part == &pos ? "positive part" : "negative part");
        EXPECT_EQ(part->GetFloatsPerVertex(), source.GetFloatsPerVertex());
        EXPECT_TRUE(MeshSplit::HoldsTogether(*part)) << "an index past the vertices, or a partial triangle";
        // The width the mesh rule asks for, and no other.
        if (part->GetIndexCount() > 0) {
            EXPECT_EQ(IsWide(*part),
                      !MeshSplit::FitsNarrowIndices(size_t(part->GetIndexCount()), size_t(part->GetVertexCount())));
        }
    }
    const size_t cuts = CutEdgeCount(source, plane);
    const size_t nPos = SideCount(source, plane, true), nNeg = SideCount(source, plane, false);
    // One vertex per cut edge in each part, shared by the triangles on both sides of the edge.
    EXPECT_EQ(size_t(pos.GetVertexCount()), nPos + cuts);
    EXPECT_EQ(size_t(neg.GetVertexCount()), nNeg + cuts);
    // Closed sources: each part's rim is one edge per cut vertex; a duplicated cut vertex
    // would open the surface along the cut edges.
    if (closed && cuts > 0) {
        EXPECT_EQ(BoundaryEdgeCount(pos), cuts);
        EXPECT_EQ(BoundaryEdgeCount(neg), cuts);
    }
    // Source vertices keep their sides; cut vertices lie on the plane.
    const float scale = glm::length(plane.normal);
    const std::vector<glm::vec3> pp = pos.GetPositions(), np = neg.GetPositions();
    for (size_t v = 0; v < pp.size(); ++v) {
        const float d = MeshSplit::SideValue(plane, pp[v]) / scale;
        if (v < nPos)
            EXPECT_GT(d, 0.0f) << v;
        else
            EXPECT_NEAR(d, 0.0f, 1e-4f) << v;
    }
    for (size_t v = 0; v < nNeg; ++v) EXPECT_LE(MeshSplit::SideValue(plane, np[v]), 0.0f) << v;
    // Area and vector area are kept: a flipped triangle would change the vector sum.
    const Areas s = AreasOf(source), a = AreasOf(pos), b = AreasOf(neg);
    EXPECT_NEAR(a.area + b.area, s.area, 1e-4 * s.area + 1e-9);
    const glm::dvec3 sum = a.vector + b.vector;
    EXPECT_NEAR(glm::length(sum - s.vector), 0.0, 1e-4 * s.area + 1e-9);
}

struct CutCase {
    const char* what;
    MeshGen::Shape shape;
    const char* name;
    int floats;
    bool wide;
    SplitPlane plane;
    bool closed;
    int positiveIndices;  // -1: not checked
    int negativeIndices;
};

TEST(MeshSplit, CutsKeepAreaWindingsAndShareEachCutVertex) {
    const MeshGen::Shape cube = MeshGen::Cube();
    const MeshGen::Shape ico = MeshGen::Icosphere(2), big = MeshGen::Icosphere(5);  // 320 and 20480 triangles
    const int any = -1;
    const std::vector<CutCase> cases{
        {"cube through its middle", cube, "cube", 4, false, {{0.2f, 0, 0}, {1, 0, 0}}, true, any, any},
        {"cube, slanted, unnormalised", cube, "cube", 6, false, {{0.1f, 0.2f, 0.3f}, {2, -3, 5}}, true, any, any},
        {"cube, 32-bit", cube, "cube", 4, true, {{0, 0, 0.5f}, {0, 0, -1}}, true, any, any},
        // Four corners lie on the plane: they are negative, nothing is cut.
        {"cube, plane through a face", cube, "cube", 4, false, {{1, 0, 0}, {1, 0, 0}}, true, 0, 36},
        {"cube, plane beside it", cube, "cube", 4, false, {{0, 3, 0}, {0, -1, 0}}, true, 36, 0},
        // A plane through one corner, the rest positive: triangles at that corner are cut at it.
        {"cube, plane through a corner", cube, "cube", 4, false, {{-1, -1, -1}, {1, 1, 1}}, true, any, any},
        {"icosphere, off centre", ico, "ico", 5, false, {{0.3f, 0.1f, 0}, {1, 0.2f, 0.1f}}, true, any, any},
        {"icosphere through vertices", ico, "ico", 4, false, {{0, 0, 0}, {0, 0, 1}}, true, any, any},
        {"20k-triangle icosphere, 7 floats, 16-bit", big, "big", 7, false, {{0, 0.3f, 0}, {0.1f, 1, 0}}, true, any, any},
        {"20k-triangle icosphere, 32-bit", big, "big", 4, true, {{0, 0, 0.9f}, {0, 0, 1}}, true, any, any},
        {"grid along a diagonal", MeshGen::Grid(40), "grid", 6, false, {{0.5f, 0.5f, 0}, {1, 1, 0}}, false, any, any},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = MeshGen::ToMesh(c.shape, c.name, c.floats, c.wide);
        const std::vector<float> before = source->GetVertices();
        SurfaceMesh pos("p"), neg("n");
        ASSERT_TRUE(MeshSplit::SplitMesh(*source, c.plane, pos, neg));
        EXPECT_EQ(source->GetVertices(), before) << "the source changed";
        ExpectSoundCut(*source, c.plane, pos, neg, c.closed);
        if (c.positiveIndices != any) {
            EXPECT_EQ(pos.GetIndexCount(), c.positiveIndices);
        }
        if (c.negativeIndices != any) {
            EXPECT_EQ(neg.GetIndexCount(), c.negativeIndices);
        }
    }
}

TEST(MeshSplit, EachSideHasTheAreaOfCgalsSplit) {
    struct Row {
        const char* what;
        MeshGen::Shape shape;
        bool wide;
        SplitPlane plane;
    };
    const std::vector<Row> rows{
        {"cube", MeshGen::Cube(), false, {{0.2f, 0.1f, 0}, {1, 0.5f, 0.25f}}},
        {"icosphere through vertices", MeshGen::Icosphere(2), false, {{0, 0, 0}, {0, 0, 1}}},
        {"icosphere, 32-bit, off centre", MeshGen::Icosphere(3), true, {{0.3f, -0.2f, 0.1f}, {-0.4f, 1, 0.3f}}},
        {"about 100k triangles", MeshGen::Grid(225), true, {{0.4f, 0.5f, 0}, {1, 0.3f, 0}}},
        {"a plane beside it", MeshGen::Icosphere(1), false, {{0, 0, 3}, {0, 0, 1}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto source = MeshGen::ToMesh(row.shape, "m", 4, row.wide);
        SurfaceMesh pos("p"), neg("n");
        ASSERT_TRUE(MeshSplit::SplitMesh(*source, row.plane, pos, neg));
        const QvTest::CgalSplit cgal = QvTest::SplitWithCgal(row.shape.positions, row.shape.indices, row.plane.point, row.plane.normal);
        const double total = cgal.positiveArea + cgal.negativeArea;
        EXPECT_NEAR(AreasOf(pos).area, cgal.positiveArea, 1e-5 * total);
        EXPECT_NEAR(AreasOf(neg).area, cgal.negativeArea, 1e-5 * total);
    }
}

TEST(MeshSplit, CubeHalvesHaveTheAreaOfTheCutBox) {
    // x = 0.2 through the cube of side 2: the positive part is an open box 0.8 deep.
    auto cube = MeshGen::ToMesh(MeshGen::Cube(), "cube", 4, false);
    SurfaceMesh pos("p"), neg("n");
    ASSERT_TRUE(MeshSplit::SplitMesh(*cube, {{0.2f, 0, 0}, {1, 0, 0}}, pos, neg));
    EXPECT_NEAR(AreasOf(pos).area, 4.0 + 4 * 2 * 0.8, 1e-5);
    EXPECT_NEAR(AreasOf(neg).area, 4.0 + 4 * 2 * 1.2, 1e-5);
    // Boxes cover each side's source vertices only.
    EXPECT_EQ(pos.GetBoxMin(), glm::vec3(1, -1, -1));
    EXPECT_EQ(neg.GetBoxMax(), glm::vec3(-1, 1, 1));
    // The empty side of a miss keeps the untouched start box.
    SurfaceMesh missPos("p"), missNeg("n");
    ASSERT_TRUE(MeshSplit::SplitMesh(*cube, {{5, 0, 0}, {1, 0, 0}}, missPos, missNeg));
    EXPECT_EQ(missPos.GetBoxMin(), glm::vec3(1e12f));
    EXPECT_EQ(missPos.GetBoxMax(), glm::vec3(-1e24f));
}

TEST(MeshSplit, CutVerticesCarryTheNormalOfTheirNearEndAndInterpolateTheRest) {
    // One triangle: corners 0 and 1 at y = 1, corner 2 at y = -1; the cut at y = 0 is half-way.
    auto comb = MeshGen::ToMesh(MeshGen::Comb(1), "comb", 6, false);
    SurfaceMesh pos("p"), neg("n");
    ASSERT_TRUE(MeshSplit::SplitMesh(*comb, {{0, 0, 0}, {0, 1, 0}}, pos, neg));
    ASSERT_EQ(pos.GetVertexCount(), 4);  // two corners, two cut vertices
    ASSERT_EQ(neg.GetVertexCount(), 3);
    const std::vector<float>& v = pos.GetVertices();
    const std::vector<float>& src = comb->GetVertices();
    // The triangle (0, 2, 1) is turned to (1, 0, 2): edge 1-2 is cut first, then 0-2.
    for (int cut = 0; cut < 2; ++cut) {
        const float* out = &v[size_t(2 + cut) * 6];
        const float* near = &src[size_t(cut == 0 ? 1 : 0) * 6];
        const float* far = &src[2 * 6];
        EXPECT_FLOAT_EQ(out[1], 0.0f);
        EXPECT_EQ(out[3], near[3]) << "float 3 is carried, not blended";
        for (int i = 4; i < 6; ++i) EXPECT_FLOAT_EQ(out[i], 0.5f * (near[i] + far[i]));
    }
    // The lone tip below keeps the source's winding.
    EXPECT_EQ(neg.GetIndices16(), (std::vector<uint16_t>{1, 2, 0}));
}

TEST(MeshSplit, OrientTriangleRotatesTheLoneVertexLast) {
    struct Row {
        std::array<bool, 3> sides;
        std::array<uint32_t, 3> rotated;
        bool lonePositive;
    };
    const Row rows[] = {{{true, true, false}, {10, 11, 12}, false}, {{true, false, false}, {11, 12, 10}, true},
                        {{true, false, true}, {12, 10, 11}, false}, {{false, false, true}, {10, 11, 12}, true},
                        {{false, true, false}, {12, 10, 11}, true}, {{false, true, true}, {11, 12, 10}, false}};
    for (const Row& row : rows) {
        std::array<uint32_t, 3> tri{10, 11, 12};
        EXPECT_EQ(MeshSplit::OrientTriangle(row.sides, tri), row.lonePositive);
        EXPECT_EQ(tri, row.rotated);
    }
}

TEST(MeshSplit, PartsTakeTheIndexWidthTheyNeed) {
    struct WidthCase {
        const char* what;
        MeshGen::Shape shape;
        bool wide;
        SplitPlane plane;
        bool positiveWide, negativeWide;
    };
    const std::vector<WidthCase> cases{
        // 21844 comb teeth (65532 16-bit indices): above the cut each tooth becomes two
        // triangles, 131064 indices and 87376 vertices, which 16 bits cannot hold.
        {"16-bit source whose part outgrows 16 bits", MeshGen::Comb(21844), false, {{0, 0, 0}, {0, 1, 0}}, true, false},
        // 40000 grid triangles, 32-bit: a part of 60000 indices is narrowed.
        {"32-bit source, small parts", MeshGen::Grid(142), true, {{0.5f, 0, 0}, {1, 0, 0}}, false, false},
        // A 400 × 400 grid: each half has about 80000 vertices, too many for 16-bit indices.
        {"32-bit source, halves past 65535 vertices", MeshGen::Grid(400), true, {{0.5f, 0, 0}, {1, 0, 0}}, true, true},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = MeshGen::ToMesh(c.shape, "w", 4, c.wide);
        SurfaceMesh pos("p"), neg("n");
        ASSERT_TRUE(MeshSplit::SplitMesh(*source, c.plane, pos, neg));
        EXPECT_EQ(IsWide(pos), c.positiveWide) << pos.GetIndexCount() << " indices, " << pos.GetVertexCount() << " vertices";
        EXPECT_EQ(IsWide(neg), c.negativeWide) << neg.GetIndexCount() << " indices, " << neg.GetVertexCount() << " vertices";
        ExpectSoundCut(*source, c.plane, pos, neg, false);
    }
}

TEST(MeshSplit, RefusesArraysThatDoNotHoldTogetherAndPlanesWithoutDirection) {
    auto good = MeshGen::ToMesh(MeshGen::Cube(), "cube", 4, false);
    SurfaceMesh pos("p"), neg("n");
    EXPECT_FALSE(MeshSplit::SplitMesh(*good, {{0, 0, 0}, {0, 0, 0}}, pos, neg));
    EXPECT_FALSE(MeshSplit::SplitMesh(*good, {{0, 0, 0}, {NAN, 0, 1}}, pos, neg));
    EXPECT_EQ(pos.GetIndexCount() + neg.GetIndexCount(), 0);

    auto pastEnd = MeshGen::ToMesh(MeshGen::Cube(), "bad", 4, false);
    std::vector<uint16_t> idx = pastEnd->GetIndices16();
    idx[7] = 8;  // one past the last vertex
    pastEnd->SetIndices16(idx);
    auto partial = MeshGen::ToMesh(MeshGen::Cube(), "bad", 4, true);
    std::vector<uint32_t> wide = partial->GetIndices32();
    wide.pop_back();
    partial->SetIndices32(wide);
    for (const auto& bad : {pastEnd, partial}) {
        EXPECT_FALSE(MeshSplit::SplitMesh(*bad, {{0, 0, 0}, {1, 0, 0}}, pos, neg));
        EXPECT_EQ(pos.GetIndexCount() + neg.GetIndexCount(), 0);
        SurfaceMesh merged("m");
        EXPECT_FALSE(MeshSplit::MergeMeshes(merged, *good, *bad));
        EXPECT_EQ(merged.GetIndexCount(), 0);
    }
}

TEST(MeshSplit, MergeJoinsBothMeshesWithTheWidthTheResultNeeds) {
    struct MergeCase {
        const char* what;
        MeshGen::Shape a, b;
        bool wideA, wideB;
        int floatsA, floatsB;
        bool resultWide;
        int resultFloats;
    };
    // Grid(82) has 39366 indices and Grid(71) 29400: together past 16 bits, with few vertices.
    // `far` names only its last vertices, past 40000 unused ones: behind another such mesh its
    // indices pass 65535, though both are 16-bit and the two hold 72 indices.
    MeshGen::Shape far = MeshGen::Cube();
    far.positions.insert(far.positions.begin(), 40000, glm::vec3(0.0f));
    for (uint32_t& i : far.indices) i += 40000;
    const std::vector<MergeCase> cases{
        {"40k and 30k indices", MeshGen::Grid(82), MeshGen::Grid(71), false, false, 4, 4, true, 4},
        {"32-bit first, 16-bit second", MeshGen::Grid(200), MeshGen::Cube(), true, false, 4, 4, true, 4},
        {"both 16-bit, offset indices past 65535", far, far, false, false, 4, 4, true, 4},
        {"both 16-bit, small", MeshGen::Cube(), MeshGen::Icosphere(1), false, false, 6, 6, false, 6},
        {"different layouts", MeshGen::Icosphere(1), MeshGen::Cube(), false, false, 7, 4, false, 4},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = MeshGen::ToMesh(c.a, "a", c.floatsA, c.wideA);
        auto b = MeshGen::ToMesh(c.b, "b", c.floatsB, c.wideB);
        SurfaceMesh merged("m");
        ASSERT_TRUE(MeshSplit::MergeMeshes(merged, *a, *b));
        EXPECT_EQ(IsWide(merged), c.resultWide);
        EXPECT_EQ(merged.GetFloatsPerVertex(), c.resultFloats);
        EXPECT_TRUE(MeshSplit::HoldsTogether(merged));
        ASSERT_EQ(merged.GetIndexCount(), a->GetIndexCount() + b->GetIndexCount());
        ASSERT_EQ(merged.GetVertexCount(), a->GetVertexCount() + b->GetVertexCount());
        // Each triangle names the positions it named in its source: read with its own stride.
        const std::vector<glm::vec3> pm = merged.GetPositions(), pa = a->GetPositions(), pb = b->GetPositions();
        const std::vector<uint32_t> im = merged.GetIndices(), ia = a->GetIndices(), ib = b->GetIndices();
        size_t wrong = 0;
        for (size_t i = 0; i < ia.size(); ++i) wrong += pm[im[i]] != pa[ia[i]];
        for (size_t i = 0; i < ib.size(); ++i) wrong += pm[im[ia.size() + i]] != pb[ib[i]];
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(merged.GetBoxMin(), glm::min(a->GetBoxMin(), b->GetBoxMin()));
        EXPECT_EQ(merged.GetBoxMax(), glm::max(a->GetBoxMax(), b->GetBoxMax()));
    }
}

}  // namespace
