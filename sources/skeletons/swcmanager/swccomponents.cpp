// Connected components of the skeleton, the walks they are built on and vertex deletion.
#include <algorithm>
#include <unordered_set>

#include "configsettings/configmanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "skeletons/swcmanager/swcwalk.h"

namespace {

// Keeps the order of the rest, which decides the root that AddProofreadingRoots picks; an absent
// id changes nothing.
void RemoveFirst(std::vector<int64_t>& list, int64_t id) {
    const auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end()) list.erase(it);
}

std::string EdgeKey(int64_t parent, int64_t child) {
    return "edge::" + std::to_string(parent) + "-" + std::to_string(child);
}

}  // namespace

// 0 stands for no component, as RecomputeComponents numbers from 1. It is also the answer for an
// unknown id and for a vertex whose position has no component entry.
int64_t SWCManager::GetComponentOf(int64_t id) const {
    const auto it = m_indexOfId.find(id);
    return it == m_indexOfId.end() || size_t(it->second) >= m_componentAt.size() ? 0 : m_componentAt[size_t(it->second)];
}

void SWCManager::Dfs(SWCP::Vertex vertex, VisitedMap& visited, int64_t excluded) {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    SWCWalk::PreOrder<int64_t, int>(SWCWalk::ById(m_adjacency), vertex.id, excluded, 0,
                                    [&](int64_t n, int64_t from, int, int64_t& childFrom, int&) {
                                        // Hands `excluded` down unchanged, so it applies to the
                                        // whole walk and not just at the start.
                                        childFrom = from;
                                        return SWCWalk::Visit(visited, n);
                                    });
}

void SWCManager::DfsComponentPainter(SWCP::Vertex vertex, VisitedMap& visited, int64_t component, int64_t excluded) {
    // The host may call this at any time; the component maps are the drawing job's too.
    std::lock_guard<std::mutex> lock(m_graphMutex);
    Walk(vertex.id, visited, excluded, component);
}

void SWCManager::LeaveOldComponents(std::map<int64_t, std::vector<int64_t>>& leaving) {
    // Removing each moved vertex at once would scan a long list per vertex. The first
    // occurrence goes, so a vertex repainted into its own component ends at the back, as
    // removing it at once would do.
    for (auto& [old, ids] : leaving) {
        std::unordered_set<int64_t> pending(ids.begin(), ids.end());
        std::vector<int64_t>& list = m_componentMembers[old];
        // Erasing from `pending` succeeds once per id, so later occurrences stay: {5, 7, 9, 5}
        // with 5 and 7 leaving becomes {9, 5}. The set is captured by reference because remove_if
        // may copy the predicate.
        list.erase(std::remove_if(list.begin(), list.end(), [&](int64_t id) { return pending.erase(id) > 0; }), list.end());
    }
}

// Paints by id, for a caller that brings its own visited map and holds the lock. m_componentAt
// must cover every indexed position.
void SWCManager::Walk(int64_t start, VisitedMap& visited, int64_t excluded, int64_t component) {
    std::map<int64_t, std::vector<int64_t>> leaving;
    std::vector<int64_t>& members = m_componentMembers[component];
    SWCWalk::PreOrder<int64_t, int>(SWCWalk::ById(m_adjacency), start, excluded, 0,
                                    [&](int64_t n, int64_t from, int, int64_t& childFrom, int&) {
                                        childFrom = from;
                                        if (!SWCWalk::Visit(visited, n)) return false;
                                        const auto position = m_indexOfId.find(n);
                                        if (position == m_indexOfId.end()) return false;
                                        int64_t& own = m_componentAt[size_t(position->second)];
                                        if (own != 0) leaving[own].push_back(n);
                                        own = component;
                                        members.push_back(n);
                                        return true;
                                    });
    LeaveOldComponents(leaving);
}

// The same painting as Walk, but over positions and with marks in m_visitStamp. The caller holds
// the lock, has the table by position up to date and calls NextStamp first, since vertices
// carrying the current stamp are passed over.
void SWCManager::Paint(int32_t start, int32_t excluded, int64_t component) {
    std::map<int64_t, std::vector<int64_t>> leaving;
    std::vector<int64_t>& members = m_componentMembers[component];
    const uint32_t stamp = m_walkStamp;
    SWCWalk::PreOrder<int32_t, int>(SWCWalk::ByPosition(m_neighbourStart, m_neighbours), start, excluded, 0,
                                    [&](int32_t n, int32_t from, int, int32_t& childFrom, int&) {
                                        childFrom = from;
                                        uint32_t& mark = m_visitStamp[size_t(n)];
                                        if (mark == stamp) return false;
                                        mark = stamp;
                                        const int64_t id = m_graph.vertices[size_t(n)].id;
                                        int64_t& own = m_componentAt[size_t(n)];
                                        if (own != 0) leaving[own].push_back(id);
                                        own = component;
                                        members.push_back(id);
                                        return true;
                                    });
    LeaveOldComponents(leaving);
}

