// Assisted tracing: the helper graph over the host's candidate points, the A* search on it
// and the two traces the search fills.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include <boost/graph/astar_search.hpp>

#include "skeletons/swcmanager/radiuspairs.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "kzframework/kzassert.h"

// One rebuild's graph with the nodes it was built from (flat, `dimension` values each): both
// directions of every helper edge in compressed rows, which Boost.Graph's search walks through
// the types and functions below. A search holds the graph while it runs; a rebuild builds beside
// the current graph (refilling the one before it when no search holds that) and swaps it in.
struct SWCManager::HelperGraph {
    struct Edge {
        uint32_t source;
        size_t index;  // into `target` and `weight`
    };
    class OutEdgeIterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Edge;
        using difference_type = std::ptrdiff_t;
        using pointer = const Edge*;
        using reference = Edge;
        OutEdgeIterator() = default;
        OutEdgeIterator(uint32_t source, size_t index) : m_edge{source, index} {}
        Edge operator*() const { return m_edge; }
        OutEdgeIterator& operator++() {
            ++m_edge.index;
            return *this;
        }
        bool operator==(const OutEdgeIterator& other) const { return m_edge.index == other.m_edge.index; }
        bool operator!=(const OutEdgeIterator& other) const { return m_edge.index != other.m_edge.index; }

    private:
        Edge m_edge{0, 0};
    };
    struct WeightMap {
        using key_type = Edge;
        using value_type = double;
        using reference = double;
        using category = boost::readable_property_map_tag;
        const double* weights;
    };
    using vertex_descriptor = uint32_t;
    using edge_descriptor = Edge;
    using out_edge_iterator = OutEdgeIterator;
    using directed_category = boost::directed_tag;
    using edge_parallel_category = boost::allow_parallel_edge_tag;
    using traversal_category = boost::incidence_graph_tag;
    using degree_size_type = size_t;
    using vertices_size_type = size_t;
    using edges_size_type = size_t;

    std::vector<size_t> rowStart{0};  // node i's edges are [rowStart[i], rowStart[i + 1])
    std::vector<uint32_t> target;
    std::vector<double> weight;
    std::vector<double> coordinates;
    size_t dimension = 3;
    size_t NodeCount() const { return coordinates.size() / dimension; }
    const double* Node(size_t i) const { return &coordinates[i * dimension]; }
};

// Found by argument-dependent lookup from Boost.Graph's search.
static std::pair<SWCManager::HelperGraph::OutEdgeIterator, SWCManager::HelperGraph::OutEdgeIterator> out_edges(
    uint32_t v, const SWCManager::HelperGraph& g) {
    return {{v, g.rowStart[v]}, {v, g.rowStart[v + 1]}};
}
static uint32_t source(const SWCManager::HelperGraph::Edge& e, const SWCManager::HelperGraph&) { return e.source; }
static uint32_t target(const SWCManager::HelperGraph::Edge& e, const SWCManager::HelperGraph& g) { return g.target[e.index]; }
static double get(const SWCManager::HelperGraph::WeightMap& map, const SWCManager::HelperGraph::Edge& e) {
    return map.weights[e.index];
}

struct SWCManager::HelperScratch {
    RadiusPairFinder finder;
    RadiusPairs found;
    std::vector<size_t> cursor;  // where each node's next edge goes
    std::vector<std::pair<int32_t, int32_t>> edges;  // the drawn list being built
    std::shared_ptr<HelperGraph> spare;  // the graph before the current one
};

namespace {

class DistanceToGoal : public boost::astar_heuristic<SWCManager::HelperGraph, double> {
public:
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
    void examine_vertex(size_t u, const SWCManager::HelperGraph&) const {
        if (u == m_goal) throw found_goal();
    }

private:
    size_t m_goal;
};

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
    m_helperNodes = nodes;
}

