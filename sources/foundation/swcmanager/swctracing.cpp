// Assisted tracing: the helper graph over the host's candidate points, the A* search on it
// and the two traces the search fills.
#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/graph/astar_search.hpp>
#include <boost/graph/compressed_sparse_row_graph.hpp>

#include "foundation/swcmanager/radiuspairs.h"
#include "foundation/swcmanager/swcmanager.h"
#include "kzframework/kzassert.h"

namespace {

// The implicit conversion from double lets the graph constructor take the plain weights as edge
// properties; the search reads them back through a property map on the weight member.
struct HelperArc {
    HelperArc() = default;
    HelperArc(double w) : weight(w) {}  // NOLINT: the graph is built from the plain weights
    double weight = 0.0;
};

// Both directions of every helper edge in flat arrays (compressed rows), built in one pass.
using WeightedGraph = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, HelperArc>;

}  // namespace

// One rebuild's graph with the nodes it was built from (flat, `dimension` values each); a
// search holds it while it runs, whatever rebuilds happen meanwhile.
struct SWCManager::HelperGraph {
    // Vertex i of the graph is node i of the coordinates, so both are filled in the same rebuild
    // and neither is changed alone.
    WeightedGraph graph;
    std::vector<double> coordinates;
    // The default of 3 keeps NodeCount from dividing by zero in an empty graph, which then reports
    // 0 nodes. With 12 values and dimension 3 it reports 4.
    size_t dimension = 3;
    size_t NodeCount() const { return coordinates.size() / dimension; }
    // Does no range check and returns a pointer into the coordinates, which is valid only while
    // this object lives.
    const double* Node(size_t i) const { return &coordinates[i * dimension]; }
};

namespace {

// Thrown by StopAtGoal to leave the library's search early, and caught in ComputeShortestPath. It
// carries no data because the result is already in the predecessor array.
struct GoalReached {};

// The estimate for A*: the straight distance over all coordinates, not just the three that are
// drawn. The first path found is the shortest only while no arc weighs less than the straight
// distance between its ends.
class DistanceToGoal : public boost::astar_heuristic<WeightedGraph, double> {
public:
    // Keeps a reference and a pointer into the helper graph, so the caller must hold that graph
    // for the whole search.
    DistanceToGoal(const SWCManager::HelperGraph& helper, size_t goal) : m_helper(helper), m_goal(helper.Node(goal)) {}
    double operator()(size_t u) const {
        const double* a = m_helper.Node(u);
        double sum = 0.0;
        for (size_t i = 0; i < m_helper.dimension; ++i) sum += (a[i] - m_goal[i]) * (a[i] - m_goal[i]);
        return std::sqrt(sum);
    }

private:
    const SWCManager::HelperGraph& m_helper;
    const double* m_goal;
};

class StopAtGoal : public boost::default_astar_visitor {
public:
    explicit StopAtGoal(size_t goal) : m_goal(goal) {}
    // Runs when a vertex is taken from the queue, not when it is first seen. Stopping at first
    // sight could return a longer path, since a better way to the goal might still be waiting in
    // the queue.
    void examine_vertex(size_t u, const WeightedGraph&) const {
        if (u == m_goal) throw GoalReached();
    }

private:
    size_t m_goal;
};

// Needs a valid index and at least three coordinates; further coordinates are dropped and the
// values are narrowed to float.
SWCManager::TracePoint PointOf(const std::vector<std::vector<double>>& nodes, int64_t node) {
    const std::vector<double>& n = nodes[size_t(node)];
    return {node, glm::vec3(float(n[0]), float(n[1]), float(n[2]))};
}

SWCManager::TracePoint PointOf(const SWCManager::HelperGraph& helper, int64_t node) {
    const double* n = helper.Node(size_t(node));
    return {node, glm::vec3(float(n[0]), float(n[1]), float(n[2]))};
}

}  // namespace

// The drawing job reads the nodes on its own thread, so even these take the lock.
void SWCManager::SetHelperNodes(const std::vector<std::vector<double>>& nodes) {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    // Replaces only the nodes. The current graph keeps its own copy of the old coordinates until
    // RecalculateHelperGraph runs.
    m_helperNodes = nodes;
}

// Converts the caller's position in place and returns the index of the first equal node. Inserting
// a copy of node 0 into a list of two makes three nodes but returns 0, the one copy that gets arcs
// in a rebuild.
int64_t SWCManager::InsertHelperNode(glm::vec3& position) {
    std::vector<double> node;
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        position = ToSkeleton(position);
        node = {double(position.x), double(position.y), double(position.z)};
        m_helperNodes.push_back(node);
    }
    return GetHelperNodeIndex(node);
}

int64_t SWCManager::GetHelperNodeCount() const { return int64_t(m_helperNodes.size()); }

