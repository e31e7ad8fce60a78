// The skeleton's primitives as the geometry renderer records them (no GL needed to fill it),
// and edits racing the drawing job.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzconstants.h"
#include "skeletontestsupport.h"

namespace {

// These are index counts, not shapes: a cylinder contributes two ends, so a chain of three
// vertices with two edges counts 4 cylinder ends and 3 spheres.
struct Counts {
    size_t cylinderEnds, spheres, points;
    bool operator==(const Counts& o) const {
        return cylinderEnds == o.cylinderEnds && spheres == o.spheres && points == o.points;
    }
};

std::ostream& operator<<(std::ostream& out, const Counts& c) {
    return out << "{cylinder ends " << c.cylinderEnds << ", spheres " << c.spheres << ", points " << c.points << "}";
}

// A fill of the drawing job, then the frame's own part (the Sholl shells), as a project's
// frame draws them.
Counts Draw(SWCManager& m, GeometryRenderer& renderer, const SWCManager::DrawScene& scene = {}) {
    // Passing false drops the skeleton part as well, so the counts returned below belong to this
    // one fill.
    renderer.Clear(false);
    m.Update(renderer, scene);
    m.DrawShollShells(renderer, scene);
    return {renderer.GetSkeletonCylinderIndices().size(), renderer.GetSphereIndices().size(),
            renderer.GetPointIndices().size()};
}

glm::ivec3 ColourAt(const GeometryRenderer& renderer, uint32_t index) {
    const uint8_t* c = renderer.GetVertices()[index].color;
    return {c[0], c[1], c[2]};
}

int64_t Add(SWCManager& m, glm::vec3 p) { return m.InsertPoint(p, 1.0f, 3); }

class SWCDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings are global to the process, so they are switched off before a test and,
        // through TearDown, after it; one test's choice does not leak into the next.
        for (const char* name : {"cutSWC", "componentColoring", "loopControl", "demoMode"})
            ConfigManager::SetBoolVariable(name, false);
    }
    void TearDown() override { SetUp(); }
    GeometryRenderer m_renderer{GeometryRenderer::k_maxClipPlanes};
};

TEST_F(SWCDrawingTest, PrimitiveCountsFollowTheSkeleton) {
    SWCManager m;
    EXPECT_EQ(Draw(m, m_renderer), (Counts{0, 0, 0})) << "nothing at all";
    const int64_t a = Add(m, {0, 0, 0});
    EXPECT_EQ(Draw(m, m_renderer), (Counts{0, 1, 0})) << "one vertex: one sphere";
    const int64_t b = Add(m, {1, 0, 0}), c = Add(m, {2, 0, 0});
    // The child comes first and the parent second, here and in the other InsertEdge calls.
    m.InsertEdge(b, a);
    m.InsertEdge(c, b);
    EXPECT_EQ(Draw(m, m_renderer), (Counts{4, 3, 0})) << "a chain of three";
    m.SetHelperNodes({{0, 5, 0}, {0, 6, 0}});
    m.RecalculateHelperGraph();
    EXPECT_EQ(Draw(m, m_renderer), (Counts{4, 5, 0})) << "helper nodes are drawn without the helper graph";
    m.SetVisualizeHelperGraph(true);
    // The two helper nodes lie 1 apart and their link is drawn once from each node, which adds 2 x
    // 2 ends to the skeleton's 4.
    EXPECT_EQ(Draw(m, m_renderer), (Counts{8, 5, 0})) << "both helper edges";
    m.SetVisualizeAllHelperGraphEdges(false);
    EXPECT_EQ(Draw(m, m_renderer), (Counts{4, 5, 0})) << "no hover, no preview: no helper edge";
    m.SetHoveredNode(true, {0, 5, 0});
    EXPECT_EQ(Draw(m, m_renderer), (Counts{8, 5, 0})) << "the edges at the hovered node";
    m.SetHoveredNode(false, {});
    // The flag picks the target: true fills the preview, false appends to the temporary trace.
    // Both are present in the next fill.
    m.ComputeShortestPath({0, 1}, true);
    m.ComputeShortestPath({0, 1}, false);
    // The ends are 4 of the skeleton, 4 of the helper edges that the preview brings back, 2 of the
    // preview chain and 2 of the temporary chain. Only the preview adds spheres, one for each of
    // its two points.
    EXPECT_EQ(Draw(m, m_renderer), (Counts{8 + 2 + 2, 5 + 2, 0})) << "preview edges, chain and points; temporary chain";
    m.SetShollOrigin(a);
    m.SetShollRadius(1.0f);
    // The farthest vertex is 2 away from the origin vertex, so a step of 1 gives shells of radius
    // 1 and 2.
    EXPECT_EQ(Draw(m, m_renderer).points, 2u) << "two Sholl shells";
    EXPECT_EQ(m_renderer.GetVertices()[m_renderer.GetPointIndices()[0]].size, 2.0f) << "the largest first";
    m.SetShowSWC(false);
    EXPECT_EQ(Draw(m, m_renderer), (Counts{0, 0, 0}));
}