void SWCManager::SetHelperNodes(std::vector<std::vector<double>>&& nodes) {
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        m_helperNodes.swap(nodes);
    }
    // The old nodes go here, after the lock.
    nodes.clear();
}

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

int64_t SWCManager::GetHelperNodeIndex(const std::vector<double>& node) const {
    const auto it = std::find(m_helperNodes.begin(), m_helperNodes.end(), node);
    return int64_t(it - m_helperNodes.begin());
}

void SWCManager::SetHoveredNode(bool hovering, const glm::vec3& position) {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    m_isHovering = hovering;
    m_hoveredPosition = position;
}

int64_t SWCManager::RecalculateHelperGraph() {
    // One rebuild at a time (the scratch arrays are the rebuild's own). The graph lock is held
    // only to take the nodes (into the graph's flat array, without an allocation per node) and
    // to hand the result over: a long rebuild on a worker never holds up the frame thread's
    // edits, hover queries or drawing.
    std::lock_guard<std::mutex> rebuild(m_rebuildMutex);
    if (!m_helperScratch) m_helperScratch = std::make_shared<HelperScratch>();
    HelperScratch& scratch = *m_helperScratch;
    std::shared_ptr<HelperGraph> built;
    float radius = 0.0f;
    size_t count = 0, dimension = 3;
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        m_nodesCalculated = 0;
        radius = m_helperGraphRadius;
        const std::vector<std::vector<double>>& nodes = m_helperNodes;
        // Every node needs the same three or more finite coordinates: the neighbour search,
        // the weights and the traces read them all.
        dimension = nodes.empty() ? 3 : nodes.front().size();
        const char* refused = nullptr;
        for (size_t i = 0; i < nodes.size() && !refused; ++i) {
            const bool finite = std::all_of(nodes[i].begin(), nodes[i].end(), [](double d) { return std::isfinite(d); });
            if (nodes[i].size() != dimension || dimension < 3 || !finite) {
                Print(LogWarning, "Helper node %zu has %zu coordinates (%s); the helper graph was not rebuilt.", i,
                      nodes[i].size(), finite ? "all nodes need the same three or more" : "not all finite");
                refused = "coordinates";
            }
        }
        if (!refused && nodes.size() > size_t(INT32_MAX)) {
            Print(LogWarning, "%zu helper nodes are more than the helper graph can index; it was not rebuilt.", nodes.size());
            refused = "count";
        }
        if (refused) {
            m_helperEdges.clear();
            m_helperGraph = std::make_shared<HelperGraph>();
            return 0;
        }
        // The current graph stays for the searches meanwhile; the one before it is refilled
        // (its memory is already mapped) when no search holds it any more. Searches let go of
        // their graph under the lock, so one that none holds now stays unheld.
        if (scratch.spare && scratch.spare.use_count() == 1)
            built = std::move(scratch.spare);
        else
            built = std::make_shared<HelperGraph>();
        count = nodes.size();
        built->dimension = dimension;
        built->coordinates.resize(count * dimension);
        for (size_t i = 0; i < count; ++i) std::copy(nodes[i].begin(), nodes[i].end(), &built->coordinates[i * dimension]);
    }
    Print(LogInfo, "Rebuilding the helper graph over %zu points.", count);
    HelperGraph& graph = *built;
    scratch.finder.Find(graph.coordinates.data(), count, dimension, double(radius), scratch.found, &m_nodesCalculated);

    // The first node of equal coordinates stands for all its copies; each pair within the
    // radius is linked both ways. Edges go straight into their node's row (counts, running
    // sums, then each edge at its row's next place); the drawn list follows the same order.
    const std::vector<uint32_t>& first = scratch.found.first;
    const auto& pairs = scratch.found.pairs;
    graph.rowStart.assign(count + 1, 0);
    for (const RadiusPairs::Pair& p : pairs) {
        ++graph.rowStart[first[p.a] + 1];
        ++graph.rowStart[first[p.b] + 1];
    }
    for (size_t i = 1; i <= count; ++i) graph.rowStart[i] += graph.rowStart[i - 1];
    std::vector<size_t>& cursor = scratch.cursor;
    cursor.assign(graph.rowStart.begin(), graph.rowStart.end() - 1);
    graph.target.resize(2 * pairs.size());
    graph.weight.resize(2 * pairs.size());
    std::vector<std::pair<int32_t, int32_t>>& edges = scratch.edges;
    edges.resize(2 * pairs.size());
    for (const RadiusPairs::Pair& p : pairs) {
        const uint32_t f = first[p.a], g = first[p.b];
        size_t at = cursor[g]++;
        graph.target[at] = f;
        graph.weight[at] = p.distance;
        edges[at] = {int32_t(g), int32_t(f)};
        at = cursor[f]++;
        graph.target[at] = g;
        graph.weight[at] = p.distance;
        edges[at] = {int32_t(f), int32_t(g)};
    }
    std::lock_guard<std::mutex> lock(m_graphMutex);
    m_helperEdges.swap(edges);
    m_nodesCalculated = int64_t(count);
    scratch.spare = std::move(m_helperGraph);
    m_helperGraph = std::move(built);
    return int64_t(m_helperEdges.size());
}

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