// Compares all coordinates exactly, without tolerance. A node that is not found gives the node
// count, one past the last index, and not -1.
int64_t SWCManager::GetHelperNodeIndex(const std::vector<double>& node) const {
    const auto it = std::find(m_helperNodes.begin(), m_helperNodes.end(), node);
    return int64_t(it - m_helperNodes.begin());
}

void SWCManager::SetHoveredNode(bool hovering, const glm::vec3& position) {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    m_isHovering = hovering;
    m_hoveredPosition = position;
}

// Returns the number of directed arcs, two per linked pair, or 0 when the nodes are refused. The
// new graph is built aside and published by swapping the pointer at the end.
int64_t SWCManager::RecalculateHelperGraph() {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    m_nodesCalculated = 0;
    m_helperEdges.clear();
    const std::vector<std::vector<double>>& nodes = m_helperNodes;
    auto built = std::make_shared<HelperGraph>();
    // Every node needs the same three or more finite coordinates: the neighbour search, the
    // weights and the traces read them all.
    const size_t dimension = nodes.empty() ? 3 : nodes.front().size();
    for (size_t i = 0; i < nodes.size(); ++i) {
        const bool finite = std::all_of(nodes[i].begin(), nodes[i].end(), [](double d) { return std::isfinite(d); });
        // A node without coordinates counts as finite, since all_of is true for an empty range;
        // the check for a dimension below 3 is what refuses it.
        if (nodes[i].size() != dimension || dimension < 3 || !finite) {
            Print(LogWarning, "Helper node %zu has %zu coordinates (%s); the helper graph was not rebuilt.", i,
                  nodes[i].size(), finite ? "all nodes need the same three or more" : "not all finite");
            // An empty graph replaces the previous one, whose indices need not match the present
            // nodes. Searches then fall back to straight links.
            m_helperGraph = std::make_shared<HelperGraph>();
            return 0;
        }
    }
    Print(LogInfo, "Rebuilding the helper graph over %zu points.", nodes.size());
    built->dimension = dimension;
    built->coordinates.resize(nodes.size() * dimension);
    for (size_t i = 0; i < nodes.size(); ++i) std::copy(nodes[i].begin(), nodes[i].end(), &built->coordinates[i * dimension]);

    // The first node of equal coordinates stands for all its copies; each pair within the
    // radius is linked both ways.
    const RadiusPairs found =
        FindRadiusPairs(built->coordinates, nodes.size(), dimension, double(m_helperGraphRadius));
    m_helperEdges.reserve(2 * found.pairs.size());
    std::vector<double> weights;
    weights.reserve(2 * found.pairs.size());
    for (size_t k = 0; k < found.pairs.size(); ++k) {
        // A pair holds positions in found.first, which gives the node index. With first = {0, 2}
        // the pair (0, 1) becomes the arcs 2 to 0 and 0 to 2.
        const int32_t f = int32_t(found.first[found.pairs[k].first]), g = int32_t(found.first[found.pairs[k].second]);
        m_helperEdges.emplace_back(g, f);
        m_helperEdges.emplace_back(f, g);
        // Pushed twice so that weight i stays beside edge i; the graph constructor matches the two
        // lists by position.
        weights.push_back(found.distances[k]);
        weights.push_back(found.distances[k]);
    }
    // The constructor walks the edges more than once, so they must be in a stored list. Passing
    // the node count gives vertices to nodes without arcs too, which keeps indices equal.
    built->graph = WeightedGraph(boost::edges_are_unsorted_multi_pass, m_helperEdges.begin(), m_helperEdges.end(),
                                 weights.begin(), nodes.size());
    m_nodesCalculated = int64_t(nodes.size());
    m_helperGraph = std::move(built);
    return int64_t(m_helperEdges.size());
}

// Expects the path from goal to start and the graph mutex held. Nodes already in the trace are
// skipped: trace 4, 7 with path 9, 8, 7 appends 9, 8, records a segment of 2 and reverses just
// those, giving 4, 7, 8, 9.
void SWCManager::AppendPath(std::vector<TracePoint>& trace, const std::vector<int64_t>& path, bool onTheFly,
                            const HelperGraph& helper) {
    if (onTheFly) trace.clear();
    const size_t before = trace.size();
    for (int64_t v : path) {
        const bool present = std::any_of(trace.begin(), trace.end(), [v](const TracePoint& t) { return t.node == v; });
        if (!present) trace.push_back(PointOf(helper, v));
    }
    if (!onTheFly) m_tempTraceSegments.push_back(int64_t(trace.size() - before));
    std::reverse(trace.begin() + std::ptrdiff_t(before), trace.end());
}

