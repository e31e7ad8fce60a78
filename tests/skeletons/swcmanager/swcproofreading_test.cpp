// Proofreading walks on the chain and Y examples, the teleport to open branches and the
// visits file across a reload.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <glm/geometric.hpp>

#include "volume/octreedriver/fixedtransformation.h"
#include "kzframework/kzcamera.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "skeletontestsupport.h"

namespace {

// A placement that moves and turns, for the teleport.
class MovableTransformation : public FixedTransformation {
public:
    MovableTransformation() : FixedTransformation({glm::vec3(-1.0f), glm::vec3(1.0f)}, glm::mat4(1.0f), 1.0f) {}
    void SetPosition(const glm::vec3& p) override { m_position = p; }
    void SetRotation(const glm::mat4& r) override { m_rotation = r; }
    glm::vec3 GetPosition() const override { return m_position; }
    glm::mat4 GetRotation() const override { return m_rotation; }
    // The rotation fills the upper columns and the position replaces the fourth, so a point is
    // first turned about the origin and then moved.
    glm::mat4 GetCorrectedTransform() const override {
        glm::mat4 model = m_rotation;
        model[3] = glm::vec4(m_position, 1.0f);
        return model;
    }

private:
    glm::vec3 m_position{0.0f};
    glm::mat4 m_rotation{1.0f};
};

// The ids come in the order of the graph's vertex list, which is ascending after a load, so the
// tests can compare against sorted lists.
std::vector<int64_t> VisitedVertices(const SWCManager& m) {
    std::vector<int64_t> ids;
    for (const SWCP::Vertex& v : m.GetGraph().vertices)
        if (v.visited) ids.push_back(v.id);
    return ids;
}

class ProofreadingTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_store.Opened()); }
    // 1-2-3-4.
    void Chain() { m_store.PutGraph({1, 2, 3, 4}, {{1, 2}, {2, 3}, {3, 4}}); }
    // 1-2, with 2 branching to 3 and 4.
    void Y() { m_store.PutGraph({1, 2, 3, 4}, {{1, 2}, {2, 3}, {2, 4}}); }
    void Load(SWCManager& m) { m.InjectDB(m_store.Db()); }
    // The name of the running test serves as the project name, so no two tests here share a visits
    // file.
    std::string Name() const { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    // Members are built in the order of their declaration, so the scratch home is in place before
    // the database is built and goes away after it.
    QvTest::ScratchHome m_home;  // the visits files of earlier runs stay out
    QvTest::SkeletonDatabase m_store;
};

