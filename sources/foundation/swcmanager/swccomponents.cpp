// Connected components of the skeleton, the walks they are built on and vertex deletion.
#include <algorithm>
#include <unordered_set>

#include "configsettings/configmanager.h"
#include "foundation/swcmanager/swcmanager.h"
#include "foundation/swcmanager/swcwalk.h"

namespace {

// Keeps the order of the remaining ids, which matters because AddProofreadingRoots takes the first
// matching member as root. An id that is absent changes nothing.
void RemoveFirst(std::vector<int64_t>& list, int64_t id) {
    const auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end()) list.erase(it);
}

// The direction counts: parent 3 and child 7 give "edge::3-7", not "edge::7-3".
std::string EdgeKey(int64_t parent, int64_t child) {
    return "edge::" + std::to_string(parent) + "-" + std::to_string(child);
}

}  // namespace

// Marks in `visited` what the walk reaches and leaves the component maps alone. `excluded` is
// handed on unchanged to the deeper levels of the walk. The lock is a plain std::mutex, so code
// that already holds m_graphMutex must not call this; DeletePoint uses Walk directly for that
// reason.
void SWCManager::Dfs(SWCP::Vertex vertex, VisitedMap& visited, int64_t excluded) {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    SWCWalk::PreOrder<int>(m_adjacency, vertex.id, excluded, 0, [&](int64_t n, int64_t from, int, int64_t& childFrom, int&) {
        childFrom = from;
        return SWCWalk::Visit(visited, n);
    });
}

void SWCManager::DfsComponentPainter(SWCP::Vertex vertex, VisitedMap& visited, int64_t component, int64_t excluded) {
    // The host may call this at any time; the component maps are the drawing job's too.
    std::lock_guard<std::mutex> lock(m_graphMutex);
    Walk(vertex.id, visited, excluded, component);
}

// Paints what it reaches from `start` into `component`. It takes no lock itself, so callers hold
// m_graphMutex. RecomputeComponents and DeletePoint enter `start` in both component maps before
// they call.
void SWCManager::Walk(int64_t start, VisitedMap& visited, int64_t excluded, int64_t component) {
    // Each moved vertex leaves its old member list once the walk is done: removing it at
    // once would scan a long list per vertex. The first occurrence goes, so a vertex
    // repainted into its own component ends at the back, as removing it at once would do.
    std::map<int64_t, std::unordered_set<int64_t>> leaving;
    std::vector<int64_t>& members = m_componentMembers[component];
    SWCWalk::PreOrder<int>(m_adjacency, start, excluded, 0, [&](int64_t n, int64_t from, int, int64_t& childFrom, int&) {
        childFrom = from;
        if (!SWCWalk::Visit(visited, n)) return false;
        auto [it, inserted] = m_componentOf.try_emplace(n, component);
        if (!inserted) {
            // 0 stands for no component, so there is no member list to leave.
            if (it->second != 0) leaving[it->second].insert(n);
            it->second = component;
        }
        members.push_back(n);
        return true;
    });
    for (auto& [old, ids] : leaving) {
        // With members 5, 7 and only 5 repainted into the same component, the list reads 5, 7, 5
        // here and 7, 5 afterwards.
        std::vector<int64_t>& list = m_componentMembers[old];
        list.erase(std::remove_if(list.begin(), list.end(), [&](int64_t id) { return ids.erase(id) > 0; }), list.end());
    }
}

// Numbers components from 1 in vertex order: a vertex that no earlier walk reached opens the next
// one. One `visited` map serves all the walks, so a vertex is painted once.
void SWCManager::RecomputeComponents() {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    m_componentOf.clear();
    m_componentMembers.clear();
    m_componentCounter = 0;
    VisitedMap visited;
    for (const SWCP::Vertex& v : m_graph.vertices) {
        if (!SWCWalk::Visit(visited, v.id)) continue;
        const int64_t component = ++m_componentCounter;
        m_componentOf[v.id] = component;
        m_componentMembers[component].push_back(v.id);
        Walk(v.id, visited, v.id, component);
    }
}

// Takes no lock and reads positions from m_indexOfId, so that map must be current; at() throws for
// an id it lacks.
void SWCManager::CollectTreeOrder(SWCP::Vertex vertex, VisitedMap& visited, int64_t from, std::vector<SWCP::Vertex>& out,
                                  int64_t row, std::map<int64_t, int64_t>& parentRow) const {
    SWCWalk::PreOrder<int64_t>(m_adjacency, vertex.id, from, row,
                               [&](int64_t n, int64_t, int64_t frameRow, int64_t& childFrom, int64_t& childRow) {
                                   if (!SWCWalk::Visit(visited, n)) return false;
                                   out.push_back(m_graph.vertices[m_indexOfId.at(n)]);
                                   parentRow[n] = frameRow;
                                   childFrom = n;
                                   // Taken after the push, so rows count from 1: with `out` empty
                                   // at the start, the first vertex reached is row 1 and its
                                   // children record 1 as their parent row.
                                   childRow = static_cast<int64_t>(out.size());
                                   return true;
                               });
}

