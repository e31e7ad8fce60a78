// The skeleton tracing tool headless, in a project whose scene units are its own units: placing
// and tracing, the hold that drags, deleting with the grip, the hover rules, the radius dial's
// synchronisation, the Sholl drag, an empty snap, and the helper-graph linking checked against
// Boost.Graph's Dijkstra on the same graph, with the calculation on the tool's own thread.
#include <gtest/gtest.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "toolchain/components/framedproject.h"
#include "toolchain/components/toolrig.h"
#include "projects/voxelproject/sharingsession.h"
#include "configsettings/configmanager.h"
#include "pointannotations/countingpointmanager/countingpointmanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "rendering/kzvr/kzvrbackend.h"
#include "support/testsupport.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/components/swctool/swctoolregistration.h"
#include "toolchain/components/swctool/swctoolscene.h"
#include "toolchain/radialmenucomponent.h"

namespace {

using Mode = SWCToolMode;
constexpr int k_trigger = KZ::VR::ButtonTrigger;

// The tool's name has to match the one SetUp passes to Build, and SetUp stops the test if the
// logic or the scene component is not on the built tool.
const char* const k_list = R"(<tools>
  <tool name="SWCTool" radial="true"><component class="SWCToolLogic"/><component class="SWCToolScene"/>
    <component class="DefaultToolDevices"/></tool>
</tools>)";

// Drives the tool by hand, one frame at a time: a test moves the tip, changes buttons, runs
// frames, then reads the mode from the logic and the result from the project's skeleton. No frame
// runs unless a helper or the test asks for one.
class SWCToolTest : public ::testing::Test {
protected:
    // Settings go through static calls rather than a member of the fixture, so the ones that tests
    // change, such as assistedTracingCh.R, are put back to a known start before the tool is built.
    void SetUp() override {
        for (const char* name : {"assistedTracingCh.R", "assistedTracingCh.L"}) ConfigManager::SetIntVariable(name, 0);
        for (const char* name : {"lockRadiusR", "swcCutR", "cylinderPreviewSWC"}) ConfigManager::SetBoolVariable(name, false);
        ConfigManager::SetIntVariable("shollRadiusInterval", 10);
        ConfigManager::SetStringVariable("swcTypes", "0:undefined;1:soma;3:dendrite");
        auto services = std::make_shared<SWCToolServices>();
        // Reads m_project at each call instead of capturing the pointer's present value.
        services->project = [this] { return m_project.get(); };
        // Notices are kept in order, so a test can compare the whole list and also catch one sent
        // twice.
        services->notify = [this](const std::string& text, int, float) { m_messages.push_back(text); };
        ASSERT_TRUE(m_rig.Build(k_list, "SWCTool", [&](ComponentRegistry& r) { RegisterSWCTool(r, services); }));
        m_rig.tool->SetRadialMenu(std::make_unique<RadialMenuComponent>(RadialMenuServices{}, true));
        m_logic = m_rig.tool->GetComponent<SWCToolLogic>();
        m_scene = dynamic_cast<SWCToolScene*>(m_rig.tool->GetScene());
        ASSERT_TRUE(m_logic && m_scene);
        m_skeleton = m_project->GetSWCManager();
        ASSERT_TRUE(m_skeleton);
        Frame();
    }
    // The default step is 50 ms, so twenty frames make one second of the tool's time.
    void Frame(float dt = 0.05f) { m_rig.tool->Update(dt); }
    // The frame after the move lets the tool take up the new tip position; a press sent without it
    // would act on the previous hover.
    void At(const glm::vec3& tip) {
        m_rig.hand->TipAt(tip);
        Frame();
    }
    // Sets the state the hand reports and also sends the press event. The grip tests set only the
    // state and leave it to the next frame to notice. No frame runs here, so checks straight after
    // a press see what the event alone did.
    void Press(int button) {
        m_rig.hand->SetButton(button, 2);
        m_rig.Press(button);
    }
    void Release(int button) {
        m_rig.hand->SetButton(button, 0);
        m_rig.Release(button);
    }
    void Click(const glm::vec3& tip) {
        At(tip);
        Press(k_trigger);
        Release(k_trigger);
        Frame();
    }
    size_t Vertices() const { return m_skeleton->GetGraph().vertices.size(); }
    size_t Edges() const { return m_skeleton->GetGraph().edges.size(); }
    // The vertex comes packed as radius in x and position in y, z and w, hence the shifted
    // components.
    glm::vec3 Position(int64_t id) const {
        const glm::vec4 v = m_skeleton->GetVertex(id, true);
        return glm::vec3(v.y, v.z, v.w);
    }
    // Polls for at most 60 seconds, then runs one frame so that the tool has had an update since
    // the calculation ended. Returns false if it is still running, which callers assert on.
    bool WaitForCalculation() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (m_logic->IsCalculating() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        Frame();
        return !m_logic->IsCalculating();
    }

