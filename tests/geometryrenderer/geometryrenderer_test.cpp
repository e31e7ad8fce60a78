/*
 * Feeds vertices to a GeometryRenderer and checks the index lists and records that come out. The
 * renderer holds one growing vertex array and a pending start; the vertices from there on form a
 * run, which an End call adds to its list before it moves the pending start to the end of the
 * array. Clear either empties everything or keeps the part counted by SavePersistentCounts. Dashed
 * lines and boxes produce line runs the same way, calling a LineRunSync while a run is still
 * pending. The bulk calls are compared with the vertex-by-vertex calls they replace.
 */
#include "geometryrenderer/geometryrenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using Indices = std::vector<uint32_t>;

// Counts the runs it hears of and the pending vertices of each.
class RecordingSync : public LineRunSync {
public:
    // Keeps a reference to the renderer, so the renderer has to be declared first and outlive this
    // object.
    explicit RecordingSync(const GeometryRenderer& renderer) : m_renderer(renderer) {}
    // Ends no run itself, it only measures: vertex count minus pending start is the run's length
    // as long as the run is open. A call made after the run was ended would record 0.
    void EndLines() override { runs.push_back(m_renderer.GetVertexCount() - m_renderer.GetPendingStart()); }
    std::vector<int> runs;

private:
    const GeometryRenderer& m_renderer;
};

// Leaves the run pending, so the caller picks the list by the End call that follows. x restarts at
// 0 in each run, which means positions do not tell two runs apart.
void AddRun(GeometryRenderer& renderer, int count) {
    for (int i = 0; i < count; ++i) renderer.AddVertex({float(i), 0.0f, 0.0f}, 0.5f, {1, 2, 3, 4});
}

// The index lists are compared in full and the record lists by size only. Members left out of a
// case's initializer stay empty or 0.
struct Lists {
    Indices points, lines, cylinders, spheres, skeletonCylinders;
    size_t billboards = 0, planes = 0, overlays = 0, cubes = 0;
};

// Copies the lists, so a result read earlier does not change with later calls on the renderer.
Lists Read(const GeometryRenderer& r) {
    return {r.GetPointIndices(),    r.GetLineIndices(),  r.GetCylinderIndices(), r.GetSphereIndices(),
            r.GetSkeletonCylinderIndices(), r.GetBillboards().size(), r.GetPlanes().size(),
            r.GetOverlayPlanes().size(), r.GetCubes().size()};
}

