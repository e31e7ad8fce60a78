// The skeleton records as they load (migration, order, scale, damaged records), the
// numbering of neurons, vertex deletion and its splits, and the tree rows of the dumps.
#include <gtest/gtest.h>

#include <random>

#include "configsettings/configmanager.h"
#include "voxels/swcparser.h"
#include "skeletontestsupport.h"

namespace {

using QvTest::VertexIds;
using Components = std::map<int64_t, std::vector<int64_t>>;
using Frame = ProjectIO::CoordinateFrame;

class SWCManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Opened());
        // The variable is set on the class ConfigManager and not on an object of the test, so a
        // value left by one test would reach the next. SetUp and TearDown both put it back to
        // false.
        ConfigManager::SetBoolVariable("demoMode", false);
    }
    void TearDown() override { ConfigManager::SetBoolVariable("demoMode", false); }

    QvTest::SkeletonDatabase m_store;
};

TEST_F(SWCManagerTest, LegacyVerticesMoveToVoxelUnitsOnce) {
    const glm::vec3 voxelSize(2.0f, 2.0f, 4.0f);
    const float mean = (2.0f + 2.0f + 4.0f) * 0.33333334f;
    ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", voxelSize));
    // Legacy positions are in scaled units: (4, 6, 8) divided by the voxel size (2, 2, 4) gives
    // the stored (2, 3, 2). A radius has no axis, so it is divided by the mean voxel side, and 3 *
    // mean becomes 3.
    m_store.PutVertex(5, {4.0, 6.0, 8.0}, 3.0f * mean, "vertex::");
    m_store.PutVertex(6, {2.0, 2.0, 4.0}, mean, "vertex::");
    m_store.PutEdge(5, 6);
    SWCManager first;
    first.InjectDB(m_store.Db());
    EXPECT_TRUE(m_store.Keys("default::vertex::").empty());
    ProjectIO::SwcVertexRecord stored = m_store.Db().ReadValue("default::swcVertices::5", ProjectIO::SwcVertexRecord{});
    EXPECT_EQ(glm::dvec3(stored.x, stored.y, stored.z), glm::dvec3(2.0, 3.0, 2.0));
    EXPECT_FLOAT_EQ(stored.radius, 3.0f);
    // In memory the positions are scaled back by the voxel size, so vertex 5 has x = 2 * 2 = 4 and
    // z = 2 * 4 = 8 again, while its record holds voxel units.
    ASSERT_EQ(first.GetGraph().vertices.size(), 2u);
    EXPECT_EQ(first.GetGraph().vertices[0].x, 4.0);
    EXPECT_EQ(first.GetGraph().vertices[0].z, 8.0);

    // A second opening reads the moved records only, to the same skeleton.
    SWCManager second;
    // The legacy keys are gone by now, so nothing is left to convert. Dividing the moved records
    // once more would halve x on this second load.
    second.InjectDB(m_store.Db());
    EXPECT_EQ(VertexIds(second), VertexIds(first));
    EXPECT_EQ(second.GetGraph().vertices[0].x, first.GetGraph().vertices[0].x);
    EXPECT_EQ(second.GetComponentMembers(), first.GetComponentMembers());
}

TEST_F(SWCManagerTest, VerticesLoadInIdOrderScaledByTheVoxelSize) {
    ASSERT_TRUE(m_store.Db().WriteValue("voxelSize", glm::vec3(2.0f, 2.0f, 4.0f)));
    // The insertion order is mixed on purpose, and as text the ids would sort 1, 10, 2. The
    // expected 1, 2, 10 therefore needs a numeric sort of the ids.
    for (int64_t id : {2, 10, 1}) m_store.PutVertex(id, {1.0, 1.0, 1.0}, 3.0f, "swcVertices::", true);
    m_store.PutEdge(1, 99);  // a child that does not exist
    m_store.PutEdge(1, 2);
    SWCManager m;
    m.InjectDB(m_store.Db());
    EXPECT_EQ(VertexIds(m), (std::vector<int64_t>{1, 2, 10}));
    const SWCP::Vertex& v = m.GetGraph().vertices[0];
    EXPECT_EQ(glm::dvec3(v.x, v.y, v.z), glm::dvec3(2.0, 2.0, 4.0));
    // The comparison is exact, so the expected value uses the rounded factor 0.33333334 and not a
    // division by 3. The result is about 3 * 8 / 3 = 8.
    EXPECT_EQ(v.radius, 3.0f * (8.0f * 0.33333334f));
    EXPECT_FALSE(v.visited);  // only proofreading keeps the flag
    // The edge to 99 stays in the edge list and in the database, but it has no second end to draw
    // or walk to. That leaves two edges, one edge position, and a neighbour list of vertex 1 that
    // holds 2 alone.
    EXPECT_EQ(m.GetGraph().edges.size(), 2u);
    EXPECT_EQ(m.GetEdgePositions().size(), 1u);
    EXPECT_EQ(m.GetAdjacency().at(1), std::vector<int64_t>{2});
    EXPECT_TRUE(m_store.Has("default::edge::1-99"));

    SWCManager again;
    again.InjectDB(m_store.Db());
    EXPECT_EQ(again.GetAdjacency(), m.GetAdjacency());
    for (int64_t id : {1, 2, 10}) EXPECT_EQ(again.GetComponentOf(id), m.GetComponentOf(id));
}

