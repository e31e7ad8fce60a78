// Skeleton edits as the tools make them: ids, component merges and loop control, the commit
// of an assisted trace, the records each edit writes, and the queries near the hand.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzconstants.h"
#include "skeletontestsupport.h"

namespace {

using QvTest::VertexIds;

class SWCEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the framework skip the test body, so no test runs on a store
        // that did not open.
        ASSERT_TRUE(m_store.Opened());
        ConfigManager::SetBoolVariable("demoMode", false);
    }
    void TearDown() override { ConfigManager::SetBoolVariable("demoMode", false); }

    int64_t Add(SWCManager& m, glm::vec3 p, float radius = 1.0f) { return m.InsertPoint(p, radius, 3); }
    // A chain of `count` new vertices along y from x = `x`; their ids.
    std::vector<int64_t> Chain(SWCManager& m, int count, float x) {
        std::vector<int64_t> ids;
        for (int i = 0; i < count; ++i) {
            ids.push_back(Add(m, {x, float(i), 0.0f}));
            // The earlier vertex is the parent, so the first id of the result is the root and the
            // last one the leaf.
            if (i > 0) m.InsertEdge(ids[size_t(i)], ids[size_t(i) - 1]);
        }
        return ids;
    }

    QvTest::SkeletonDatabase m_store;
};

TEST_F(SWCEditingTest, NewIdsFollowTheLargestId) {
    m_store.PutGraph({0, 1, 7}, {});
    SWCManager m;
    EXPECT_EQ(Add(m, {}), 0) << "an empty skeleton starts at 0";
    // Loading replaces what is in memory: the vertex 0 added above gives way to the stored 0, 1
    // and 7. The next id is then 7 + 1 = 8, and the gap from 2 to 6 is not filled.
    m.InjectDB(m_store.Db());
    EXPECT_EQ(Add(m, {}), 8);
    EXPECT_EQ(m.GetComponentOf(8), 0) << "a new vertex has no component until it is linked";
}

TEST_F(SWCEditingTest, LinkingMergesTheSmallerComponentIntoTheLarger) {
    struct Case {
        int childSize, parentSize;
        bool childMoves;
    };
    // The sizes cover a smaller child side, a smaller parent side and a tie. In a tie the child's
    // side is the one renumbered.
    for (const Case& c : {Case{3, 5, true}, Case{5, 3, false}, Case{4, 4, true}}) {
        SWCManager m;
        const std::vector<int64_t> child = Chain(m, c.childSize, 0.0f);
        const std::vector<int64_t> parent = Chain(m, c.parentSize, 10.0f);
        // Both numbers are read before the link, because afterwards one of them has no members and
        // could not be found through a vertex.
        const int64_t childComponent = m.GetComponentOf(child[0]), parentComponent = m.GetComponentOf(parent[0]);
        ASSERT_NE(childComponent, parentComponent);
        EXPECT_TRUE(m.InsertEdge(child.back(), parent.back()));
        const int64_t target = c.childMoves ? parentComponent : childComponent;
        const int64_t source = c.childMoves ? childComponent : parentComponent;
        for (int64_t id : child) EXPECT_EQ(m.GetComponentOf(id), target);
        for (int64_t id : parent) EXPECT_EQ(m.GetComponentOf(id), target);
        EXPECT_EQ(m.GetComponentMembers().at(target).size(), size_t(c.childSize + c.parentSize));
        // The lookup with at() would throw if the merge erased the entry, so it also checks that
        // the key is still there.
        EXPECT_TRUE(m.GetComponentMembers().at(source).empty()) << "the emptied number stays";
    }
}