bool SWCManager::ComputeShortestPath(const std::vector<int64_t>& list, bool onTheFly) {
    if (list.size() < 2) {
        Print(LogWarning, "A path search needs a start and a goal; %zu node(s) were given.", list.size());
        return false;
    }
    const int64_t s = list[list.size() - 2], g = list.back();
    // The search holds the graph it starts on, whatever rebuilds happen meanwhile, and lets
    // go of it under the lock on every way out (declared first, so released last).
    struct Hold {
        std::mutex& mutex;
        std::shared_ptr<const HelperGraph> graph;
        ~Hold() {
            std::lock_guard<std::mutex> lock(mutex);
            graph.reset();
        }
    } hold{m_graphMutex, nullptr};
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        hold.graph = m_helperGraph;
    }
    const HelperGraph* helper = hold.graph.get();
    const int64_t searchable = helper ? int64_t(helper->NodeCount()) : 0;
    if (!m_directLinking && s >= 0 && g >= 0 && s < searchable && g < searchable) {
        const size_t n = helper->NodeCount();
        std::vector<uint32_t> predecessor(n);
        std::vector<double> distance(n, std::numeric_limits<double>::max());
        std::vector<double> cost(n, std::numeric_limits<double>::max());
        for (size_t i = 0; i < n; ++i) predecessor[i] = uint32_t(i);
        const DistanceToGoal h(*helper, size_t(g));
        distance[size_t(s)] = 0.0;
        cost[size_t(s)] = h(size_t(s));
        bool reached = false;
        try {
            boost::astar_search_no_init_tree(*helper, uint32_t(s), h, StopAtGoal(size_t(g)), predecessor.data(), cost.data(),
                                             distance.data(), HelperGraph::WeightMap{helper->weight.data()},
                                             std::less<double>(), std::plus<double>(),
                                             std::numeric_limits<double>::max(), 0.0);
        } catch (const found_goal&) {
            reached = true;
        }
        if (reached) {
            std::vector<int64_t> path;
            for (size_t v = size_t(g);; v = predecessor[v]) {
                path.push_back(int64_t(v));
                if (predecessor[v] == v) break;
            }
            std::lock_guard<std::mutex> lock(m_graphMutex);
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
    m_tempTraceSegments.clear();
}

void SWCManager::ClearHelperGraph() {
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        m_helperEdges.clear();
        m_helperGraph.reset();
        m_helperNodes.clear();
    }
    ClearTempTrace();
    std::lock_guard<std::mutex> lock(m_graphMutex);
    m_onTheFlyTrace.clear();
}

std::vector<SWCManager::TracePoint> SWCManager::GetTempTrace() const {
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