    // Members go in reverse order of declaration, so the rig with its tool is destroyed before the
    // project, the project before the session whose address it was given, and the scratch home
    // last.
    QvTest::ScratchHome m_home;
    QvTest::SharingSession m_session;
    std::unique_ptr<QvTest::FramedProject> m_project = std::make_unique<QvTest::FramedProject>(&m_session, false);
    SWCManager* m_skeleton = nullptr;
    QvTest::ToolRig m_rig;
    // Borrowed from the tool in m_rig, like m_scene: both pointers dangle once that tool is reset.
    SWCToolLogic* m_logic = nullptr;
    SWCToolScene* m_scene = nullptr;
    std::vector<std::string> m_messages;
};

TEST_F(SWCToolTest, PlacingTracesASegmentAndNeverLinksAVertexToItself) {
    EXPECT_EQ(m_logic->GetMode(), Mode::Place);
    Click({0.0f, 0.0f, 0.0f});
    ASSERT_EQ(Vertices(), 1u) << "one press, one vertex";
    EXPECT_EQ(m_logic->GetCurrentVertex(), 0);
    EXPECT_EQ(m_logic->GetMode(), Mode::Trace);
    // The radius of the dial's first step, 3 mm, stored in the project's units.
    EXPECT_NEAR(m_skeleton->GetVertex(0, true).x, 0.003f, 1e-6f);
    Click({0.1f, 0.0f, 0.0f});
    Click({0.2f, 0.0f, 0.0f});
    EXPECT_EQ(Vertices(), 3u);
    EXPECT_EQ(Edges(), 2u);
    EXPECT_EQ(m_logic->GetCurrentVertex(), 2);
    // A press on the segment's own end: the end is hovered and is the current vertex.
    Click({0.2f, 0.0f, 0.0f});
    EXPECT_EQ(Vertices(), 3u);
    EXPECT_EQ(Edges(), 2u) << "no self-link";
    for (const SWCP::Edge& e : m_skeleton->GetGraph().edges) EXPECT_NE(e.idParent, e.idChild);
    // A press on another vertex links the segment to it.
    Click({0.0f, 0.0f, 0.0f});
    // Vertices 0, 1 and 2 were joined by two edges; the third runs between 2 and 0 and closes the
    // loop, and the picked vertex becomes the current one.
    EXPECT_EQ(Edges(), 3u);
    EXPECT_EQ(m_logic->GetCurrentVertex(), 0);
}