TEST_F(SWCEditingTest, LoopControlDecidesWhetherALoopIsClosed) {
    // Both rounds share one database. The second manager loads the first round's chain and builds
    // its own after it, so ids 0 to 2 belong to the first round and 3 to 5 to the second.
    for (bool loopControl : {true, false}) {
        ConfigManager::SetBoolVariable("loopControl", loopControl);
        SWCManager m;
        m.InjectDB(m_store.Db());
        GeometryRenderer renderer(0);
        m.Update(renderer, {});  // the drawing reads the setting
        EXPECT_EQ(m.GetLoopControl(), loopControl);
        const std::vector<int64_t> ids = Chain(m, 3, 0.0f);
        // Counted after the chain is built, because in the second round the graph already holds
        // the edges loaded from the first.
        const size_t before = m.GetGraph().edges.size();
        // The ends of the chain are already connected, so this edge would close a loop. With loop
        // control on it is left out of both the graph and the store; with it off, the key `3-5`
        // appears.
        m.InsertEdge(ids[2], ids[0]);
        EXPECT_EQ(m.GetGraph().edges.size(), before + (loopControl ? 0 : 1));
        EXPECT_EQ(m_store.Has("default::edge::" + std::to_string(ids[0]) + "-" + std::to_string(ids[2])), !loopControl);
    }
    ConfigManager::SetBoolVariable("loopControl", false);
}

TEST_F(SWCEditingTest, NewVerticesLinkIntoANewComponentParentFirst) {
    SWCManager m;
    const int64_t a = Add(m, {0, 0, 0}), b = Add(m, {1, 0, 0});
    EXPECT_TRUE(m.InsertEdge(a, b));
    const int64_t component = m.GetComponentOf(a);
    EXPECT_EQ(component, 1);
    // Here a is the child and b the parent, so the member list starts with b although a has the
    // smaller id.
    EXPECT_EQ(m.GetComponentMembers().at(component), (std::vector<int64_t>{b, a}));
    EXPECT_TRUE(m.IsLeaf(a));
    EXPECT_FALSE(m.InsertEdge(a, 99)) << "an id without a vertex is refused";
    EXPECT_FALSE(m.InsertEdge(99, a));
    // A vertex is never its own parent, neither a linked one nor a lone one.
    for (const int64_t id : {a, Add(m, {5, 0, 0})}) EXPECT_FALSE(m.InsertEdge(id, id));
    // All four refused calls left the graph as it was: the edge between a and b is still the only
    // one.
    EXPECT_EQ(m.GetGraph().edges.size(), 1u);
    EXPECT_EQ(m.GetAdjacency().at(a), std::vector<int64_t>{b});
}

TEST_F(SWCEditingTest, EditsWriteRecordsThatLoadBack) {
    // With a voxel size of 2 the vertex at (4, 6, 8) must be stored as (2, 3, 4). The loading
    // manager multiplies it back, which is why b reads as 10 again below.
    ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", glm::vec3(2.0f, 2.0f, 2.0f)));
    SWCManager m;
    m.InjectDB(m_store.Db());
    const int64_t a = Add(m, {4, 6, 8}, 2.0f), b = Add(m, {0, 0, 0});
    m.InsertEdge(b, a);
    glm::vec3 moved(10.0f, 0.0f, 0.0f);
    m.UpdatePosition(b, moved);
    m.UpdateType(b, 7);
    glm::vec3 ignored(1.0f);
    m.UpdatePosition(42, ignored);  // no such vertex: nothing written
    EXPECT_FALSE(m_store.Has("default::swcVertices::42"));
    const auto record = m_store.Db().ReadValue("default::swcVertices::" + std::to_string(a), ProjectIO::SwcVertexRecord{});
    EXPECT_EQ(glm::dvec3(record.x, record.y, record.z), glm::dvec3(2.0, 3.0, 4.0)) << "stored in voxel units";
    EXPECT_TRUE(m_store.Has("default::edge::" + std::to_string(a) + "-" + std::to_string(b)));

    // A second manager has nothing but the records to go by, so what it shows is what the edits
    // really wrote.
    SWCManager again;
    again.InjectDB(m_store.Db());
    EXPECT_EQ(VertexIds(again), (std::vector<int64_t>{a, b}));
    const SWCP::Vertex& v = again.GetGraph().vertices[1];
    EXPECT_EQ(glm::dvec3(v.x, v.y, v.z), glm::dvec3(10.0, 0.0, 0.0));
    EXPECT_EQ(v.type, 7);
    EXPECT_FLOAT_EQ(again.GetGraph().vertices[0].radius, 2.0f);
    EXPECT_EQ(again.GetComponentOf(a), again.GetComponentOf(b));

    ConfigManager::SetBoolVariable("demoMode", true);
    // The new vertex gets id 2 and counts in memory, yet no record with that id may appear in the
    // store.
    Add(again, {1, 1, 1});
    EXPECT_EQ(again.GetGraph().vertices.size(), 3u);
    EXPECT_FALSE(m_store.Has("default::swcVertices::" + std::to_string(b + 1))) << "demo mode writes nothing";
}