TEST_F(SWCManagerTest, DamagedRecordsAreSkipped) {
    m_store.PutGraph({1, 2}, {{1, 2}});
    ASSERT_TRUE(m_store.Db().Put("default::swcVertices::3", std::string(20, '\1')));  // short
    m_store.PutVertex(4, {0.0, 0.0, 0.0});
    // The value is a valid copy of vertex 4's record, so the key alone is at fault: "x4" is not a
    // number, and the record must not load as a second vertex 4.
    ASSERT_TRUE(m_store.Db().Put("default::swcVertices::x4", m_store.Db().GetString("default::swcVertices::4")));
    ASSERT_TRUE(m_store.Db().Put("default::edge::2-5", std::string(8, '\0')));  // short
    SWCManager m;
    m.InjectDB(m_store.Db());
    EXPECT_EQ(VertexIds(m), (std::vector<int64_t>{1, 2, 4}));
    // An edge to an absent vertex would still be counted in this list, so a size of 1 shows that
    // the short record 2-5 was dropped for its length and not for its absent end.
    EXPECT_EQ(m.GetGraph().edges.size(), 1u);
}

TEST_F(SWCManagerTest, NeuronsAreNumberedByTheirFirstVertex) {
    // Vertex 1 belongs to neuron B {1, 3}, vertex 2 to neuron A {2, 4}.
    m_store.PutGraph({1, 2, 3, 4}, {{2, 4}, {3, 1}});
    SWCManager m;
    m.InjectDB(m_store.Db());
    // Numbers go out in vertex order and not in edge order: vertex 1 comes first and takes 1
    // together with 3, although the edge 2-4 was put first. The number 0 is kept for ids that
    // belong to no neuron, such as 5.
    EXPECT_EQ(m.GetComponentMembers(), (Components{{1, {1, 3}}, {2, {2, 4}}}));
    EXPECT_EQ(m.GetComponentOf(4), 2);
    EXPECT_EQ(m.GetComponentOf(5), 0);
    EXPECT_EQ(m.GetComponentCounter(), 2);
}