// Sizes come out in the renderer's model units: radius x project scale (room units) x the
// room-to-project factor; Sholl shells the same without the skeleton's own scale.
TEST_F(SWCDrawingTest, SizesAreInTheProjectsModelUnits) {
    struct Case {
        float projectScale, roomToProject, radius, shell;
    };
    // Radius 2, one shell of step 1.
    const Case cases[] = {{1.0f, 1.0f, 2.0f, 1.0f}, {0.03125f, 32.0f, 2.0f, 1.0f}, {0.5f, 1.0f, 1.0f, 0.5f},
                          {2.0f, 4.0f, 16.0f, 8.0f}};
    // In the last case the radius becomes 2 x 2 x 4 = 16 and the shell 1 x 2 x 4 = 8. In the
    // second, 0.03125 x 32 = 1, so the two factors cancel and the sizes stay as entered.
    for (const Case& c : cases) {
        SWCManager m;
        glm::vec3 p0(0, 0, 0), p1(1, 0, 0);
        const int64_t a = m.InsertPoint(p0, 2.0f, 3);
        const int64_t b = m.InsertPoint(p1, 2.0f, 3);
        m.InsertEdge(b, a);
        m.SetShollOrigin(a);
        // The other vertex is exactly one step away, so a single shell results and the first point
        // index is that shell.
        m.SetShollRadius(1.0f);
        SWCManager::DrawScene scene;
        scene.projectScale = c.projectScale;
        scene.roomToProject = c.roomToProject;
        Draw(m, m_renderer, scene);
        const auto& v = m_renderer.GetVertices();
        ASSERT_FALSE(m_renderer.GetSkeletonCylinderIndices().empty());
        EXPECT_FLOAT_EQ(v[m_renderer.GetSkeletonCylinderIndices()[0]].size, c.radius) << c.projectScale;
        EXPECT_FLOAT_EQ(v[m_renderer.GetSphereIndices()[0]].size, c.radius) << c.projectScale;
        ASSERT_FALSE(m_renderer.GetPointIndices().empty());
        EXPECT_FLOAT_EQ(v[m_renderer.GetPointIndices()[0]].size, c.shell) << c.projectScale;
    }
}

TEST_F(SWCDrawingTest, AHeldLockDrawsNothing) {
    SWCManager m;
    Add(m, {0, 0, 0});
    {
        auto hold = m.HoldGraph();
        // The fill must give up on the held lock and not wait for it: the lock is released only
        // after the join, so a waiting fill would hang the test.
        std::thread drawing([&] { EXPECT_EQ(Draw(m, m_renderer), (Counts{0, 0, 0})); });
        drawing.join();
    }
    EXPECT_EQ(Draw(m, m_renderer), (Counts{0, 1, 0}));
}

TEST_F(SWCDrawingTest, ComponentsOneAnd256ShareAColour) {
    ConfigManager::SetBoolVariable("componentColoring", true);
    SWCManager m;
    std::vector<int64_t> ids;
    for (int i = 0; i < 512; ++i) ids.push_back(Add(m, {float(i), 0, 0}));
    // Pairs are linked in order, so pair k of 256 becomes component k + 1 counting from zero:
    // vertices 0 and 1 are component 1, vertices 510 and 511 component 256.
    for (int i = 0; i + 1 < 512; i += 2) m.InsertEdge(ids[size_t(i) + 1], ids[size_t(i)]);
    Draw(m, m_renderer);
    const auto& spheres = m_renderer.GetSphereIndices();
    ASSERT_EQ(spheres.size(), 512u);
    EXPECT_EQ(ColourAt(m_renderer, spheres[0]), GetIndexedColorInt(1));
    EXPECT_EQ(ColourAt(m_renderer, spheres[510]), ColourAt(m_renderer, spheres[0]));
    // Vertex 2 belongs to component 2. Without this check, one colour for the whole skeleton would
    // also satisfy the line before.
    EXPECT_NE(ColourAt(m_renderer, spheres[2]), ColourAt(m_renderer, spheres[0]));
}