// Reduces the tree to its root and the vertices whose degree is not 2. On a chain 1-2-3-4 started
// at 1 with parent node -1, where 4 branches, 2 and 3 are passed over and 4 is stored with parent
// node 1 and with 3 as the vertex it was reached from.
void SWCManager::BuildContractedTree(SWCP::Vertex vertex, VisitedMap& visited, int64_t from, int64_t parentNode) {
    // Stores the node of `id` (reached from `came`) if it is one, and returns the parent node
    // of the vertices below it.
    auto place = [&](int64_t id, int64_t came, int64_t node) -> int64_t {
        const auto adjacency = m_adjacency.find(id);
        const size_t degree = adjacency == m_adjacency.end() ? 0 : adjacency->second.size();
        if (node == -1) {
            m_contractedNodes[id] = {came, -1, true, false};
            m_branchStack.push_back(id);
            ++m_visitedCount;
            return id;
        }
        if (degree == 2) return node;  // inside an unbranched stretch
        const auto parent = m_contractedNodes.find(node);
        const bool parentVisited = parent != m_contractedNodes.end() && parent->second.isVisited;
        m_contractedNodes[id] = {came, node, false, parentVisited};
        return id;
    };
    const int64_t below = place(vertex.id, from, parentNode);
    // The payload is the frame's own id and the parent node of the vertices below it.
    struct Here {
        int64_t id;
        int64_t node;
    };
    SWCWalk::PreOrder<Here>(m_adjacency, vertex.id, from, Here{vertex.id, below},
                            [&](int64_t n, int64_t, const Here& here, int64_t& childFrom, Here& child) {
                                if (!SWCWalk::Visit(visited, n)) return false;
                                childFrom = here.id;
                                child = {n, place(n, here.id, here.node)};
                                return true;
                            });
}

// Roots each component at its first member with exactly one neighbour. A lone vertex or a closed
// loop has none and is left out. The nodes directly below the root are then marked ready.
void SWCManager::AddProofreadingRoots() {
    for (const auto& [component, members] : m_componentMembers) {
        const auto root = std::find_if(members.begin(), members.end(), [&](int64_t id) {
            const auto it = m_adjacency.find(id);
            return it != m_adjacency.end() && it->second.size() == 1;
        });
        if (root == members.end()) continue;
        const int64_t id = *root;
        m_graph.rootIDs.push_back(id);
        VisitedMap visited;
        BuildContractedTree(m_graph.vertices[m_indexOfId.at(id)], visited, id, -1);
        for (auto& [nodeId, node] : m_contractedNodes)
            if (node.parentNode == id) node.isReady = true;
    }
}

void SWCManager::DeletePoint(int64_t id) {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    const auto index = m_indexOfId.find(id);
    if (index == m_indexOfId.end()) return;
    const bool write = !ConfigManager::GetBoolVariable("demoMode");
    const auto adjacency = m_adjacency.find(id);
    // A copy, because the adjacency list itself is cleared below while the neighbours are still
    // needed.
    const std::vector<int64_t> neighbours = adjacency == m_adjacency.end() ? std::vector<int64_t>{} : adjacency->second;

    const size_t position = static_cast<size_t>(index->second);
    // The last vertex fills the gap, which avoids shifting the rest but changes its position; its
    // entry in m_indexOfId is stale until RebuildIndex.
    m_graph.vertices[position] = m_graph.vertices.back();
    m_graph.vertices.pop_back();
    if (write) m_db.Delete("swcVertices::" + std::to_string(id));

    std::vector<SWCP::Edge>& edges = m_graph.edges;
    for (size_t i = 0; i < edges.size();) {
        if (edges[i].idChild != id && edges[i].idParent != id) {
            ++i;
            continue;
        }
        if (write) m_db.Delete(EdgeKey(edges[i].idParent, edges[i].idChild));
        // `i` stays put, since the edge moved here has not been looked at yet.
        edges[i] = edges.back();
        edges.pop_back();
    }

    if (adjacency != m_adjacency.end()) adjacency->second.clear();
    for (int64_t n : neighbours) {
        const auto it = m_adjacency.find(n);
        if (it != m_adjacency.end()) RemoveFirst(it->second, id);
    }
    m_indexOfId.erase(id);

    int64_t& own = m_componentOf[id];
    if (const auto members = m_componentMembers.find(own); members != m_componentMembers.end())
        RemoveFirst(members->second, id);
    own = 0;

    // Every neighbour but the last starts a new component; neighbours still joined end
    // together, a later walk repainting what an earlier one reached.
    for (size_t k = 0; k + 1 < neighbours.size(); ++k) {
        // With neighbours A, B and C, A and B get new numbers and C keeps the old one unless a
        // walk reaches it; a single neighbour needs no walk. If A and B are still joined, the walk
        // from B repaints A as well.
        const int64_t n = neighbours[k];
        VisitedMap visited{{id, true}};
        int64_t& component = m_componentOf[n];
        if (const auto members = m_componentMembers.find(component); members != m_componentMembers.end())
            RemoveFirst(members->second, n);
        component = ++m_componentCounter;
        m_componentMembers[component].push_back(n);
        Walk(n, visited, id, component);
    }
    // Comes before AddProofreadingRoots, which finds its root vertices through m_indexOfId.
    RebuildIndex();
    if (m_proofreading) AddProofreadingRoots();
}