TEST_F(SWCToolTest, HoldingPlacesThenDragsAndTheReleaseReturnsToPlace) {
    At({0.5f, 0.0f, 0.0f});
    Press(k_trigger);
    EXPECT_EQ(m_logic->GetMode(), Mode::Trace);
    std::vector<Mode> seen;
    // 25 frames of 50 ms hold the trigger for 1.25 seconds. Only changes of mode are recorded, so
    // the check covers their order and not the frame on which each happens.
    for (int i = 0; i < 25; ++i) {
        Frame();
        if (seen.empty() || seen.back() != m_logic->GetMode()) seen.push_back(m_logic->GetMode());
    }
    EXPECT_EQ(seen, (std::vector<Mode>{Mode::Trace, Mode::NodeHover, Mode::Move}));
    EXPECT_EQ(m_logic->GetCurrentVertex(), -1);
    // The held vertex follows the tip (each frame it is still within reach).
    for (float x = 0.505f; x <= 0.5301f; x += 0.005f) At({x, 0.0f, 0.0f});
    // The tip now rests at 0.53. The loop's limit of 0.5301 leaves room for rounding in the
    // repeated 0.005 steps, so that the last one is not lost.
    Release(k_trigger);
    EXPECT_EQ(m_logic->GetMode(), Mode::Place);
    ASSERT_EQ(Vertices(), 1u);
    EXPECT_NEAR(Position(0).x, 0.53f, 1e-4f);
}

TEST_F(SWCToolTest, TheGripDeletesWhatTheTipTouchesAndItsReleaseReturns) {
    Click({0.0f, 0.0f, 0.0f});
    Click({0.1f, 0.0f, 0.0f});
    At({0.3f, 0.0f, 0.0f});
    // Only the button's state changes, with no press event: the next frame has to find the grip
    // held and switch the mode.
    m_rig.hand->SetButton(KZ::VR::ButtonGrip, 2);
    Frame();
    EXPECT_EQ(m_logic->GetMode(), Mode::Delete);
    EXPECT_EQ(m_logic->GetCurrentVertex(), -1) << "the open segment was finished first";
    Press(k_trigger);
    At({0.3f, 0.0f, 0.0f});
    EXPECT_EQ(Vertices(), 2u) << "nothing under the tip";
    // The trigger is still down from before, so moving onto a vertex is enough to delete it; no
    // new press is needed.
    At({0.1f, 0.0f, 0.0f});
    EXPECT_EQ(Vertices(), 1u);
    EXPECT_EQ(m_skeleton->GetGraph().vertices.front().id, 0);
    Release(k_trigger);
    m_rig.hand->SetButton(KZ::VR::ButtonGrip, 0);
    At({0.3f, 0.0f, 0.0f});
    // The first frame after the release need only have left Delete; Place is required one frame
    // later.
    EXPECT_NE(m_logic->GetMode(), Mode::Delete);
    Frame();
    EXPECT_EQ(m_logic->GetMode(), Mode::Place);
}