// Each case gives a graph, the vertex to delete, the expected members of each neuron and the
// expected vertex order. The member lists are compared with their order, so they also pin the
// order of the walk that renumbers a split.
TEST_F(SWCManagerTest, DeletionSplitsNeurons) {
    struct Case {
        const char* name;
        std::vector<int64_t> ids;
        std::vector<std::pair<int64_t, int64_t>> edges;
        int64_t deleted;
        Components components;
        // A deletion moves the last vertex into the freed slot, so the order is not sorted
        // afterwards. In the chain, 5 takes the slot of 3 and 1, 2, 3, 4, 5 becomes 1, 2, 5, 4.
        std::vector<int64_t> order;
    };
    // In the ring, the neighbours of 1 are 2 and then 4. The walk from 2 takes the new number 2,
    // visits 3, moves 2 behind it, and goes on to 4, which gives 3, 2, 4. Since that walk already
    // took the last neighbour, number 1 stays as an empty entry. With three branches, 2 and 3 get
    // the new numbers 2 and 3, and 4 keeps 1.
    const Case cases[] = {
        // The side of the last neighbour (4) keeps the number. The walk from a new
        // component's first vertex comes back to it and moves it behind the others.
        {"chain", {1, 2, 3, 4, 5}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}}, 3, {{1, {4, 5}}, {2, {1, 2}}}, {1, 2, 5, 4}},
        {"ring", {1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}, {4, 1}}, 1, {{1, {}}, {2, {3, 2, 4}}}, {4, 2, 3}},
        {"leaf", {1, 2, 3}, {{1, 2}, {2, 3}}, 3, {{1, {1, 2}}}, {1, 2}},
        {"lone vertex", {1, 2}, {}, 2, {{1, {1}}, {2, {}}}, {1}},
        {"three branches", {1, 2, 3, 4, 5}, {{1, 2}, {1, 3}, {1, 4}, {2, 5}}, 1,
         {{1, {4}}, {2, {5, 2}}, {3, {3}}}, {5, 2, 3, 4}},
        {"unknown id", {1, 2}, {{1, 2}}, 7, {{1, {1, 2}}}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own database, since the cases reuse the same small ids and a left-over
        // record would join the next graph.
        QvTest::SkeletonDatabase store;
        store.PutGraph(c.ids, c.edges);
        SWCManager m;
        m.InjectDB(store.Db());
        m.DeletePoint(c.deleted);
        EXPECT_EQ(m.GetComponentMembers(), c.components);
        for (const auto& [number, members] : c.components)
            for (int64_t member : members) EXPECT_EQ(m.GetComponentOf(member), number);
        EXPECT_EQ(m.GetComponentOf(c.deleted), 0);
        EXPECT_EQ(VertexIds(m), c.order);
        // The index map must follow the vertex that was moved into the freed slot, or later
        // lookups by id would reach another vertex.
        for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(m.GetIndexOfId().at(c.order[i]), int32_t(i));
        EXPECT_EQ(store.Has("default::swcVertices::" + std::to_string(c.deleted)), false);
        for (auto [p, ch] : c.edges) {
            const bool touches = p == c.deleted || ch == c.deleted;
            // Comparing two truth values with NE asks that exactly one holds: an edge record
            // exists exactly when it does not touch the deleted vertex. In the chain, 2-3 and 3-4
            // are gone while 1-2 and 4-5 remain.
            EXPECT_NE(store.Has("default::edge::" + std::to_string(p) + "-" + std::to_string(ch)), touches);
            // Either form is accepted here, no entry for the deleted vertex or an empty neighbour
            // list.
            EXPECT_EQ(m.GetAdjacency().count(c.deleted) > 0 && !m.GetAdjacency().at(c.deleted).empty(), false);
        }
    }
}

// After every deletion of a random graph's vertices: the adjacency is what the edge list
// gives, and the components are exactly its connected parts, each vertex once.
TEST_F(SWCManagerTest, DeletionsKeepComponentsAndAdjacencyConsistent) {
    std::mt19937 random(5);
    std::vector<int64_t> ids;
    std::vector<std::pair<int64_t, int64_t>> edges;
    // The ids are 3, 6, 9 and so on, so at load no id equals its own index, and code that mixes up
    // the two fails here.
    for (int64_t id = 1; id <= 150; ++id) ids.push_back(id * 3);
    // The two ends are drawn independently, so a pair can repeat or join a vertex to itself. Both
    // are part of what the deletions have to cope with.
    for (int i = 0; i < 160; ++i) edges.emplace_back(ids[random() % ids.size()], ids[random() % ids.size()]);
    m_store.PutGraph(ids, edges);
    SWCManager m;
    m.InjectDB(m_store.Db());
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        // The draw is from the full id list, so it can hit a vertex deleted in an earlier round.
        // Such a round must leave the skeleton consistent too.
        m.DeletePoint(ids[random() % ids.size()]);
        const SWCP::Graph& g = m.GetGraph();
        // The neighbour lists are compared with their order, so the edges are taken in list order
        // and the child's entry is filled before the parent's. A vertex without neighbours gets no
        // entry here, so the manager must not keep an empty list for it.
        std::map<int64_t, std::vector<int64_t>> expected;
        for (const SWCP::Edge& e : g.edges) {
            if (!m.GetIndexOfId().count(e.idParent) || !m.GetIndexOfId().count(e.idChild)) continue;
            expected[e.idChild].push_back(e.idParent);
            expected[e.idParent].push_back(e.idChild);
        }
        ASSERT_EQ(m.GetAdjacency(), expected);
        std::map<int64_t, int> seen;
        for (const auto& [number, members] : m.GetComponentMembers())
            for (int64_t member : members) {
                ++seen[member];
                EXPECT_EQ(m.GetComponentOf(member), number);
                if (expected.count(member)) {
                    for (int64_t n : expected.at(member)) EXPECT_EQ(m.GetComponentOf(n), number);
                }
            }
        // Equal sizes, together with a count of 1 for each member, mean that no vertex is left out
        // of the neurons and none is listed twice.
        ASSERT_EQ(seen.size(), g.vertices.size());
        for (const auto& [member, times] : seen) EXPECT_EQ(times, 1);
    }
}