TEST_F(SWCEditingTest, ATemporaryTraceBecomesAChainFromAnExistingVertex) {
    SWCManager m;
    m.InjectDB(m_store.Db());
    const int64_t existing = Add(m, {0, 0, 0}, 4.0f);
    // The first node lies exactly on the existing vertex, which lets the commit start from that
    // vertex and not from a copy of it.
    m.SetHelperNodes({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}});
    // The radius of 6 joins nodes that are 5 apart but not those 10 apart, so the path from 0 to 2
    // has to pass through node 1 and has three points.
    m.SetHelperGraphRadius(6.0f);
    m.RecalculateHelperGraph();
    ASSERT_TRUE(m.ComputeShortestPath({0, 2}, false));
    ASSERT_EQ(m.GetTempTrace().size(), 3u);
    m.TempTracingToSWC(2);
    EXPECT_TRUE(m.IsTempTraceEmpty());
    // Three trace points make only two new vertices, because the first one is the vertex that was
    // there before.
    ASSERT_EQ(m.GetGraph().vertices.size(), 3u);
    const auto& vertices = m.GetGraph().vertices;
    EXPECT_EQ(vertices[1].x, 5.0);
    // A committed point gets radius 1; it does not take over the 4 of the vertex it starts from.
    EXPECT_EQ(vertices[1].radius, 1.0f);
    EXPECT_EQ(vertices[1].type, 2);
    const auto& edges = m.GetGraph().edges;
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_EQ(edges[0].idParent, existing);
    EXPECT_EQ(edges[0].idChild, vertices[1].id);
    EXPECT_EQ(edges[1].idParent, vertices[1].id);
    EXPECT_EQ(edges[1].idChild, vertices[2].id);
    EXPECT_EQ(m.GetComponentMembers().at(m.GetComponentOf(existing)).size(), 3u);
}

TEST_F(SWCEditingTest, UndoingATraceTakesTheLastSegmentBack) {
    SWCManager m;
    m.SetHelperNodes({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {15, 0, 0}, {20, 0, 0}, {25, 0, 0}});
    m.SetHelperGraphRadius(6.0f);
    m.RecalculateHelperGraph();
    m.UndoTempTrace();  // nothing to undo
    EXPECT_TRUE(m.IsTempTraceEmpty());
    m.ComputeShortestPath({0, 2}, false);     // 3 points
    // The list repeats the stops so far, and only the new leg is added. From 2 to 5 the path
    // visits four nodes, but node 2 already ends the first segment, so three are counted.
    m.ComputeShortestPath({0, 2, 5}, false);  // 3 more
    EXPECT_EQ(m.GetTempTraceSegments(), (std::vector<int64_t>{3, 3}));
    // Undo works by segment and not by point: the recorded length 3 tells it how many points to
    // drop from the end.
    m.UndoTempTrace();
    EXPECT_EQ(m.GetTempTrace().size(), 3u);
    m.UndoTempTrace();
    EXPECT_TRUE(m.IsTempTraceEmpty());
}

TEST_F(SWCEditingTest, ShollShellsReachTheFarthestVertexOfTheNeuron) {
    struct Case {
        float far, step;
        int32_t count;
        float radius;
    };
    // A distance of 25 with step 10 needs three shells, the outermost at 30. A distance of 2000
    // would need 200, which is turned down, and then the count and the step both read 0, just as
    // for a step of 0.
    for (const Case& c : {Case{25, 10, 3, 10}, Case{2000, 10, 0, 0}, Case{25, 0, 0, 0}}) {
        SWCManager m;
        const int64_t origin = Add(m, {0, 0, 0}), other = Add(m, {c.far, 0, 0});
        m.InsertEdge(other, origin);
        m.SetShollOrigin(origin);
        m.SetShollRadius(c.step);
        EXPECT_EQ(m.GetShollCount(), c.count) << c.far;
        EXPECT_EQ(m.GetShollRadius(), c.radius) << c.far;
    }
}