TEST_F(SWCDrawingTest, CutPlanesClipOnlyWhileCutSWCIsSet) {
    SWCManager m;
    Add(m, {0, 0, 0});
    SWCManager::DrawScene scene;
    // The scene carries both planes in all three fills; the setting alone decides whether they
    // reach the renderer.
    scene.clipPlanes = {glm::vec4(1, 0, 0, 0), glm::vec4(0, 1, 0, 0)};
    scene.clipPlaneCount = 2;
    Draw(m, m_renderer, scene);
    EXPECT_EQ(m_renderer.GetActiveClipPlaneCount(), 0);
    ConfigManager::SetBoolVariable("cutSWC", true);
    Draw(m, m_renderer, scene);
    EXPECT_EQ(m_renderer.GetActiveClipPlaneCount(), 2);
    ConfigManager::SetBoolVariable("cutSWC", false);
    // The previous fill left two planes active, so this one shows that switching the setting off
    // takes them away again.
    Draw(m, m_renderer, scene);
    EXPECT_EQ(m_renderer.GetActiveClipPlaneCount(), 0);
}

TEST_F(SWCDrawingTest, TheSkeletonIsKeptWhenTheRendererKeepsItsPersistentPart) {
    SWCManager m;
    const int64_t a = Add(m, {0, 0, 0}), b = Add(m, {1, 0, 0});
    m.InsertEdge(b, a);
    m.SetShollOrigin(a);
    m.SetShollRadius(0.5f);
    Draw(m, m_renderer);
    // With true, the cylinders and spheres of the drawing job survive while the points go, because
    // the Sholl shells belong to the frame and are filled anew by DrawShollShells.
    m_renderer.Clear(true);
    EXPECT_EQ(m_renderer.GetSkeletonCylinderIndices().size(), 2u);
    EXPECT_EQ(m_renderer.GetSphereIndices().size(), 2u);
    EXPECT_TRUE(m_renderer.GetPointIndices().empty());
}

// Edits on one thread while the drawing job fills renderers on another, as in a project.
TEST_F(SWCDrawingTest, EditsRaceTheDrawingCleanly) {
    SWCManager m;
    m.SetVisualizeHelperGraph(true);
    std::atomic<bool> done{false};
    std::thread drawing([&] {
        // The renderer is local to the drawing thread, so the manager is the only drawing state
        // that both threads touch.
        GeometryRenderer renderer(GeometryRenderer::k_maxClipPlanes);
        while (!done.load()) Draw(m, renderer);
    });
    int64_t last = -1;
    for (int i = 0; i < 300; ++i) {
        const int64_t id = Add(m, {float(i), 0, 0});
        if (last >= 0) m.InsertEdge(id, last);
        glm::vec3 moved(float(i), 1.0f, 0.0f);
        m.UpdatePosition(id, moved);
        // Six of the 300 rounds also rebuild the helper graph and commit a trace, so vertices are
        // added in bulk while a fill may be running.
        if (i % 50 == 0) {
            m.SetHelperNodes({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
            m.RecalculateHelperGraph();
            m.ComputeShortestPath({0, 2}, false);
            m.TempTracingToSWC(3);
        }
        // Runs at i = 0, 97, 194 and 291. The first call names -1, an id no vertex has; the later
        // ones delete the vertex that was linked to just before, which cuts the chain.
        if (i % 97 == 0) m.DeletePoint(id - 1);
        last = id;
    }
    done = true;
    // The thread works on locals of this function by reference, so it has to end before they go
    // out of scope.
    drawing.join();
    // The loop adds 300 vertices and asks for four deletions, and the traces only add more, so the
    // bound leaves some room.
    EXPECT_GE(m.GetGraph().vertices.size(), 290u);
}

}  // namespace