TEST_F(SWCManagerTest, DemoModeDeletesInMemoryOnly) {
    m_store.PutGraph({1, 2}, {{1, 2}});
    SWCManager m;
    m.InjectDB(m_store.Db());
    // Demo mode goes on after the load, so the records exist. The deletion then changes the graph
    // in memory and leaves both the vertex and its edge in the database.
    ConfigManager::SetBoolVariable("demoMode", true);
    m.DeletePoint(2);
    EXPECT_EQ(VertexIds(m), std::vector<int64_t>{1});
    EXPECT_TRUE(m.GetGraph().edges.empty());
    EXPECT_TRUE(m_store.Has("default::swcVertices::2"));
    EXPECT_TRUE(m_store.Has("default::edge::1-2"));
}

TEST_F(SWCManagerTest, HostWalksFollowTheAdjacency) {
    m_store.PutGraph({1, 2, 3, 4, 5}, {{1, 2}, {2, 3}, {3, 4}, {4, 5}});
    SWCManager m;
    m.InjectDB(m_store.Db());
    SWCManager::VisitedMap visited;
    m.Dfs(m.GetGraph().vertices[2], visited, 2);  // from 3, not past 2
    EXPECT_EQ(visited, (SWCManager::VisitedMap{{3, true}, {4, true}, {5, true}}));
    // Vertex 3 is marked beforehand, so the painter starts from it without moving it: 4 and 5 go
    // to component 9, and 3 stays in 1 with 1 and 2.
    SWCManager::VisitedMap painted{{3, true}};
    m.DfsComponentPainter(m.GetGraph().vertices[2], painted, 9, 2);
    EXPECT_EQ(m.GetComponentMembers().at(9), (std::vector<int64_t>{4, 5}));
    EXPECT_EQ(m.GetComponentMembers().at(1), (std::vector<int64_t>{1, 2, 3}));
}

// A MouseLight file of one axon chain: long enough to exhaust a recursive walk's stack.
std::string AxonChain(int samples) {
    std::string text = R"({"neurons": [{"axon": [)";
    for (int i = 1; i <= samples; ++i) {
        text += (i > 1 ? "," : "");
        // Each sample names the one before it as its parent, and the first has -1 for none. The z
        // value grows by 1 per sample, so no two samples share a position.
        text += R"({"sampleNumber": )" + std::to_string(i) + R"(, "structureIdentifier": 2, "x": 5900, "y": 4000, "z": )" +
                std::to_string(6800 + i) + R"(, "parentNumber": )" + std::to_string(i == 1 ? -1 : i - 1) + "}";
    }
    return text + "]}]}";
}

TEST_F(SWCManagerTest, LongChainsWalkWithoutTheThreadStack) {
    const int n = 100000;  // a recursive walk needs well over the 8 MB of a thread's stack
    const std::filesystem::path file = m_store.Dir() / "chain.json";
    QvTest::WriteFileBytes(file, AxonChain(n));
    SWCManager m;
    ASSERT_TRUE(m.ImportDragAndDroppedMouseLightJSON(file.string()));
    ASSERT_EQ(m.GetComponentMembers().at(1).size(), size_t(n));
    // The split falls at 50000. The last neighbour, 50001, keeps number 1 with the 50000 samples
    // up to 100000, and the 49999 samples before the cut become neuron 2.
    m.DeletePoint(n / 2);
    EXPECT_EQ(m.GetComponentMembers().at(1).size(), size_t(n / 2));
    EXPECT_EQ(m.GetComponentMembers().at(2).size(), size_t(n / 2 - 1));
    const std::filesystem::path csv = m_store.Dir() / "chain.csv";
    ASSERT_TRUE(m.DumpCSV(csv, Frame(glm::vec3(1.0f), glm::vec3(1.0f))));
    // The second neuron goes to a file of its own with a counter in the name, so its presence
    // shows that the dump walked both long halves.
    EXPECT_TRUE(std::filesystem::exists(m_store.Dir() / "chain (1).csv"));
}