TEST(GeometryRendererEnd, EachOperationAppendsThePendingRunToItsList) {
    // Two vertices are consumed first so the run starts at S = 2.
    struct Case {
        const char* name;
        std::function<void(GeometryRenderer&)> end;
        // Number of vertices pending when the operation is called, after the two that are already
        // consumed.
        int run;
        // What the operation itself adds; the line pair of the first run is put in front later.
        Lists expected;
    };
    // A strip of n vertices gives n - 1 index pairs: the run 2, 3, 4 becomes 2, 3, 3, 4. A strip
    // of one gives no pair, but the combined operations still list its vertex as a point or
    // sphere. Record operations add one record per vertex.
    const std::vector<Case> cases = {
        {"points", [](GeometryRenderer& r) { r.EndPoints(); }, 3, {{2, 3, 4}, {}, {}, {}, {}}},
        {"spheres", [](GeometryRenderer& r) { r.EndSpheres(); }, 3, {{}, {}, {}, {2, 3, 4}, {}}},
        {"line strip", [](GeometryRenderer& r) { r.EndLineStrip(); }, 3, {{}, {2, 3, 3, 4}, {}, {}, {}}},
        {"line strip of one", [](GeometryRenderer& r) { r.EndLineStrip(); }, 1, {}},
        {"cylinder strip", [](GeometryRenderer& r) { r.EndCylinderStrip(); }, 3, {{}, {}, {2, 3, 3, 4}, {}, {}}},
        {"cylinder strip of one", [](GeometryRenderer& r) { r.EndCylinderStrip(); }, 1, {}},
        {"skeleton cylinders", [](GeometryRenderer& r) { r.EndSkeletonCylinders(); }, 3, {{}, {}, {}, {}, {2, 3, 3, 4}}},
        {"point line strip", [](GeometryRenderer& r) { r.EndPointLineStrip(); }, 3, {{2, 3, 4}, {2, 3, 3, 4}, {}, {}, {}}},
        {"point line strip of one", [](GeometryRenderer& r) { r.EndPointLineStrip(); }, 1, {{2}, {}, {}, {}, {}}},
        {"skeleton strip", [](GeometryRenderer& r) { r.EndSkeletonStrip(); }, 3, {{}, {}, {}, {2, 3, 4}, {2, 3, 3, 4}}},
        {"skeleton strip of one", [](GeometryRenderer& r) { r.EndSkeletonStrip(); }, 1, {{}, {}, {}, {2}, {}}},
        {"billboards", [](GeometryRenderer& r) { r.EndBillboards(); }, 2, {{}, {}, {}, {}, {}, 2}},
        {"textured planes", [](GeometryRenderer& r) { r.EndTexturedPlanes(); }, 3, {{}, {}, {}, {}, {}, 0, 3}},
        {"lit planes", [](GeometryRenderer& r) { r.EndLitPlanes(); }, 3, {{}, {}, {}, {}, {}, 0, 3}},
        {"overlay planes", [](GeometryRenderer& r) { r.EndOverlayPlanes(true); }, 3, {{}, {}, {}, {}, {}, 0, 0, 3}},
        {"cubes", [](GeometryRenderer& r) { r.EndCubes(); }, 2, {{}, {}, {}, {}, {}, 0, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryRenderer renderer(0);
        AddRun(renderer, 2);
        // Ends the first run so that the tested run starts at 2; an operation that counted from 0
        // or took in earlier vertices would show at once.
        renderer.EndLineStrip();
        AddRun(renderer, c.run);
        c.end(renderer);
        Lists got = Read(renderer);
        Lists expected = c.expected;
        // The first run's pair is always there.
        expected.lines.insert(expected.lines.begin(), {0, 1});
        EXPECT_EQ(got.points, expected.points);
        EXPECT_EQ(got.lines, expected.lines);
        EXPECT_EQ(got.cylinders, expected.cylinders);
        EXPECT_EQ(got.spheres, expected.spheres);
        EXPECT_EQ(got.skeletonCylinders, expected.skeletonCylinders);
        EXPECT_EQ(got.billboards, expected.billboards);
        EXPECT_EQ(got.planes, expected.planes);
        EXPECT_EQ(got.overlays, expected.overlays);
        EXPECT_EQ(got.cubes, expected.cubes);
        // Every operation leaves nothing pending, even a run that joined nothing; the
        // vertices stay.
        EXPECT_EQ(renderer.GetPendingStart(), 2 + c.run);
        EXPECT_EQ(renderer.GetVertexCount(), 2 + c.run);

        // With nothing pending, the same operation changes nothing.
        c.end(renderer);
        // The repeated call sees an empty run; anything added now would mean that the operation
        // looked beyond the pending vertices.
        got = Read(renderer);
        EXPECT_EQ(got.points, expected.points);
        EXPECT_EQ(got.lines, expected.lines);
        EXPECT_EQ(got.spheres, expected.spheres);
        EXPECT_EQ(got.billboards + got.planes + got.overlays + got.cubes,
                  expected.billboards + expected.planes + expected.overlays + expected.cubes);
    }
}

// Vertex indices run on over all operations: the billboard takes vertex 0, the lit planes 1 to 3,
// the textured planes 4 to 6, the overlays 7 to 12 and the cube 13.
TEST(GeometryRendererEnd, RecordsCarryTheCurrentTextureStateAndFlags) {
    GeometryRenderer renderer(0);
    // Set before EndBillboards, because the record made there takes its image size and anchor from
    // the current state.
    renderer.SetBillboardTexture(nullptr, {256, 128}, {128, 64});
    AddRun(renderer, 1);
    renderer.EndBillboards();
    AddRun(renderer, 3);
    renderer.EndLitPlanes();
    AddRun(renderer, 3);
    renderer.EndTexturedPlanes();
    AddRun(renderer, 3);
    renderer.EndOverlayPlanes(true);
    AddRun(renderer, 3);
    renderer.EndOverlayPlanes(false);
    // Not a rotation, just a matrix with a single 1 off the diagonal, so that neither an identity
    // nor a transposed copy would pass.
    glm::mat4 turn(0.0f);
    turn[0][1] = 1.0f;
    renderer.SetCubeOrientation(turn);
    AddRun(renderer, 1);
    renderer.EndCubes();

    const BillboardRecord& billboard = renderer.GetBillboards().at(0);
    // No texture was set (null), and the record's flag is 0.
    EXPECT_EQ(billboard.flag, 0u);
    EXPECT_EQ(billboard.imageSize, glm::ivec2(256, 128));
    EXPECT_EQ(billboard.anchor, glm::ivec2(128, 64));
    EXPECT_EQ(billboard.vertexIndex, 0);
    ASSERT_EQ(renderer.GetPlanes().size(), 6u);
    // Lit and textured planes share one list and differ by this flag: the first three records are
    // lit (1), the next three are textured (0).
    EXPECT_EQ(renderer.GetPlanes()[0].flag, 1u);
    EXPECT_EQ(renderer.GetPlanes()[3].flag, 0u);
    // The sixth plane record belongs to the last textured vertex: one billboard vertex and five
    // planes come before it.
    EXPECT_EQ(renderer.GetPlanes()[5].vertexIndex, 6);
    ASSERT_EQ(renderer.GetOverlayPlanes().size(), 6u);
    // For overlays the flag follows the argument of EndOverlayPlanes: true gives 1, false gives 0.
    EXPECT_EQ(renderer.GetOverlayPlanes()[0].flag, 1u);
    EXPECT_EQ(renderer.GetOverlayPlanes()[3].flag, 0u);
    ASSERT_EQ(renderer.GetCubes().size(), 1u);
    EXPECT_EQ(renderer.GetCubes()[0].orientation, turn);
    EXPECT_EQ(renderer.GetCubes()[0].vertexIndex, 13);
}

TEST(GeometryRendererVertices, ColourComponentsKeepTheirLowEightBits) {
    GeometryRenderer renderer(0);
    renderer.AddVertex({1, 2, 3}, 0.25f, {300, 255, -1, 256});
    renderer.AddVertexRGB({4, 5, 6}, 2.0f, {7, 511, 128});
    const std::vector<GeometryVertex>& v = renderer.GetVertices();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].position, glm::vec3(1, 2, 3));
    EXPECT_EQ(v[0].size, 0.25f);
    // Components are cut to a byte, not clamped: 300 becomes 44, -1 becomes 255 and 256 becomes 0.
    EXPECT_EQ(std::vector<int>(v[0].color, v[0].color + 4), (std::vector<int>{44, 255, 255, 0}));
    // 511 keeps its low byte, 255. The form without alpha fills in 255, fully opaque.
    EXPECT_EQ(std::vector<int>(v[1].color, v[1].color + 4), (std::vector<int>{7, 255, 128, 255}));
    // Vertices after the last End operation are in no list but still readable.
    EXPECT_EQ(renderer.GetPendingStart(), 0);
    EXPECT_TRUE(renderer.GetPointIndices().empty());
}