TEST_F(SWCEditingTest, ComponentColoursRepeatEvery255) {
    SWCManager m;
    std::vector<int64_t> ids;
    for (int i = 0; i < 512; ++i) ids.push_back(Add(m, {float(i), 0, 0}));
    for (int i = 0; i + 1 < 512; i += 2) m.InsertEdge(ids[size_t(i) + 1], ids[size_t(i)]);  // components 1..256
    ASSERT_EQ(m.GetComponentOf(ids[510]), 256);
    // Vertex 510 starts the last pair, component 256. That is 255 past component 1, so the colours
    // meet again.
    EXPECT_EQ(m.GetColorByComponent(ids[510]), m.GetColorByComponent(ids[0]));
    EXPECT_EQ(m.GetColorByComponent(ids[0]), GetIndexedColorInt(1));
}

TEST_F(SWCEditingTest, NearestPointsPreferTheEarlierOnTies) {
    SWCManager m;
    // This vertex and the next are both 1 away from the query point, so only their order decides.
    // The radii differ so that the result shows which one was taken.
    const int64_t a = Add(m, {-1, 0, 0}, 2.0f);
    Add(m, {1, 0, 0});
    m.SetTransform(glm::mat4(1.0f));
    glm::vec3 here(0.0f);
    const SWCManager::NearestPoint near = m.GetNearestPoint(here);
    EXPECT_EQ(near.id, a);
    EXPECT_EQ(near.radius, 2.0f);
    EXPECT_EQ(near.position, glm::vec3(-1, 0, 0));
    m.SetHelperNodes({{5, 5, 5}, {0, 0, 1}});
    glm::vec3 there(0.0f);
    // With false the search runs over the helper nodes, and the returned id is the node's index:
    // node 1 is at distance 1, node 0 much farther.
    EXPECT_EQ(m.GetNearestPoint(there, false).id, 1);
    EXPECT_EQ(m.GetVertex(1, false), glm::vec4(1, 0, 0, 1));
    // An unknown id gives a fixed value with a tiny first component and zeros, not a failure, so
    // callers get something defined.
    EXPECT_EQ(m.GetVertex(99), glm::vec4(1e-6f, 0, 0, 0));
    EXPECT_EQ(m.GetVertex(99, false), glm::vec4(1e-6f, 0, 0, 0)) << "an index past the nodes reads nothing";
}

TEST(RotationBetweenVectors, GivesADefinedRotationForEveryPair) {
    struct Case {
        glm::vec3 from, to;
    };
    // Opposite directions are the hard pairs: their cross product is zero, so it yields no axis
    // and one has to be chosen. The parallel pair with lengths 2 and 5 checks that length does not
    // matter.
    const std::vector<Case> cases = {
        {{1, 0, 0}, {0, 1, 0}}, {{0, 0, 2}, {0, 0, 5}}, {{1, 0, 0}, {-1, 0, 0}}, {{0, 3, 0}, {0, -1, 0}},
        {{1, 1, 1}, {-1, -1, -1}}, {{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        glm::vec3 from = c.from, to = c.to;
        const glm::quat q = SWCManager::RotationBetweenVectors(from, to);
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        // Zero vectors leave the loop here because normalizing them below would divide by zero.
        if (glm::length(c.from) == 0.0f || glm::length(c.to) == 0.0f) {
            EXPECT_EQ(q, glm::quat(1, 0, 0, 0)) << "no direction, no rotation";
            continue;
        }
        const glm::vec3 turned = q * glm::normalize(c.from);
        EXPECT_NEAR(glm::distance(turned, glm::normalize(c.to)), 0.0f, 1e-5f);
    }
}

}  // namespace