TEST_F(SWCManagerTest, DumpsWriteOneTreePerNeuron) {
    // Start vertex 1 with neighbours 2 and 3 in that order, 2 with a further neighbour 4;
    // vertex 7 alone.
    m_store.PutGraph({1, 2, 3, 4, 7}, {{1, 2}, {1, 3}, {2, 4}});
    SWCManager m;
    m.InjectDB(m_store.Db());
    const Frame frame(glm::vec3(1.0f), glm::vec3(10.0f));
    ASSERT_TRUE(m.DumpCSV(m_store.Dir() / "skel.csv", frame));
    // Rows are numbered from 1 in walk order, not by vertex id. The walk goes deep first, 1, 2, 4,
    // 3, so row 3 is vertex 4 (x = 4) with parent row 2, and row 4 is vertex 3 with parent row 1.
    EXPECT_EQ(QvTest::ReadFileBytes(m_store.Dir() / "skel.csv"),
              "id,type,x,y,z,radius,parent_id\n1,3,1,0,0,1,-1\n2,3,2,0,0,1,1\n3,3,4,0,0,1,2\n4,3,3,0,0,1,1\n");
    EXPECT_EQ(QvTest::ReadFileBytes(m_store.Dir() / "skel (1).csv"), "id,type,x,y,z,radius,parent_id\n1,3,7,0,0,1,-1\n");

    ConfigManager::SetStringVariable("swcTypes", "1:soma;3:dendrite");
    ASSERT_TRUE(m.DumpSWC(m_store.Dir() / "out.swc", frame, "brain"));
    SWCP::Parser parser;
    SWCP::Graph tree;
    ASSERT_TRUE(parser.ReadSWCFromFile((m_store.Dir() / "out00000.swc").string().c_str(), tree));
    EXPECT_EQ(tree.rootIDs, std::vector<int64_t>{1});
    ASSERT_EQ(tree.edges.size(), 3u);
    EXPECT_EQ(tree.edges[1].idParent, 2);  // row 3 (vertex 4) below row 2
    EXPECT_EQ(tree.meta[3], "|    Project = brain");
    EXPECT_EQ(tree.meta[8], "|    1 = soma");
    EXPECT_EQ(tree.meta[9], "|    3 = dendrite");
    // The same tree object is read into again. One vertex afterwards, and not five, shows that the
    // parser replaces the earlier content.
    ASSERT_TRUE(parser.ReadSWCFromFile((m_store.Dir() / "out00001.swc").string().c_str(), tree));
    EXPECT_EQ(tree.vertices.size(), 1u);
    EXPECT_EQ(tree.rootIDs, std::vector<int64_t>{1});
    EXPECT_FALSE(std::filesystem::exists(m_store.Dir() / "out00002.swc"));

    ASSERT_TRUE(m.DumpAdjListCSV(m_store.Dir() / "adjacency.csv"));
    // This dump writes each id plus 1, so vertex 1 with neighbours 2 and 3 becomes "2, 3, 4".
    // Vertex 7 has no neighbours and gets no row.
    EXPECT_EQ(QvTest::ReadFileBytes(m_store.Dir() / "adjacency.csv"),
              "Node ID, Adjacent Node IDs\n2, 3, 4\n3, 2, 5\n4, 2\n5, 3\n");
    ASSERT_TRUE(m.DumpPositionsCSV(m_store.Dir() / "positions.csv", frame));
    const std::string positions = "ID, X, Y, Z, Radius, Type\n2, 1.0000, 0.0000, 0.0000, 1.0000, 3\n";
    // The comparison covers the header and the first row, cut to the expected length. Ids are
    // again one higher: the row with ID 2 is vertex 1 at x = 1.
    EXPECT_EQ(QvTest::ReadFileBytes(m_store.Dir() / "positions.csv").substr(0, positions.size()), positions);
}

TEST_F(SWCManagerTest, ProofreadingRootsStartAtAnEnd) {
    // 1 - 2 - 3 with 3 branching to 4 and 5: root 1, node 3 (branch), ends 4 and 5.
    m_store.PutGraph({1, 2, 3, 4, 5}, {{1, 2}, {2, 3}, {3, 4}, {3, 5}});
    SWCManager m(true);
    m.InjectDB(m_store.Db());
    EXPECT_EQ(m.GetGraph().rootIDs, std::vector<int64_t>{1});
    const auto& nodes = m.GetContractedNodes();
    // Vertex 2 has just two neighbours and is folded into the segment between 1 and 3, so four
    // nodes remain. It still shows up as the parentVertex of node 3, the next vertex toward the
    // root, while parentNode skips to 1.
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_TRUE(nodes.at(1).isVisited);
    EXPECT_EQ(nodes.at(3).parentNode, 1);
    // A node is ready once its parent node is visited. The root starts visited, so 3 is ready,
    // while 4 has to wait for 3.
    EXPECT_TRUE(nodes.at(3).isReady);
    EXPECT_EQ(nodes.at(4).parentNode, 3);
    EXPECT_FALSE(nodes.at(4).isReady);
    EXPECT_EQ(nodes.at(3).parentVertex, 2);
}

}  // namespace