// Uses only the last two entries of the list as start and goal. Returns true only for a searched
// path; false can also mean that a straight link was added.
bool SWCManager::ComputeShortestPath(const std::vector<int64_t>& list, bool onTheFly) {
    if (list.size() < 2) {
        Print(LogWarning, "A path search needs a start and a goal; %zu node(s) were given.", list.size());
        return false;
    }
    const int64_t s = list[list.size() - 2], g = list.back();
    std::shared_ptr<const HelperGraph> helper;
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        // The shared pointer is copied under the lock and the search runs without it, so a long
        // search does not block drawing or a rebuild.
        helper = m_helperGraph;
    }
    const int64_t searchable = helper ? int64_t(helper->NodeCount()) : 0;
    // Nodes added since the last rebuild have indices beyond the graph and take the straight link
    // below.
    if (!m_directLinking && s >= 0 && g >= 0 && s < searchable && g < searchable) {
        const size_t n = boost::num_vertices(helper->graph);
        std::vector<size_t> predecessor(n);
        std::vector<double> distance(n, std::numeric_limits<double>::max());
        std::vector<double> cost(n, std::numeric_limits<double>::max());
        // This form of the search does not initialise its maps, so it is done here. A vertex that
        // is its own predecessor marks the root, where the walk back stops.
        for (size_t i = 0; i < n; ++i) predecessor[i] = i;
        const DistanceToGoal h(*helper, size_t(g));
        distance[size_t(s)] = 0.0;
        cost[size_t(s)] = h(size_t(s));
        bool reached = false;
        try {
            boost::astar_search_no_init_tree(helper->graph, size_t(s), h, StopAtGoal(size_t(g)), predecessor.data(),
                                             cost.data(), distance.data(), boost::get(&HelperArc::weight, helper->graph),
                                             std::less<double>(), std::plus<double>(),
                                             std::numeric_limits<double>::max(), 0.0);
        } catch (const GoalReached&) {
            // If the goal cannot be reached the search ends without the exception, and the
            // straight link is used.
            reached = true;
        }
        if (reached) {
            std::vector<int64_t> path;
            // Follows the predecessors from goal to start. When both are the same node the path is
            // that one node.
            for (size_t v = size_t(g);; v = predecessor[v]) {
                path.push_back(int64_t(v));
                if (predecessor[v] == v) break;
            }
            std::lock_guard<std::mutex> lock(m_graphMutex);
            // The points come from the searched graph, as the manager's nodes may have been
            // replaced during the search.
            AppendPath(onTheFly ? m_onTheFlyTrace : m_tempTrace, path, onTheFly, *helper);
            return true;
        }
    }
    // A straight link between the two picked nodes, as they are now.
    std::lock_guard<std::mutex> lock(m_graphMutex);
    const auto valid = [&](int64_t i) { return i >= 0 && size_t(i) < m_helperNodes.size() && m_helperNodes[size_t(i)].size() >= 3; };
    if (!valid(s) || !valid(g)) {
        Print(LogWarning, "A path between helper nodes %lld and %lld was asked for, but there are %zu helper nodes.",
              (long long)s, (long long)g, m_helperNodes.size());
        return false;
    }
    std::vector<TracePoint>& trace = onTheFly ? m_onTheFlyTrace : m_tempTrace;
    if (onTheFly) trace.clear();
    // Both ends are added without looking for duplicates, so links 1 to 2 and 2 to 3 give 1, 2, 2,
    // 3 with segments 2, 2.
    trace.push_back(PointOf(m_helperNodes, s));
    trace.push_back(PointOf(m_helperNodes, g));
    if (!onTheFly) m_tempTraceSegments.push_back(2);
    return false;
}

void SWCManager::ClearOnTheFlyTrace() {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    m_onTheFlyTrace.clear();
}

void SWCManager::ClearTempTrace() {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    m_tempTrace.clear();
    // The segments count the points of the temporary trace, so both are cleared under one lock.
    m_tempTraceSegments.clear();
}

void SWCManager::ClearHelperGraph() {
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        m_helperEdges.clear();
        // Drops only the manager's share; a running search keeps the graph alive through its own
        // pointer.
        m_helperGraph.reset();
        m_helperNodes.clear();
    }
    // Called outside the lock, because it takes the same non-recursive mutex and would deadlock.
    ClearTempTrace();
    std::lock_guard<std::mutex> lock(m_graphMutex);
    m_onTheFlyTrace.clear();
}

std::vector<SWCManager::TracePoint> SWCManager::GetTempTrace() const {
    // The lock covers the making of the copy, which the caller can then read without it.
    std::lock_guard<std::mutex> lock(m_graphMutex);
    return m_tempTrace;
}

std::vector<int64_t> SWCManager::GetTempTraceSegments() const {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    return m_tempTraceSegments;
}

std::vector<SWCManager::TracePoint> SWCManager::GetOnTheFlyTrace() const {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    return m_onTheFlyTrace;
}