// The table by position without position `gone`, whose place the last position takes: every
// list keeps its order without `gone`.
static void RemoveFromTable(std::vector<int32_t>& start, std::vector<int32_t>& next, int32_t gone) {
    // `start` has one entry more than there are vertices, hence the 2. For the path 0-1-2-3 with 1
    // gone, start {0,1,3,5,6} and next {1,0,2,1,3,2} become {0,0,1,2} and {2,1}: the old 3 now
    // sits at 1.
    const int32_t last = int32_t(start.size()) - 2;
    std::vector<int32_t> newStart(1, 0), newNext;
    newNext.reserve(next.size());
    for (int32_t q = 0; q < last; ++q) {
        const int32_t old = q == gone ? last : q;
        for (int32_t i = start[size_t(old)]; i < start[size_t(old) + 1]; ++i) {
            const int32_t n = next[size_t(i)];
            // `gone` is tested first, so when it is itself the last position its entries are
            // dropped, not renamed.
            if (n != gone) newNext.push_back(n == last ? gone : n);
        }
        newStart.push_back(int32_t(newNext.size()));
    }
    start = std::move(newStart);
    next = std::move(newNext);
}

// A fresh set of walk marks: nothing is visited.
static uint32_t NextStamp(std::vector<uint32_t>& marks, uint32_t& stamp, size_t size) {
    // Raising the stamp voids the old marks without touching the array. A new size, or a stamp
    // wrapped round to 0 (the value of unvisited marks), refills the array and restarts at 1.
    if (marks.size() != size || ++stamp == 0) {
        marks.assign(size, 0);
        stamp = 1;
    }
    return stamp;
}

void SWCManager::RecomputeComponents() {
    // A std::mutex must not be locked twice by one thread, so nothing called below may take it;
    // Paint leaves locking to its caller.
    std::lock_guard<std::mutex> lock(m_graphMutex);
    EnsureTable();
    m_componentMembers.clear();
    m_componentCounter = 0;
    const size_t count = m_graph.vertices.size();
    m_componentAt.assign(count, 0);
    const uint32_t stamp = NextStamp(m_visitStamp, m_walkStamp, count);
    for (size_t p = 0; p < count; ++p) {
        if (m_visitStamp[p] == stamp) continue;
        // The start is marked, numbered and listed before Paint, so it comes first in its list and
        // a way back to it cannot list it again. With ids 10, 20, 30 and only 10-30 joined,
        // component 1 holds {10, 30} and component 2 holds {20}.
        m_visitStamp[p] = stamp;
        const int64_t component = ++m_componentCounter;
        m_componentAt[p] = component;
        m_componentMembers[component].push_back(m_graph.vertices[p].id);
        Paint(int32_t(p), int32_t(p), component);
    }
}

void SWCManager::CollectTreeOrder(SWCP::Vertex vertex, VisitedMap& visited, int64_t from, std::vector<SWCP::Vertex>& out,
                                  int64_t row, std::map<int64_t, int64_t>& parentRow) const {
    SWCWalk::PreOrder<int64_t, int64_t>(SWCWalk::ById(m_adjacency), vertex.id, from, row,
                               [&](int64_t n, int64_t, int64_t frameRow, int64_t& childFrom, int64_t& childRow) {
                                   if (!SWCWalk::Visit(visited, n)) return false;
                                   out.push_back(m_graph.vertices[m_indexOfId.at(n)]);
                                   parentRow[n] = frameRow;
                                   childFrom = n;
                                   // Taken after push_back, so rows count from 1. It travels as
                                   // the payload because `out` may have grown by the time a second
                                   // branch is reached.
                                   childRow = static_cast<int64_t>(out.size());
                                   return true;
                               });
}