TEST(GeometryRendererClear, KeepsOnlyThePersistentSkeleton) {
    struct Case {
        const char* name;
        // Whether SavePersistentCounts is called once the first skeleton strip is complete.
        bool save;
        // The argument of Clear. It keeps something only if counts were saved before; otherwise
        // the saved counts are 0 and everything goes.
        bool keep;
        // The kept vertex count is the sum of the saved index counts, not the number of vertices
        // the skeleton used: 3 sphere and 4 cylinder indices keep 7 vertices.
        size_t vertices, spheres, skeletonCylinders;
        // Equals the number of kept vertices, so the next run starts behind them.
        int pendingStart;
    };
    // The skeleton: a strip of three (3 spheres, 4 cylinder indices), then points and lines.
    const Case cases[] = {
        {"full clear", true, false, 0, 0, 0, 0},
        {"keep after saving", true, true, 7, 3, 4, 7},
        {"keep without saving is a full clear", false, true, 0, 0, 0, 0},
        {"full clear without saving", false, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryRenderer renderer(10);
        AddRun(renderer, 3);
        renderer.EndSkeletonStrip();
        if (c.save) renderer.SavePersistentCounts();
        // A second strip added after saving: its four vertices fall within the 7 kept ones, but
        // its sphere and cylinder indices must be cut off.
        AddRun(renderer, 4);
        renderer.EndSkeletonStrip();
        AddRun(renderer, 2);
        renderer.EndPointLineStrip();
        AddRun(renderer, 3);
        renderer.EndLitPlanes();
        AddRun(renderer, 1);
        renderer.EndCubes();
        AddRun(renderer, 1);
        renderer.EndBillboards();
        AddRun(renderer, 2);
        renderer.EndCylinderStrip();
        AddRun(renderer, 3);
        renderer.EndOverlayPlanes(false);
        AddRun(renderer, 2);  // left pending
        // 21 vertices are stored at this point, so keeping 7 really shortens the array.
        renderer.Clear(c.keep);
        EXPECT_EQ(renderer.GetVertices().size(), c.vertices);
        // The second strip would have added 3 to 6; only the indices from before the save may
        // remain.
        EXPECT_EQ(renderer.GetSphereIndices(), (c.spheres == 3 ? Indices{0, 1, 2} : Indices{}));
        EXPECT_EQ(renderer.GetSkeletonCylinderIndices().size(), c.skeletonCylinders);
        EXPECT_EQ(renderer.GetPendingStart(), c.pendingStart);
        EXPECT_TRUE(renderer.GetPointIndices().empty());
        EXPECT_TRUE(renderer.GetLineIndices().empty());
        EXPECT_TRUE(renderer.GetCylinderIndices().empty());
        EXPECT_TRUE(renderer.GetBillboards().empty());
        EXPECT_TRUE(renderer.GetPlanes().empty());
        EXPECT_TRUE(renderer.GetOverlayPlanes().empty());
        EXPECT_TRUE(renderer.GetCubes().empty());
    }
}

// The kept count can exceed the number of vertices, as the strip of two shows: 2 sphere plus 2
// cylinder indices ask for 4. The array is then filled up with zero vertices.
TEST(GeometryRendererClear, KeptVerticesAreCutOrExtendedWithZeros) {
    GeometryRenderer renderer(0);
    AddRun(renderer, 2);
    renderer.EndSkeletonStrip();  // spheres {0, 1}, cylinders {0, 1}: P = 4 > 2 vertices
    renderer.SavePersistentCounts();
    renderer.Clear(true);
    ASSERT_EQ(renderer.GetVertexCount(), 4);
    // The vertices that exist are kept as they are; only the two missing ones are zero in
    // position, size and colour.
    EXPECT_EQ(renderer.GetVertices()[1].position.x, 1.0f);
    EXPECT_EQ(renderer.GetVertices()[3].position, glm::vec3(0.0f));
    EXPECT_EQ(renderer.GetVertices()[3].size, 0.0f);
    EXPECT_EQ(renderer.GetVertices()[3].color[3], 0);
    EXPECT_EQ(renderer.GetPendingStart(), 4);

    // After a full clear the skeleton lists are extended with index 0 up to the counts.
    renderer.Clear(false);
    AddRun(renderer, 1);
    renderer.EndSpheres();
    // The sphere list holds one index and the cylinder list none; both are brought up to two
    // entries, and the single vertex up to four.
    renderer.Clear(true);
    EXPECT_EQ(renderer.GetSphereIndices(), (Indices{0, 0}));
    EXPECT_EQ(renderer.GetSkeletonCylinderIndices(), (Indices{0, 0}));
    EXPECT_EQ(renderer.GetVertexCount(), 4);
    EXPECT_EQ(renderer.GetVertices()[0].position.x, 0.0f);
}

TEST(GeometryRendererClipPlanes, CountsStayWithinTheCapacity) {
    GeometryRenderer renderer(3);
    // All slots exist from the start, filled with zeros; the active count alone tells how many of
    // them are in use.
    ASSERT_EQ(renderer.GetClipPlanes().size(), 3u);
    EXPECT_EQ(renderer.GetClipPlanes()[2], glm::vec4(0.0f));
    EXPECT_EQ(renderer.GetActiveClipPlaneCount(), 0);

    const std::vector<glm::vec4> planes = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {1, 1, 1, 4}, {2, 2, 2, 5}};
    // Five planes are offered to three slots: the count is limited to 3 and the last two planes
    // are dropped.
    renderer.SetClipPlanes(planes, 5);  // more than it holds
    EXPECT_EQ(renderer.GetActiveClipPlaneCount(), 3);
    EXPECT_EQ(renderer.GetClipPlanes()[2], planes[2]);

    renderer.SetClipPlanes({}, 1);  // an empty vector only changes the count
    EXPECT_EQ(renderer.GetActiveClipPlaneCount(), 1);
    EXPECT_EQ(renderer.GetClipPlanes()[0], planes[0]);

    // One plane with a count of 3 overwrites slot 0 only. Slots 1 and 2 become active with what
    // earlier calls left in them.
    renderer.SetClipPlanes({{9, 9, 9, 9}}, 3);  // fewer planes than the count: only those copied
    EXPECT_EQ(renderer.GetActiveClipPlaneCount(), 3);
    EXPECT_EQ(renderer.GetClipPlanes()[0], glm::vec4(9));
    EXPECT_EQ(renderer.GetClipPlanes()[1], planes[1]);

    // A negative count is taken as 0.
    renderer.SetClipPlanes(planes, -4);
    EXPECT_EQ(renderer.GetActiveClipPlaneCount(), 0);

    renderer.SetClipPlanes(planes, 2);
    // Clearing resets the count only, so the old planes can still be read and could be activated
    // again by count alone.
    renderer.ClearClipPlanes();
    EXPECT_EQ(renderer.GetActiveClipPlaneCount(), 0);
    EXPECT_EQ(renderer.GetClipPlanes()[1], planes[1]);

    // Without any slot, the requested count of 2 is limited to 0.
    GeometryRenderer none(0);
    none.SetClipPlanes(planes, 2);
    EXPECT_EQ(none.GetActiveClipPlaneCount(), 0);
    EXPECT_TRUE(none.GetClipPlanes().empty());
    // The capacity itself is limited as well: a negative one becomes 0, a large one
    // k_maxClipPlanes.
    EXPECT_EQ(GeometryRenderer(-1).GetClipPlanes().size(), 0u);
    EXPECT_EQ(GeometryRenderer(1000).GetClipPlanes().size(), size_t(GeometryRenderer::k_maxClipPlanes));
}

