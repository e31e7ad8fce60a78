// The helper graph against a brute-force neighbour search, and the A* traces of assisted
// tracing against plain Dijkstra distances.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <queue>
#include <random>
#include <set>
#include <thread>

#include "skeletons/swcmanager/swcmanager.h"

namespace {

using Nodes = std::vector<std::vector<double>>;
using EdgeSet = std::multiset<std::pair<int32_t, int32_t>>;

std::vector<int64_t> TraceNodes(const std::vector<SWCManager::TracePoint>& trace) {
    std::vector<int64_t> nodes;
    for (const auto& p : trace) nodes.push_back(p.node);
    return nodes;
}

// The loop covers all coordinates of the first node, so it serves three and four dimensions alike.
// The second node must have at least as many.
double Distance(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

// The seed is fixed for each caller, so a failing set of points comes back on the next run.
Nodes RandomNodes(size_t count, double extent, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> coordinate(0.0, extent);
    Nodes nodes(count);
    for (auto& n : nodes) n = {coordinate(random), coordinate(random), coordinate(random)};
    return nodes;
}

// Every ordered pair of distinct nodes within the radius, brute force.
EdgeSet BruteEdges(const Nodes& nodes, double radius) {
    // Both orders of each pair are visited, so a link appears as (j, i) and as (i, j). The bound
    // is inclusive, and a multiset is used so that an edge listed twice by the graph does not go
    // unnoticed.
    EdgeSet edges;
    for (size_t i = 0; i < nodes.size(); ++i)
        for (size_t j = 0; j < nodes.size(); ++j)
            if (i != j && Distance(nodes[i], nodes[j]) <= radius) edges.insert({int32_t(j), int32_t(i)});
    return edges;
}

// Shortest distances over the helper edges from `start`, by plain Dijkstra.
std::vector<double> Dijkstra(const Nodes& nodes, const std::vector<std::pair<int32_t, int32_t>>& edges, size_t start) {
    std::vector<std::vector<size_t>> next(nodes.size());
    // Each edge is entered in both directions. Where the list already holds both, the neighbours
    // just appear twice, which costs time but does not change a distance.
    for (auto [a, b] : edges) {
        next[size_t(a)].push_back(size_t(b));
        next[size_t(b)].push_back(size_t(a));
    }
    std::vector<double> best(nodes.size(), std::numeric_limits<double>::infinity());
    using Item = std::pair<double, size_t>;
    // std::greater turns the queue into a min-heap, so the nearest open node comes out first.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    best[start] = 0.0;
    open.push({0.0, start});
    while (!open.empty()) {
        auto [d, u] = open.top();
        open.pop();
        // The queue cannot lower an entry in place, so an improved node is pushed again. Its
        // older, longer entry comes out later and is dropped here.
        if (d > best[u]) continue;
        for (size_t v : next[u])
            if (d + Distance(nodes[u], nodes[v]) < best[v]) {
                best[v] = d + Distance(nodes[u], nodes[v]);
                open.push({best[v], v});
            }
    }
    // Nodes that were not reached keep infinity, which the tests use as the mark for "no path".
    return best;
}

double TraceLength(const std::vector<SWCManager::TracePoint>& trace, const Nodes& nodes) {
    // The length is taken from the double coordinates of the nodes and not from the float
    // positions in the trace, or the tolerance of 1e-9 would be too tight.
    double length = 0.0;
    // The bound is written as i + 1 < size because size() - 1 would wrap around for an empty
    // trace.
    for (size_t i = 0; i + 1 < trace.size(); ++i)
        length += Distance(nodes[size_t(trace[i].node)], nodes[size_t(trace[i + 1].node)]);
    return length;
}

TEST(HelperGraph, LinksNodesWithinTheRadiusBothWays) {
    struct Case {
        const char* name;
        Nodes nodes;
        EdgeSet edges;
    };
    // No radius is set, so the default applies. It links nodes 10 and exactly 15 apart but not the
    // pair 10 and 30, which is 20 apart. In the case with equal nodes, node 2 is in reach of both
    // copies and both links are booked on node 0, so (2, 0) and (0, 2) appear twice and node 1 has
    // none.
    const std::vector<Case> cases = {
        {"line 0, 10, 30", {{0, 0, 0}, {10, 0, 0}, {30, 0, 0}}, {{1, 0}, {0, 1}}},
        {"exactly the radius apart", {{0, 0, 0}, {0, 15, 0}}, {{1, 0}, {0, 1}}},
        {"equal nodes stay apart; the copy's edges go to the first", {{0, 0, 0}, {0, 0, 0}, {5, 0, 0}},
         {{2, 0}, {2, 0}, {0, 2}, {0, 2}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SWCManager m;
        m.SetHelperNodes(c.nodes);
        const int64_t count = m.RecalculateHelperGraph();
        const auto& edges = m.GetHelperEdges();
        EXPECT_EQ(count, int64_t(c.edges.size())) << c.name;
        EXPECT_EQ(EdgeSet(edges.begin(), edges.end()), c.edges) << c.name;
        // The count covers the nodes as given, so a copy is counted although its edges belong to
        // the first equal node.
        EXPECT_EQ(m.GetNumberOfNodesCalculated(), int64_t(c.nodes.size())) << c.name;
        EXPECT_EQ(m.RecalculateHelperGraph(), count) << c.name << ": a second rebuild changes nothing";
    }
}

TEST(HelperGraph, EdgesEqualBruteForceOnRandomPoints) {
    const Nodes nodes = RandomNodes(600, 100.0, 7);
    SWCManager m;
    m.SetHelperNodes(nodes);
    m.SetHelperGraphRadius(9.0f);
    m.RecalculateHelperGraph();
    const EdgeSet expected = BruteEdges(nodes, 9.0);
    const auto& edges = m.GetHelperEdges();
    // This guards the comparison below: with few or no edges it would pass without testing much.
    EXPECT_GT(expected.size(), 100u);
    EXPECT_EQ(EdgeSet(edges.begin(), edges.end()), expected);
}

TEST(HelperGraph, NodeIndicesFindTheFirstEqualNode) {
    SWCManager m;
    m.SetHelperNodes({{1, 2, 3}, {4, 5, 6}});
    glm::vec3 again(4.0f, 5.0f, 6.0f);
    // The insertion returns the index of the earlier equal node, 1, yet the node is still
    // appended, so the count goes from 2 to 3.
    EXPECT_EQ(m.InsertHelperNode(again), 1) << "an equal node keeps the earlier index";
    EXPECT_EQ(m.GetHelperNodeCount(), 3);
    EXPECT_EQ(m.GetHelperNodeIndex({7, 8, 9}), 3) << "a node not there gives the count";
    // The matrix has 2 on its whole diagonal, so the inverse halves (2, 4, 6) to (1, 2, 3), the
    // first node. It halves w as well, and a division by w would bring back (2, 4, 6). The
    // argument is overwritten with the converted position.
    m.SetTransform(glm::mat4(2.0f));
    glm::vec3 world(2.0f, 4.0f, 6.0f);
    EXPECT_EQ(m.InsertHelperNode(world), 0) << "world positions go through the inverse skeleton transform";
    EXPECT_EQ(world, glm::vec3(1.0f, 2.0f, 3.0f));
}

TEST(HelperGraph, ShortOrMixedCoordinateListsAreRefused) {
    // The three sets have coordinate lists of different lengths, lists of two coordinates, and a
    // coordinate that is not a number. Each is refused with no edges, so a later search has
    // nothing to walk.
    for (const Nodes& nodes : {Nodes{{0, 0, 0}, {1, 0}}, Nodes{{0, 0}, {1, 0}}, Nodes{{0, 0, 0}, {1, 0, NAN}}}) {
        SWCManager m;
        m.SetHelperNodes(nodes);
        EXPECT_EQ(m.RecalculateHelperGraph(), 0);
        EXPECT_TRUE(m.GetHelperEdges().empty());
        EXPECT_FALSE(m.ComputeShortestPath({0, 1}, false)) << "no graph to search";
    }
}

class TracingTest : public ::testing::Test {
protected:
    // Two chains: 0-1-2-3-4 along x, 10 apart, and 5-6 far away.
    void SetUp() override {
        // Neighbours in the first chain are 10 apart and the next but one 20, beyond the default
        // radius, so a path has to pass through each node. The pair at 500 is out of reach of the
        // first chain.
        m_nodes = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, {500, 0, 0}, {510, 0, 0}};
        m.SetHelperNodes(m_nodes);
        m.RecalculateHelperGraph();
    }
    Nodes m_nodes;
    SWCManager m;
};

TEST_F(TracingTest, PathsThroughABAndBCShareB) {
    EXPECT_TRUE(m.ComputeShortestPath({0, 2}, false));
    // The longer list adds just its last leg, from 2 to 4. Its start is already the end of the
    // trace and is not repeated, so the segments count 3 and 2 nodes, and the undo removes the
    // last two.
    EXPECT_TRUE(m.ComputeShortestPath({0, 2, 4}, false));
    EXPECT_EQ(TraceNodes(m.GetTempTrace()), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(m.GetTempTraceSegments(), (std::vector<int64_t>{3, 2}));
    EXPECT_EQ(m.GetTempTrace()[3].position, glm::vec3(30.0f, 0.0f, 0.0f));
    m.UndoTempTrace();
    EXPECT_EQ(TraceNodes(m.GetTempTrace()), (std::vector<int64_t>{0, 1, 2}));
}

TEST_F(TracingTest, UnreachableGoalsAndDirectLinksAppendAStraightLink) {
    EXPECT_FALSE(m.ComputeShortestPath({4, 6}, false));
    // The false result means that no path was found, yet the trace still grows by a straight link
    // from start to goal.
    EXPECT_EQ(TraceNodes(m.GetTempTrace()), (std::vector<int64_t>{4, 6}));
    m.SetIsDirectLinkingEnabled(true);
    EXPECT_FALSE(m.ComputeShortestPath({4, 6}, false)) << "the start is added again";
    EXPECT_EQ(TraceNodes(m.GetTempTrace()), (std::vector<int64_t>{4, 6, 4, 6}));
    // A list of two points begins anew with its own start, so the second segment holds 2 nodes
    // again and 4 appears twice in the trace.
    EXPECT_EQ(m.GetTempTraceSegments(), (std::vector<int64_t>{2, 2}));
}

TEST_F(TracingTest, PreviewsReplaceEachOtherAndLeaveTheTemporaryTrace) {
    EXPECT_TRUE(m.ComputeShortestPath({0, 3}, true));
    EXPECT_EQ(TraceNodes(m.GetOnTheFlyTrace()), (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_FALSE(m.ComputeShortestPath({0, 5}, true));
    // A preview without a path also shows the straight link, and it replaces the previous preview
    // instead of extending it.
    EXPECT_EQ(TraceNodes(m.GetOnTheFlyTrace()), (std::vector<int64_t>{0, 5}));
    EXPECT_TRUE(m.GetTempTrace().empty());
    EXPECT_TRUE(m.GetTempTraceSegments().empty());
    EXPECT_TRUE(m.ComputeShortestPath({2, 2}, true)) << "start equal to goal";
    EXPECT_EQ(TraceNodes(m.GetOnTheFlyTrace()), (std::vector<int64_t>{2}));
}

TEST_F(TracingTest, BadStartsAndGoalsChangeNothing) {
    // The lists hold no point, one point, the first index past the seven nodes, a negative index
    // and one far out of range. Unlike an unreachable goal, these must not add a straight link.
    for (const std::vector<int64_t>& list : {std::vector<int64_t>{}, {3}, {0, 7}, {-1, 2}, {0, 1000000}}) {
        EXPECT_FALSE(m.ComputeShortestPath(list, false));
        EXPECT_FALSE(m.ComputeShortestPath(list, true));
    }
    EXPECT_TRUE(m.GetTempTrace().empty());
    EXPECT_TRUE(m.GetOnTheFlyTrace().empty());
}

TEST_F(TracingTest, ClearingTheHelperGraphEmptiesEverything) {
    m.ComputeShortestPath({0, 2}, false);
    m.ComputeShortestPath({0, 2}, true);
    m.ClearHelperGraph();
    EXPECT_EQ(m.GetHelperNodeCount(), 0);
    EXPECT_TRUE(m.GetHelperEdges().empty());
    EXPECT_TRUE(m.GetTempTrace().empty());
    EXPECT_TRUE(m.GetOnTheFlyTrace().empty());
    // With the nodes gone, the indices 0 and 2 are out of range, so the same search that worked
    // above is refused.
    EXPECT_FALSE(m.ComputeShortestPath({0, 2}, false));
}

TEST(Tracing, PathLengthsEqualDijkstraOnRandomPoints) {
    const Nodes nodes = RandomNodes(800, 100.0, 11);
    SWCManager m;
    m.SetHelperNodes(nodes);
    m.SetHelperGraphRadius(10.0f);
    m.RecalculateHelperGraph();
    const std::vector<double> best = Dijkstra(nodes, m.GetHelperEdges(), 0);
    int found = 0;
    for (int64_t goal = 1; goal < 60; ++goal) {
        // Previews are used because each one replaces the last. The trace then holds just the path
        // to this goal, which is what the length is measured on.
        const bool reached = m.ComputeShortestPath({0, goal}, true);
        EXPECT_EQ(reached, std::isfinite(best[size_t(goal)])) << goal;
        // For an unreachable goal the trace is a straight link and the expected distance is
        // infinite, so there is no length to compare.
        if (!reached) continue;
        ++found;
        EXPECT_NEAR(TraceLength(m.GetOnTheFlyTrace(), nodes), best[size_t(goal)], 1e-9) << goal;
    }
    // The goals without a path are skipped above, so this makes sure that enough lengths were
    // really compared.
    EXPECT_GT(found, 30);
}

// Rebuilds on another thread, some while a search runs (it keeps its graph; a rebuild swaps in
// a new one) and some between searches (the unheld graph is refilled in place): every search
// still finds the shortest path. Under ThreadSanitizer this also shows the refill never
// overlaps a search's reads.
TEST(Tracing, ASearchKeepsTheGraphItStartedOnWhileARebuildRuns) {
    const Nodes nodes = RandomNodes(3000, 100.0, 5);
    SWCManager m;
    m.SetHelperNodes(nodes);
    m.SetHelperGraphRadius(9.0f);
    m.RecalculateHelperGraph();
    // The distances are computed before the second thread starts, so no rebuild runs while the
    // edge list is read.
    const std::vector<double> best = Dijkstra(nodes, m.GetHelperEdges(), 0);
    std::atomic<bool> done{false};
    // A rebuild holds the lock throughout; the pause after each one lets the searches take it
    // (a waiter seldom wins an unfair lock against a thread that takes it again at once: under
    // ThreadSanitizer the searches starved for minutes).
    std::thread rebuilds([&] {
        while (!done.load()) {
            m.RecalculateHelperGraph();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    int found = 0;
    for (int64_t goal = 1; goal < 120; ++goal) {
        if (!m.ComputeShortestPath({0, goal}, true)) continue;
        ++found;
        // This check is an EXPECT on purpose: an ASSERT would return from the test with the thread
        // still running, and destroying a joinable std::thread ends the program.
        EXPECT_NEAR(TraceLength(m.GetOnTheFlyTrace(), nodes), best[size_t(goal)], 1e-9) << goal;
    }
    // The flag has to be set before the join, since the other thread leaves its loop on nothing
    // else.
    done = true;
    rebuilds.join();
    EXPECT_GT(found, 60);
}

// One manager rebuilt over other nodes in turn (more, far fewer, four coordinates, none, more
// again): each rebuild refills the last graph and must leave nothing of it behind.
TEST(HelperGraph, ARebuildOverOtherNodesLeavesNothingOfTheLastGraph) {
    Nodes fourCoordinates = RandomNodes(300, 40.0, 9);
    // The fourth coordinate runs from 0 to 6 and counts in the distance. Two nodes close together
    // in the first three can so be farther apart than the radius of 7.
    for (size_t i = 0; i < fourCoordinates.size(); ++i) fourCoordinates[i].push_back(double(i % 7));
    const std::vector<Nodes> sets = {RandomNodes(900, 60.0, 1), {{0, 0, 0}, {5, 0, 0}, {20, 0, 0}}, fourCoordinates, {},
                                     RandomNodes(1200, 60.0, 2)};
    SWCManager m;
    m.SetHelperGraphRadius(7.0f);
    for (size_t k = 0; k < sets.size(); ++k) {
        const Nodes& nodes = sets[k];
        m.SetHelperNodes(nodes);
        m.RecalculateHelperGraph();
        const auto& edges = m.GetHelperEdges();
        // The comparison is with the edges of the current nodes alone, so an edge left over from a
        // larger earlier set would show up as an extra entry.
        EXPECT_EQ(EdgeSet(edges.begin(), edges.end()), BruteEdges(nodes, 7.0)) << "set " << k;
        // The searches below use nodes 0, 1 and 2, so the empty set stops here after its edge
        // check.
        if (nodes.size() < 3) continue;
        const std::vector<double> best = Dijkstra(nodes, edges, 0);
        for (int64_t goal = 1; goal < 3; ++goal) {
            // The set of three nodes covers both outcomes: node 1 is 5 away and reached, while
            // node 2 is 15 beyond it and out of reach.
            EXPECT_EQ(m.ComputeShortestPath({0, goal}, true), std::isfinite(best[size_t(goal)])) << "set " << k;
            if (std::isfinite(best[size_t(goal)])) {
                EXPECT_NEAR(TraceLength(m.GetOnTheFlyTrace(), nodes), best[size_t(goal)], 1e-9) << "set " << k;
            }
        }
    }
}

}  // namespace