TEST_F(ProofreadingTest, AChainIsCheckedAndUncheckedSegmentBySegment) {
    Chain();
    SWCManager m(true);
    Load(m);
    // Vertices 2 and 3 each have two neighbours and are folded away, which leaves the ends 1 and 4
    // as nodes. The visited count starts at 1 because the root counts.
    ASSERT_EQ(m.GetContractedNodeCount(), 2);
    const auto& nodes = m.GetContractedNodes();
    EXPECT_TRUE(nodes.at(1).isVisited);
    EXPECT_EQ(nodes.at(4).parentVertex, 3);
    EXPECT_EQ(nodes.at(4).parentNode, 1);
    EXPECT_TRUE(m.IsReady(4));
    EXPECT_EQ(m.GetVisitedCount(), 1);

    // Visiting node 4 marks the vertices back to its parent node, so 2, 3 and 4 are all set by one
    // call. The repeated call changes no mark but is still recorded.
    m.SetVisited(4);
    m.SetVisited(4);
    EXPECT_EQ(m.GetVisitedCount(), 2) << "a second visit counts once";
    EXPECT_EQ(VisitedVertices(m), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_FALSE(m.IsReady(4));

    // The undo clears the marks of the segment 2, 3, 4 and makes node 4 ready again. Since the
    // visit was recorded twice, the next undo still succeeds, and the count has to stay at 1.
    EXPECT_TRUE(m.UndoLastVisit(Name()));
    EXPECT_EQ(VisitedVertices(m), (std::vector<int64_t>{1}));
    EXPECT_TRUE(m.IsReady(4));
    EXPECT_EQ(m.GetVisitedCount(), 1);
    EXPECT_TRUE(m.UndoLastVisit(Name())) << "the repeated visit has its own history entry";
    EXPECT_EQ(m.GetVisitedCount(), 1) << "an unvisited node is not counted down again";
    EXPECT_FALSE(m.UndoLastVisit(Name())) << "only the root is left";
}

TEST_F(ProofreadingTest, TheTeleportReturnsToABranchPointUntilItsBranchesAreChecked) {
    Y();
    SWCManager m(true);
    Load(m);
    ASSERT_EQ(m.GetContractedNodeCount(), 4);
    // Vertex 2 has three neighbours and is a node of its own. Visiting it makes both of its
    // branches ready, which gives the teleport an open branch point to return to.
    m.SetVisited(2);
    EXPECT_TRUE(m.IsReady(3));
    EXPECT_TRUE(m.IsReady(4));
    MovableTransformation placement;
    KZ::Camera camera;
    camera.SetPosition({0, 0, 0});
    camera.SetDirection({0, 0, -1});
    camera.SetUp({0, 1, 0});
    // The camera looks along -z, so a quarter unit farther along the view from this target is (0,
    // 0, -2.25), where node 2 has to land.
    const glm::vec3 target(0.0f, 0.0f, -2.0f);
    m.TeleportToNextNode(placement, camera, target);
    EXPECT_EQ(m.GetBranchStack().back(), 2);
    // Node 2 now lies a quarter unit along the view from the target, its open branch upward.
    const glm::mat4 model = placement.GetModelMatrix();
    // This maps a vertex id through the index map to its position, and from there into world space
    // with the model matrix read after the teleport.
    auto world = [&](int64_t id) {
        const SWCP::Vertex& v = m.GetGraph().vertices[size_t(m.GetIndexOfId().at(id))];
        return glm::vec3(model * glm::vec4(float(v.x), float(v.y), float(v.z), 1.0f));
    };
    EXPECT_NEAR(glm::distance(world(2), target + 0.25f * camera.GetDirection()), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(glm::normalize(world(3) - world(2)), camera.GetUp()), 1.0f, 1e-4f);

    m.SetVisited(3);
    m.SetVisited(4);
    // The matrix is compared exactly afterwards, so a teleport without an open branch must not
    // write back even a slightly rounded placement.
    const glm::mat4 before = placement.GetModelMatrix();
    m.TeleportToNextNode(placement, camera, target);
    EXPECT_TRUE(m.GetBranchStack().empty()) << "every branch is checked";
    EXPECT_EQ(placement.GetModelMatrix(), before) << "no open branch: the project stays";
}

TEST_F(ProofreadingTest, VisitsSurviveAReload) {
    Y();
    {
        SWCManager m(true);
        Load(m);
        EXPECT_TRUE(m.ReadJSON(Name()) == false) << "no file yet";
        // Node 4 becomes ready only once 2 is visited, so the visits follow the tree. With the
        // root the count is 3, and 4 is the last id in the history that the reloaded manager
        // undoes first.
        m.SetVisited(2);
        m.SetVisited(4);
        ASSERT_TRUE(m.WriteJSON(Name()));
    }
    SWCManager again(true);
    Load(again);
    ASSERT_TRUE(again.ReadJSON(Name()));
    EXPECT_EQ(again.GetVisitedCount(), 3);
    EXPECT_EQ(VisitedVertices(again), (std::vector<int64_t>{1, 2, 4}));
    EXPECT_TRUE(again.UndoLastVisit(Name())) << "the file's last id";
    EXPECT_EQ(VisitedVertices(again), (std::vector<int64_t>{1, 2}));

    SWCManager off;  // proofreading mode off: no tree, nothing to visit
    Load(off);
    EXPECT_EQ(off.GetContractedNodeCount(), 0);
    // The read succeeds although there are no nodes to match its ids, and these ids are passed
    // over: the count stays at 0.
    EXPECT_TRUE(off.ReadJSON(Name()));
    EXPECT_EQ(off.GetVisitedCount(), 0);
}

TEST_F(ProofreadingTest, DamagedFilesChangeNothing) {
    Chain();
    SWCManager m(true);
    Load(m);
    EXPECT_NE(SWCManager().ProofreadingJSON().find("\"visitedNodes\" : null"), std::string::npos) << "no visited node";
    EXPECT_NE(m.ProofreadingJSON().find("\"id\" : 1"), std::string::npos) << "the root starts visited";
    EXPECT_TRUE(m.ApplyProofreadingJSON("{ \"visitedNodes\" : null }"));
    // This text is well-formed but nested 5000 levels deep. The parser has to refuse it instead of
    // following each level down the stack.
    const std::string deep = "{ \"visitedNodes\" : " + std::string(5000, '[') + std::string(5000, ']') + " }";
    // Several texts begin with the valid id 4 and go wrong later. Had the entries been applied one
    // by one, the count would reach 2 before the error, so the whole text must be checked before
    // the first visit is made.
    for (const std::string& text : {std::string("{ \"visitedNodes\" : [ { \"id\" : 4 }, { \"id\" : \"3\" } ] }"),
                                    std::string("{ \"visitedNodes\" : [ { \"id\" : 4 }, { \"id\" : 2.5 } ] }"),
                                    std::string("{ \"visitedNodes\" : [ 4 ] }"), std::string("{ \"visitedNodes\" : 4 }"),
                                    std::string("["), std::string(), std::string("{ \"visitedNodes\" : [ {"), deep}) {
        // The message is cut to 60 characters because the deeply nested text has more than 10000.
        EXPECT_FALSE(m.ApplyProofreadingJSON(text)) << text.substr(0, 60);
        EXPECT_EQ(m.GetVisitedCount(), 1) << text.substr(0, 60);
    }
    EXPECT_TRUE(m.ApplyProofreadingJSON("// comments are allowed\n{ \"visitedNodes\" : [ { \"id\" : 4 } ] }"));
    EXPECT_EQ(m.GetVisitedCount(), 2);
    EXPECT_FALSE(m.WriteJSON("../outside")) << "a project name that climbs out";
}

}  // namespace