// The dashes of a line as (start, end) distances from `from`.
std::vector<std::pair<float, float>> Dashes(const GeometryRenderer& renderer, const glm::vec3& from) {
    // Each index pair is one dash, so the renderer must hold nothing but the dashed line; other
    // lines would be read as dashes too.
    std::vector<std::pair<float, float>> dashes;
    const Indices& lines = renderer.GetLineIndices();
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
        dashes.emplace_back(glm::length(renderer.GetVertices()[lines[i]].position - from),
                            glm::length(renderer.GetVertices()[lines[i + 1]].position - from));
    return dashes;
}

TEST(GeometryRendererDashes, DashesAndGapsAreDashLengthLong) {
    struct Case {
        // For length 0.05 and dash 0.02 the dashes begin at 0 and 0.04, and the second is cut
        // short at 0.05.
        float length, dash;
        std::vector<std::pair<float, float>> expected;
    };
    // At length 0.04 the second dash would begin exactly at the end; it must be left out rather
    // than drawn with zero length. A line shorter than a dash is drawn whole.
    const Case cases[] = {
        {0.05f, 0.02f, {{0.0f, 0.02f}, {0.04f, 0.05f}}},
        {0.04f, 0.02f, {{0.0f, 0.02f}}},
        {0.01f, 0.02f, {{0.0f, 0.01f}}},
        {1.0f, 0.25f, {{0.0f, 0.25f}, {0.5f, 0.75f}}},  // ends in a gap
        {0.1f, 0.02f, {{0.0f, 0.02f}, {0.04f, 0.06f}, {0.08f, 0.1f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " dash " << c.dash);
        GeometryRenderer renderer(0);
        RecordingSync sync(renderer);
        // Along an axis from the origin the lengths stay exact in float.
        const glm::vec3 from(0.0f);
        const glm::vec3 to(c.length, 0.0f, 0.0f);
        ASSERT_TRUE(renderer.DrawDashedLine(sync, from, to, c.dash, 0.001f, {10, 20, 30, 40}));
        const auto dashes = Dashes(renderer, from);
        // Must stop on a mismatch, since the loop below indexes both lists together.
        ASSERT_EQ(dashes.size(), c.expected.size());
        for (size_t i = 0; i < dashes.size(); ++i) {
            EXPECT_NEAR(dashes[i].first, c.expected[i].first, 1e-6f);
            EXPECT_NEAR(dashes[i].second, c.expected[i].second, 1e-6f);
        }
        // Every run is announced while it is pending.
        EXPECT_EQ(sync.runs, std::vector<int>(c.expected.size(), 2));
        EXPECT_EQ(renderer.GetVertices()[0].size, 0.001f);
        EXPECT_EQ(renderer.GetVertices()[0].color[3], 40);
    }
}

TEST(GeometryRendererDashes, TheLastDashEndsExactlyAtTheEnd) {
    GeometryRenderer renderer(0);
    RecordingSync sync(renderer);
    // The line is about 0.32 long, so with 0.07 the dashes begin at 0, 0.14 and 0.28, and the
    // third is cut short.
    const glm::vec3 from(1, 2, 3), to(1.3f, 2.1f, 2.95f);
    ASSERT_TRUE(renderer.DrawDashedLine(sync, from, to, 0.07f, 0.001f, {1, 1, 1, 1}));
    // Compared exactly: the end point itself has to be stored, because one computed from direction
    // and length could be off by rounding.
    EXPECT_EQ(renderer.GetVertices().back().position, to);
    const glm::vec3 direction = glm::normalize(to - from);
    // The direction has length 1, so the cross product's length is the vertex's distance from the
    // line.
    for (const GeometryVertex& v : renderer.GetVertices())
        EXPECT_NEAR(glm::length(glm::cross(v.position - from, direction)), 0.0f, 1e-5f);
}

TEST(GeometryRendererDashes, ADashLengthOfZeroOrLessIsRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        glm::vec3 to;
        float dash;
        // False means refused; a line of zero length is accepted although it draws nothing.
        bool accepted;
        // Refused lines must leave no vertex behind, so the arguments have to be checked before
        // the first dash is added.
        size_t vertices;
    };
    // A dash of 1e-9 on a line of length 1 would need about 500 million dashes. A dash of 2 is
    // longer than the line and gives one run of two vertices.
    const Case cases[] = {
        {{1, 0, 0}, 0.0f, false, 0},     {{1, 0, 0}, -0.02f, false, 0}, {{1, 0, 0}, -1.0f, false, 0},
        {{1, 0, 0}, nan, false, 0},      {{1, 0, 0}, inf, false, 0},    {{nan, 0, 0}, 0.1f, false, 0},
        {{0, 0, 0}, 0.1f, true, 0},  // from == to: nothing to draw
        {{1, 0, 0}, 1e-9f, false, 0},    // more dashes than the renderer holds
        {{1, 0, 0}, 2.0f, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dash " << c.dash << " to.x " << c.to.x);
        GeometryRenderer renderer(0);
        RecordingSync sync(renderer);
        EXPECT_EQ(renderer.DrawDashedLine(sync, {0, 0, 0}, c.to, c.dash, 0.001f, {1, 1, 1, 1}), c.accepted);
        EXPECT_EQ(renderer.GetVertices().size(), c.vertices);
        // Two vertices per dash, and one call of the sync for each; a refused line makes none.
        EXPECT_EQ(sync.runs.size(), c.vertices / 2);
    }
}

TEST(GeometryRendererBox, SolidBoxIsFourRunsOfSixteenVertices) {
    GeometryRenderer renderer(0);
    RecordingSync sync(renderer);
    // A negative dash length asks for solid edges.
    renderer.DrawBox(sync, {0, 0, 0}, {1, 2, 3}, glm::mat4(1.0f), -1.0f, 0.002f, {255, 0, 0, 255});
    ASSERT_EQ(renderer.GetVertexCount(), 16);
    // The loop run has ten vertices and so nine edges: four at the bottom, one upright and four at
    // the top. The other three uprights complete the twelve.
    EXPECT_EQ(sync.runs, (std::vector<int>{10, 2, 2, 2}));
    // Nine pairs in the loop run, one in each of the three others.
    EXPECT_EQ(renderer.GetLineIndices().size(), 24u);
    // The strip returns to its first corner, climbs to z = 3 there and goes round the top, so
    // corners are repeated instead of starting new runs.
    const std::vector<glm::vec3> loop = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}, {0, 0, 0},
                                         {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}, {0, 0, 3}};
    for (size_t i = 0; i < loop.size(); ++i) EXPECT_EQ(renderer.GetVertices()[i].position, loop[i]) << i;
    // Vertices 10 to 15 are the remaining three uprights, bottom corner first, at (1,0), (1,2) and
    // (0,2).
    EXPECT_EQ(renderer.GetVertices()[10].position, glm::vec3(1, 0, 0));
    EXPECT_EQ(renderer.GetVertices()[15].position, glm::vec3(0, 2, 3));
    EXPECT_EQ(renderer.GetVertices()[15].size, 0.002f);
}