// Reduces a tree to its root, branch points and ends. With edges 1-2, 2-3, 3-4, 3-5 and start 1,
// node 3 gets parent 1, nodes 4 and 5 get parent 3, and 2 hands node 1 on without becoming a node.
void SWCManager::BuildContractedTree(SWCP::Vertex vertex, VisitedMap& visited, int64_t from, int64_t parentNode) {
    // Stores the node of `id` (reached from `came`) if it is one, and returns the parent node
    // of the vertices below it.
    auto place = [&](int64_t id, int64_t came, int64_t node) -> int64_t {
        const auto adjacency = m_adjacency.find(id);
        const size_t degree = adjacency == m_adjacency.end() ? 0 : adjacency->second.size();
        // -1 marks the root. It is tested before the degree, so the start becomes a node however
        // many neighbours it has.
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
    SWCWalk::PreOrder<int64_t, Here>(SWCWalk::ById(m_adjacency), vertex.id, from, Here{vertex.id, below},
                            [&](int64_t n, int64_t, const Here& here, int64_t& childFrom, Here& child) {
                                if (!SWCWalk::Visit(visited, n)) return false;
                                childFrom = here.id;
                                child = {n, place(n, here.id, here.node)};
                                return true;
                            });
}

// Roots each component at its first listed member with exactly one neighbour and builds the
// contracted tree from there. The nodes directly below become ready, as the root counts as visited
// from the outset.
void SWCManager::AddProofreadingRoots() {
    for (const auto& [component, members] : m_componentMembers) {
        const auto root = std::find_if(members.begin(), members.end(), [&](int64_t id) {
            const auto it = m_adjacency.find(id);
            return it != m_adjacency.end() && it->second.size() == 1;
        });
        // A closed loop or a lone vertex has no such member and gets no root.
        if (root == members.end()) continue;
        const int64_t id = *root;
        m_graph.rootIDs.push_back(id);
        VisitedMap visited;
        BuildContractedTree(m_graph.vertices[m_indexOfId.at(id)], visited, id, -1);
        for (auto& [nodeId, node] : m_contractedNodes)
            if (node.parentNode == id) node.isReady = true;
    }
}

// Takes the vertex and its edges out, then renumbers the parts its neighbours are left in. An
// unknown id changes nothing; in demoMode memory changes but no database entry is deleted here.
void SWCManager::DeletePoint(int64_t id) {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    const auto index = m_indexOfId.find(id);
    if (index == m_indexOfId.end()) return;
    // RemoveFromTable edits this table in place, so it has to match the positions before any
    // vertex moves.
    EnsureTable();
    const bool write = !ConfigManager::GetBoolVariable("demoMode");
    const auto adjacency = m_adjacency.find(id);
    const std::vector<int64_t> neighbours = adjacency == m_adjacency.end() ? std::vector<int64_t>{} : adjacency->second;

    // The last vertex takes the gap, with its component number; the table by position loses
    // the vertex, its lists keeping their order, as the walks of the split expect.
    const size_t position = static_cast<size_t>(index->second);
    const int64_t own = m_componentAt[position];
    RemoveFromTable(m_neighbourStart, m_neighbours, int32_t(position));
    m_graph.vertices[position] = m_graph.vertices.back();
    m_graph.vertices.pop_back();
    m_componentAt[position] = m_componentAt.back();
    m_componentAt.pop_back();
    m_indexOfId.erase(index);
    // Deleting position 1 of 5 moves the vertex at 4 to 1. Deleting position 4 moves nothing, and
    // the test fails because the size is then 4.
    if (position < m_graph.vertices.size()) m_indexOfId[m_graph.vertices[position].id] = int32_t(position);
    if (write) m_db.Delete("swcVertices::" + std::to_string(id));

    // Lists change order only at the ends of the edges that go or move.
    std::unordered_set<int64_t> changed{id};
    std::vector<SWCP::Edge>& edges = m_graph.edges;
    for (size_t i = 0; i < edges.size();) {
        if (edges[i].idChild != id && edges[i].idParent != id) {
            ++i;
            continue;
        }
        if (write) m_db.Delete(EdgeKey(edges[i].idParent, edges[i].idChild));
        // The ends of the removed edge and of the last one, which takes its slot, are noted before
        // the overwrite. `i` stays put, as the moved edge is still untested.
        changed.insert({edges[i].idParent, edges[i].idChild, edges.back().idParent, edges.back().idChild});
        edges[i] = edges.back();
        edges.pop_back();
    }
    if (const auto members = m_componentMembers.find(own); members != m_componentMembers.end())
        RemoveFirst(members->second, id);

    // Every neighbour but the last starts a new component; neighbours still joined end
    // together, a later walk repainting what an earlier one reached.
    for (size_t k = 0; k + 1 < neighbours.size(); ++k) {
        const auto found = m_indexOfId.find(neighbours[k]);
        if (found == m_indexOfId.end()) continue;
        const int32_t start = found->second;
        // Each neighbour needs a fresh stamp, or its walk would stop at vertices an earlier one
        // painted.
        NextStamp(m_visitStamp, m_walkStamp, m_graph.vertices.size());
        int64_t& component = m_componentAt[size_t(start)];
        if (const auto members = m_componentMembers.find(component); members != m_componentMembers.end())
            RemoveFirst(members->second, neighbours[k]);
        component = ++m_componentCounter;
        m_componentMembers[component].push_back(neighbours[k]);
        // -1 is no position, so nothing is excluded. The start is not marked: when a neighbour
        // leads back to it, it is listed a second time and LeaveOldComponents drops the first
        // entry.
        Paint(start, -1, component);
    }
    // This method has left m_adjacency alone until now, and the roots are chosen by the neighbour
    // counts it holds, so the rebuild comes before AddProofreadingRoots.
    RebuildIndex(&changed);
    if (m_proofreading) AddProofreadingRoots();
}