TEST_F(SWCToolTest, WithThePadTouchedNothingIsHovered) {
    Click({0.0f, 0.0f, 0.0f});
    At({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(m_logic->GetHoveredVertex(), 0);
    m_rig.tool->DispatchInput([&](ToolComponent& c) { return c.OnButtonTouch(m_rig.hand, nullptr, KZ::VR::ButtonPad); });
    Frame();
    EXPECT_EQ(m_logic->GetHoveredVertex(), -1);
}

TEST_F(SWCToolTest, PickingAVertexTurnsTheDialToItsRadiusUnlessTheRadiusIsLocked) {
    glm::vec3 at(0.0f);
    const int64_t wide = m_skeleton->InsertPoint(at, 0.0315f, 1);  // 10.5 steps of 3 mm: step 10
    // The locked pass comes first, while the dial is still away from the vertex's radius. After an
    // unlocked pass the dial would already stand there, and a lock that did nothing would go
    // unnoticed.
    for (const bool locked : {true, false}) {
        ConfigManager::SetBoolVariable("lockRadiusR", locked);
        const float before = m_scene->GetDial().value[1];
        // Clears the current vertex, so that the press in the second pass picks the vertex anew
        // instead of pressing on the segment's own end.
        m_logic->FinishSegment();
        At({0.0f, 0.0f, 0.005f});
        ASSERT_EQ(m_logic->GetHoveredVertex(), wide);
        Press(k_trigger);
        Release(k_trigger);
        EXPECT_EQ(m_logic->GetCurrentVertex(), wide);
        if (locked)
            EXPECT_EQ(m_scene->GetDial().value[1], before);
        else
            EXPECT_NEAR(m_scene->GetDial().value[1], 6.2831855f / 50.0f * 9.5f, 1e-5f);
    }
}

TEST_F(SWCToolTest, TheShollDragSetsTheSpacingOnlyFromAPickedOrigin) {
    glm::vec3 a(0.0f), b(60.0f, 0.0f, 0.0f);
    // The order in which the two InsertPoint arguments run is unspecified, so either vertex may
    // get the lower id. The test finds them by position only.
    m_skeleton->InsertEdge(m_skeleton->InsertPoint(b, 1.0f, 3), m_skeleton->InsertPoint(a, 1.0f, 3));
    m_skeleton->SetShollOrigin(-1);
    m_logic->SetMode(Mode::Sholl);
    At({24.0f, 0.0f, 0.0f});
    Press(k_trigger);
    At({30.0f, 0.0f, 0.0f});
    Release(k_trigger);
    EXPECT_EQ(m_skeleton->GetShollRadius(), 0.0f) << "no origin picked";
    // Pick the vertex at the origin, then drag 24 units away: spacing 20 with the interval 10.
    At({0.0f, 0.0f, 0.0f});
    Press(k_trigger);
    At({24.0f, 0.0f, 0.0f});
    // A drag of 24 gives 20, a multiple of the interval 10. The far vertex lies 60 from the
    // origin, so the count is 60 / 20 = 3.
    EXPECT_EQ(m_skeleton->GetShollRadius(), 20.0f);
    EXPECT_EQ(m_skeleton->GetShollCount(), 3);
    // The release writes the report (into the documents folder of the scratch home).
    Release(k_trigger);
}

TEST_F(SWCToolTest, ASnapWithoutARadiusPlacesNothing) {
    ConfigManager::SetIntVariable("assistedTracingCh.R", 1);
    At({0.0f, 0.0f, 0.0f});
    SnapResult empty;
    empty.radius = std::numeric_limits<float>::quiet_NaN();
    // The result is handed over directly with identity matrices, so no slice has to be rendered or
    // analysed, and the expected position follows from the arithmetic alone.
    m_logic->ApplySnap(empty, glm::mat4(1.0f), glm::vec3(0.0f), 0.05f, glm::mat4(1.0f));
    Press(k_trigger);
    Release(k_trigger);
    EXPECT_EQ(Vertices(), 0u);
    EXPECT_EQ(m_logic->GetMode(), Mode::Place);
    // A found neurite: the vertex goes to the snapped centre with the snapped radius.
    SnapResult found;
    found.column = 384;
    found.row = 128;
    found.radius = 32.0f;
    m_logic->ApplySnap(found, glm::mat4(1.0f), glm::vec3(0.0f), 0.05f, glm::mat4(1.0f));
    Press(k_trigger);
    Release(k_trigger);
    ASSERT_EQ(Vertices(), 1u);
    // Offsets count from the slice's centre as a share of its 512 pixels, times the 0.05 size:
    // column 384 gives (384 - 256) / 512 = 0.25, so x is 0.0125; row 128 gives -0.25, so z is
    // -0.0125. The radius is 32 / 512 of 0.05, or 0.003125.
    EXPECT_NEAR(Position(0).x, 0.05f * 0.25f, 1e-6f);
    EXPECT_NEAR(Position(0).z, -0.05f * 0.25f, 1e-6f);
    EXPECT_NEAR(m_skeleton->GetVertex(0, true).x, 0.05f * 32.0f / 512.0f, 1e-6f);
}

// Helper nodes on a jittered grid: each links to its neighbours within the helper-graph radius.
std::vector<glm::vec3> Grid(int side, float spacing, unsigned seed) {
    std::mt19937 random(seed);
    // With a spacing of 10 each coordinate moves by at most 2. The uneven distances make equally
    // short paths unlikely, which matters when two searches are compared node by node.
    std::uniform_real_distribution<float> jitter(-0.2f * spacing, 0.2f * spacing);
    std::vector<glm::vec3> points;
    // z runs fastest and x slowest, so a point's index is 2 * (side * x + y) + z. With side 3,
    // points[4] is x 0, y 2, z 0; the last point is the corner opposite the first.
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            for (int z = 0; z < 2; ++z)
                points.push_back(glm::vec3(float(x), float(y), float(z)) * spacing + glm::vec3(jitter(random), jitter(random), jitter(random)));
    return points;
}

TEST_F(SWCToolTest, LinkingFollowsTheShortestPathOfTheHelperGraph) {
    const std::vector<glm::vec3> points = Grid(8, 10.0f, 7);
    CountingPointManager& counting = *m_project->GetCountingPointManager();
    // Inserted in the order of the vector, since the waypoints are later compared with indices
    // into it.
    for (const glm::vec3& p : points) counting.InsertPoint(p, 0);
    // Must equal the limit in the Boost loop below, or the two graphs differ.
    m_skeleton->SetHelperGraphRadius(15.0f);
    // Boost's Dijkstra on the same graph: every pair within the radius, weighted by distance.
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                                        boost::property<boost::edge_weight_t, double>>;
    Graph graph(points.size());
    int64_t pairs = 0;
    for (size_t a = 0; a < points.size(); ++a)
        for (size_t b = a + 1; b < points.size(); ++b) {
            const double d = glm::distance(glm::dvec3(points[a]), glm::dvec3(points[b]));
            if (d <= 15.0) {
                boost::add_edge(a, b, d, graph);
                // Each pair is counted once here, while the tool's message counts both directions,
                // hence 2 * pairs in the expected text.
                ++pairs;
            }
        }
    const size_t from = 0, to = points.size() - 1;
    std::vector<size_t> predecessor(points.size());
    boost::dijkstra_shortest_paths(graph, from, boost::predecessor_map(predecessor.data()));
    std::vector<size_t> expected;
    // Predecessors lead from the target back to the start, so nodes are inserted at the front. The
    // walk needs the target to be reachable: Dijkstra leaves an unreached vertex as its own
    // predecessor.
    for (size_t v = to; v != from; v = predecessor[v]) expected.insert(expected.begin(), v);
    expected.insert(expected.begin(), from);
    // Makes sure the path has several inner nodes, so that a plain link between the two ends could
    // not pass.
    ASSERT_GT(expected.size(), 4u);

    m_logic->SetMode(Mode::Linking);
    // Expected before the wait, so this flag does not say that the result is ready; IsCalculating
    // tells that.
    EXPECT_TRUE(m_logic->IsHelperGraphCalculated());
    ASSERT_TRUE(WaitForCalculation());
    const std::string announced = "Calculation complete. Found " + std::to_string(2 * pairs) + " connections between " +
                                  std::to_string(points.size()) + " nodes.";
    EXPECT_EQ(m_messages, std::vector<std::string>{announced});
    // A second request is ignored until the graph is reset.
    m_logic->StartHelperGraphCalculation();
    EXPECT_FALSE(m_logic->IsCalculating());

    // Press on the first node, point at the last (the preview searches in the background),
    // release there twice: the path goes into the skeleton.
    At(points[from]);
    Press(k_trigger);
    EXPECT_EQ(m_logic->GetMode(), Mode::PathLinking);
    Release(k_trigger);
    At(points[to]);
    // The preview is searched in the background, so its trace may be read only after the searches
    // have ended.
    m_logic->WaitForSearches();
    EXPECT_FALSE(m_logic->IsPathNotFound());
    EXPECT_EQ(m_skeleton->GetOnTheFlyTrace().size(), expected.size()) << "the preview";
    Press(k_trigger);
    Release(k_trigger);
    // The first press on the target only adds it as a waypoint; the second, on the same node,
    // commits the path and leaves PathLinking.
    EXPECT_EQ(m_logic->GetWaypoints(), (std::vector<int64_t>{int64_t(from), int64_t(to)}));
    Press(k_trigger);
    Release(k_trigger);
    EXPECT_EQ(m_logic->GetMode(), Mode::Linking);
    ASSERT_EQ(Vertices(), expected.size());
    // The skeleton's chain, walked from the vertex at the first node, visits the path's nodes.
    std::vector<size_t> walked;
    // Vertices are matched to nodes by position, not by id. One that lies on no node adds nothing,
    // which leaves the list short and fails the comparison.
    for (const SWCP::Vertex& v : m_skeleton->GetGraph().vertices)
        for (size_t i = 0; i < points.size(); ++i)
            if (glm::distance(glm::vec3(float(v.x), float(v.y), float(v.z)), points[i]) < 1e-4f) walked.push_back(i);
    // Both lists are sorted, so the comparison covers which nodes are used, not their order.
    std::sort(walked.begin(), walked.end());
    std::vector<size_t> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(walked, sorted);
    EXPECT_EQ(Edges(), expected.size() - 1);
}

TEST_F(SWCToolTest, AGripInPathLinkingAcceptsTheTraceAndReturnsToLinking) {
    const std::vector<glm::vec3> points = Grid(3, 10.0f, 3);
    for (const glm::vec3& p : points) m_project->GetCountingPointManager()->InsertPoint(p, 0);
    m_logic->SetMode(Mode::Linking);
    ASSERT_TRUE(WaitForCalculation());
    Click(points[0]);
    At(points[4]);
    Press(k_trigger);
    Release(k_trigger);
    ASSERT_EQ(m_logic->GetMode(), Mode::PathLinking);
    ASSERT_FALSE(m_skeleton->IsTempTraceEmpty());
    m_rig.hand->SetButton(KZ::VR::ButtonGrip, 2);
    Frame();
    EXPECT_EQ(m_logic->GetMode(), Mode::Delete);
    // The mode to return to is Linking, not PathLinking, because the grip has already accepted the
    // trace.
    EXPECT_EQ(m_logic->GetPreviousMode(), Mode::Linking);
    EXPECT_TRUE(m_skeleton->IsTempTraceEmpty());
    // Only the two ends are certain; the inner nodes depend on the path found.
    EXPECT_GE(Vertices(), 2u);
    m_rig.hand->SetButton(KZ::VR::ButtonGrip, 0);
    Frame();
    EXPECT_EQ(m_logic->GetMode(), Mode::Linking);
}

TEST_F(SWCToolTest, TheToolGoesInBoundedTimeWhileItsCalculationRuns) {
    // Enough nodes that the calculation is still running when the tool goes.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(0.0f, 400.0f);
    // Without the project's host the points are not published one by one.
    m_project->GetCountingPointManager()->InjectHost(nullptr);
    for (int i = 0; i < 300000; ++i)
        m_project->GetCountingPointManager()->InsertPoint({coordinate(random), coordinate(random), coordinate(random)}, 0);
    // 300000 points in a cube of side 400 with radius 8 give about 10 neighbours to a node, which
    // keeps the calculation busy without an enormous number of links.
    m_skeleton->SetHelperGraphRadius(8.0f);
    m_logic->SetMode(Mode::Linking);
    // On a fast machine the calculation may already be over; these checks are then skipped and
    // only the teardown is timed.
    if (m_logic->IsCalculating()) {
        // The calculation holds the tool: mode changes are dropped, the frame goes on.
        m_logic->SetMode(Mode::Sholl);
        EXPECT_EQ(m_logic->GetMode(), Mode::Linking);
        const auto before = std::chrono::steady_clock::now();
        Frame();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500)) << "no frame waits";
    }
    const auto start = std::chrono::steady_clock::now();
    // From here m_logic and m_scene must not be used. m_skeleton stays valid because the project
    // owns it.
    m_rig.tool.reset();
    ASSERT_TRUE(m_rig.factory.LoadToolListText("<tools/>"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // The manager is the project's still, and usable.
    glm::vec3 at(1.0f);
    EXPECT_GE(m_skeleton->InsertPoint(at, 1.0f, 0), 0);
}

}  // namespace