TEST(GeometryRendererBox, TransformMovesCornersAndDashesCoverEveryEdge) {
    GeometryRenderer renderer(0);
    RecordingSync sync(renderer);
    glm::mat4 shift(1.0f);
    // glm stores columns, so index 3 is the translation column.
    shift[3] = glm::vec4(10, 20, 30, 1);
    // Unit edges with dash 0.25: two dashes per edge.
    renderer.DrawBox(sync, {0, 0, 0}, {1, 1, 1}, shift, 0.25f, 0.001f, {0, 0, 255, 255});
    // Each of the twelve edges is dashed on its own, from 0 to 0.25 and from 0.5 to 0.75, which
    // makes 24 runs of two vertices. No edge carries a dash over to the next.
    EXPECT_EQ(sync.runs.size(), 24u);
    EXPECT_EQ(renderer.GetVertexCount(), 48);
    EXPECT_EQ(renderer.GetVertices()[0].position, glm::vec3(10, 20, 30));
    EXPECT_EQ(renderer.GetVertices()[3].position, glm::vec3(10.75f, 20, 30));  // second dash of c000-c100
    // The last edge is c010-c011.
    EXPECT_EQ(renderer.GetVertices().back().position, glm::vec3(10, 21, 30.75f));

    // A dash length of zero draws the box solid.
    GeometryRenderer solid(0);
    RecordingSync solidSync(solid);
    solid.DrawBox(solidSync, {0, 0, 0}, {1, 1, 1}, glm::mat4(1.0f), 0.0f, 0.001f, {0, 0, 255, 255});
    // The same sixteen vertices as for a negative dash length, although DrawDashedLine refuses
    // zero.
    EXPECT_EQ(solid.GetVertexCount(), 16);
}

}  // namespace

// The bulk forms leave exactly what the vertex-by-vertex calls they stand for leave: the same
// vertices, the same cylinder and sphere indices; pairs naming absent vertices add nothing.
TEST(GeometryRendererBulk, EqualsAddingVertexByVertex) {
    std::vector<GeometryVertex> vertices(5);
    for (size_t i = 0; i < vertices.size(); ++i) {
        vertices[i].position = glm::vec3(float(i), 2.0f * float(i), -1.0f);
        vertices[i].size = 0.5f + float(i);
        vertices[i].color[0] = uint8_t(10 * i);
        vertices[i].color[3] = 255;
    }
    // Pairs are child first. {7, 1} and {-1, 2} name absent vertices and are skipped, which leaves
    // four pairs; {3, 3} is kept, as both ends exist.
    const std::vector<std::pair<int64_t, int64_t>> childParent = {{1, 0}, {2, 1}, {7, 1}, {-1, 2}, {4, 2}, {3, 3}};
    GeometryRenderer bulk(0), single(0);
    // One vertex is left pending on purpose: the bulk call must end that run first, or the vertex
    // would be joined to the first edge.
    for (GeometryRenderer* r : {&bulk, &single}) r->AddVertexRGB(glm::vec3(9.0f), 1.0f, glm::ivec3(1, 2, 3));  // pending
    bulk.AddSkeletonEdges(vertices.data(), vertices.size(), childParent);
    bulk.AddVertices(vertices.data(), vertices.size());
    // The edges were already ended by AddSkeletonEdges, so only the five vertices of AddVertices
    // become spheres, indices 9 to 13.
    bulk.EndSpheres();
    // Consumes the single pending vertex without adding an index pair, so the edges start at
    // vertex 1 in both renderers.
    single.EndSkeletonCylinders();
    for (const auto& [child, parent] : childParent) {
        if (child < 0 || parent < 0 || size_t(child) >= vertices.size() || size_t(parent) >= vertices.size()) continue;
        // The parent is added before the child, and the bulk form has to store its pairs in the
        // same order.
        for (int64_t end : {parent, child}) {
            const GeometryVertex& v = vertices[size_t(end)];
            single.AddVertex(v.position, v.size, glm::ivec4(v.color[0], v.color[1], v.color[2], v.color[3]));
        }
        // Ended after every pair; otherwise unrelated edges would be joined into one strip.
        single.EndSkeletonCylinders();
    }
    for (const GeometryVertex& v : vertices)
        single.AddVertex(v.position, v.size, glm::ivec4(v.color[0], v.color[1], v.color[2], v.color[3]));
    single.EndSpheres();
    ASSERT_EQ(bulk.GetVertexCount(), single.GetVertexCount());
    // One pending vertex, two for each of the four valid pairs and five spheres: 14.
    EXPECT_EQ(bulk.GetVertexCount(), 1 + 2 * 4 + 5);
    for (int i = 0; i < bulk.GetVertexCount(); ++i) {
        const GeometryVertex &a = bulk.GetVertices()[size_t(i)], &b = single.GetVertices()[size_t(i)];
        EXPECT_EQ(a.position, b.position) << i;
        EXPECT_EQ(a.size, b.size) << i;
        EXPECT_EQ(0, std::memcmp(a.color, b.color, 4)) << i;
    }
    EXPECT_EQ(bulk.GetSkeletonCylinderIndices(), single.GetSkeletonCylinderIndices());
    EXPECT_EQ(bulk.GetSphereIndices(), single.GetSphereIndices());
    // The bulk calls, too, must leave nothing for a later End call to pick up.
    EXPECT_EQ(bulk.GetPendingStart(), bulk.GetVertexCount());
}
