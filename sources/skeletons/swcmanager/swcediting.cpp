// Skeleton editing from the tools: vertices, edges, positions and types, the commit of an
// assisted trace, and the queries the tools make near the hand.
#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include "configsettings/configmanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzconstants.h"
#include "projectfileio/annotationrecords.h"

namespace {

bool DemoMode() { return ConfigManager::GetBoolVariable("demoMode"); }

// The stored doubles are narrowed before the exact comparison. Trace points are floats, so a
// double such as 0.1 would otherwise never equal the float made from it.
bool Matches(const SWCP::Vertex& v, const glm::vec3& p) {
    return float(v.x) == p.x && float(v.y) == p.y && float(v.z) == p.z;
}

// The components must differ in size or the child's goes: the caller passes the child's first.
void MoveMembers(std::vector<int64_t>& from, std::vector<int64_t>& to) {
    to.insert(to.end(), from.begin(), from.end());
    from.clear();
}

}  // namespace

// Takes a world position into the coordinates the vertices are stored in, and ToWorld goes back.
// The transform must be invertible.
glm::vec3 SWCManager::ToSkeleton(const glm::vec3& world) const {
    return glm::vec3(glm::inverse(m_transform) * glm::vec4(world, 1.0f));
}

glm::vec3 SWCManager::ToWorld(double x, double y, double z) const {
    return glm::vec3(m_transform * glm::vec4(float(x), float(y), float(z), 1.0f));
}

// Stores the position in voxels and the radius in mean voxels: with a voxel size of (2, 2, 8) the
// mean is 4, so z = 80 is written as 10 and a radius of 8 as 2. The editing methods call it with a
// copy after releasing the graph lock, so the database write does not hold up drawing. Demo mode
// writes nothing.
void SWCManager::WriteVertexRecord(const SWCP::Vertex& v) {
    if (DemoMode()) return;
    const glm::vec3 voxel = ReadVec3FromDB(m_db, "voxelSize", glm::vec3(1.0f));
    const float mean = (voxel.x + voxel.y + voxel.z) * 0.33333334f;
    m_db.WriteExperimentValue("swcVertices::" + std::to_string(v.id),
                              ProjectIO::SwcVertexRecord{v.id, v.x / voxel.x, v.y / voxel.y, v.z / voxel.z, v.radius / mean,
                                                         uint8_t(v.visited ? 1 : 0), v.type});
}

// Takes a world position and replaces it with the skeleton position, so a caller that needs the
// world value again must keep its own copy. The new vertex has no component and no edge until
// InsertEdge joins it.
int64_t SWCManager::InsertPoint(glm::vec3& position, float radius, int32_t type) {
    SWCP::Vertex vertex;
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        position = ToSkeleton(position);
        // The map is ordered by id, so its last key is the largest: ids 0, 1 and 7 give 8. Gaps
        // are not filled.
        const int64_t id = m_indexOfId.empty() ? 0 : m_indexOfId.rbegin()->first + 1;
        vertex = SWCP::Vertex(id, type, position.x, position.y, position.z, radius);
        vertex.visited = true;
        // The index is taken before the push, when the size is still the slot the vertex will
        // occupy.
        m_indexOfId[id] = int32_t(m_graph.vertices.size());
        m_graph.vertices.push_back(vertex);
        // Must grow together with the vertex list, because both are read with the same index; 0
        // means no component.
        m_componentAt.push_back(0);
        m_tableStale = true;
    }
    WriteVertexRecord(vertex);
    return vertex.id;
}

// Joins child a to parent b and keeps the component labels and member lists in step with the
// edges. Both vertices are checked before anything changes, so a refused edge leaves the graph as
// it was. The database record is written after the lock is released.
bool SWCManager::InsertEdge(int64_t a, int64_t b) {
    // A vertex joined to itself is no branch: the exports would write it as its own parent
    // and the walks would step in place.
    if (a == b) {
        Print(LogWarning, "A skeleton edge from vertex %lld to itself was refused.", (long long)a);
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        const auto child = m_indexOfId.find(a), parent = m_indexOfId.find(b);
        if (child == m_indexOfId.end() || parent == m_indexOfId.end()) {
            Print(LogWarning, "A skeleton edge %lld-%lld names a vertex that does not exist; it was not added.",
                  (long long)b, (long long)a);
            return false;
        }
        const size_t pa = size_t(child->second), pb = size_t(parent->second);
        // These are references into m_componentAt, so assigning to A or B relabels the vertex
        // itself.
        int64_t& A = m_componentAt[pa];
        int64_t& B = m_componentAt[pb];
        if (A != 0 && B != 0 && A != B) {
            std::vector<int64_t>& membersA = m_componentMembers[A];
            std::vector<int64_t>& membersB = m_componentMembers[B];
            // The smaller component is relabelled to keep the work low, and on a tie the child's
            // goes. With 3 members on the child's side and 5 on the parent's, the three take the
            // parent's number.
            const bool childGoes = membersA.size() <= membersB.size();
            // Copied by value because the loop below overwrites the label that A or B refers to.
            const int64_t target = childGoes ? B : A;
            std::vector<int64_t>& source = childGoes ? membersA : membersB;
            for (int64_t id : source)
                if (const auto it = m_indexOfId.find(id); it != m_indexOfId.end()) m_componentAt[size_t(it->second)] = target;
            // Comes after the relabelling, which still needs the source list that this call
            // empties.
            MoveMembers(source, m_componentMembers[target]);
        } else if (A != 0 && B != 0) {
            // Both ends are already connected. With loop control on, nothing is stored or written,
            // yet the result is still true, so true does not prove that an edge was added.
            if (m_loopControl) return true;  // the edge would close a loop
        } else if (A != 0) {
            B = A;
            m_componentMembers[A].push_back(b);
        } else if (B != 0) {
            A = B;
            m_componentMembers[B].push_back(a);
        } else {
            // Incremented before use, so a new component never takes the number last given out and
            // 0 stays free to mean none.
            const int64_t component = ++m_componentCounter;
            A = B = component;
            m_componentMembers[component].push_back(b);
            m_componentMembers[component].push_back(a);
        }
        // The edge holds vertex ids while m_edgePositions holds vertex indices, which is what
        // drawing needs. Both lists have to grow together.
        m_graph.edges.emplace_back(b, a);
        m_edgePositions.emplace_back(int64_t(pa), int64_t(pb));
        m_adjacency[a].push_back(b);
        m_adjacency[b].push_back(a);
        m_tableStale = true;
    }
    if (!DemoMode())
        m_db.WriteExperimentValue("edge::" + std::to_string(b) + "-" + std::to_string(a), ProjectIO::SwcEdgeRecord{b, a});
    return true;
}

// As in InsertPoint, the caller's position is turned into skeleton coordinates, here even when the
// id is unknown. The changed vertex is copied under the lock and written to the database
// afterwards.
void SWCManager::UpdatePosition(int64_t id, glm::vec3& position) {
    SWCP::Vertex vertex;
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        position = ToSkeleton(position);
        const auto it = m_indexOfId.find(id);
        if (it == m_indexOfId.end()) return;
        SWCP::Vertex& v = m_graph.vertices[size_t(it->second)];
        v.x = position.x;
        v.y = position.y;
        v.z = position.z;
        vertex = v;
    }
    WriteVertexRecord(vertex);
}

// An unknown id is ignored without a message, and no record is written.
void SWCManager::UpdateType(int64_t id, int32_t type) {
    SWCP::Vertex vertex;
    {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        const auto it = m_indexOfId.find(id);
        if (it == m_indexOfId.end()) return;
        m_graph.vertices[size_t(it->second)].type = type;
        vertex = m_graph.vertices[size_t(it->second)];
    }
    WriteVertexRecord(vertex);
}

// Turns the trace into vertices and edges pair by pair, with c as the parent's id and b as the
// child's. Only the first two points and the last may reuse an existing vertex; those between are
// always inserted. For four points, the first pass handles points 0 and 1, the second inserts 2,
// and the third looks for 3 before inserting it.
void SWCManager::TempTracingToSWC(int32_t type) {
    int64_t b = 0, c = 0;
    auto firstMatch = [&](const glm::vec3& p, int64_t& id) {
        std::lock_guard<std::mutex> lock(m_graphMutex);
        for (const SWCP::Vertex& v : m_graph.vertices)
            if (Matches(v, p)) {
                id = v.id;
                return true;
            }
        return false;
    };
    // Trace points are in skeleton coordinates but InsertPoint expects world ones, so the point is
    // converted first. The local copy takes the overwrite that InsertPoint makes.
    auto insert = [&](const glm::vec3& p) {
        glm::vec3 world = ToWorld(p.x, p.y, p.z);
        return InsertPoint(world, 1.0f, type);
    };
    for (size_t i = 0;; ++i) {
        glm::vec3 P, Q;
        size_t n = 0;
        {
            // The lock covers only the reading of the pair. InsertPoint and InsertEdge take the
            // same non-recursive mutex, so holding it across them would deadlock.
            std::lock_guard<std::mutex> lock(m_graphMutex);
            n = m_tempTrace.size();
            if (i + 1 >= n) break;
            P = m_tempTrace[i].position;
            Q = m_tempTrace[i + 1].position;
        }
        // Tested before the last-pair case, so a trace of only two points has both its ends looked
        // up.
        if (i == 0) {
            bool haveP = firstMatch(P, c), haveQ = firstMatch(Q, b);
            if (!haveP) c = insert(P);
            if (!haveQ) b = insert(Q);
        } else if (i + 2 == n) {
            // The end of the previous pair becomes the start of this one, which keeps the chain
            // joined without searching for it again.
            c = b;
            if (!firstMatch(Q, b)) b = insert(Q);
        } else {
            c = b;
            b = insert(Q);
        }
        InsertEdge(b, c);
    }
    std::lock_guard<std::mutex> lock(m_graphMutex);
    // The points and their segment counts are cleared together; a leftover count would make a
    // later UndoTempTrace remove the wrong number of points.
    m_tempTrace.clear();
    m_tempTraceSegments.clear();
}

// Each entry of m_tempTraceSegments is the number of points one piece added. With entries 4 and 3
// over seven points, one undo removes the last three and leaves four.
void SWCManager::UndoTempTrace() {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    if (m_tempTraceSegments.empty()) return;
    int64_t k = m_tempTraceSegments.back();
    m_tempTraceSegments.pop_back();
    // A count that does not fit the trace means the bookkeeping no longer matches, so the whole
    // trace is dropped and the resize below goes to zero.
    if (k > int64_t(m_tempTrace.size()) || k < 0) {
        m_tempTraceSegments.clear();
        k = int64_t(m_tempTrace.size());
    }
    m_tempTrace.resize(m_tempTrace.size() - size_t(k));
}

bool SWCManager::IsTempTraceEmpty() const { return m_tempTrace.empty(); }

// Distances are measured in skeleton coordinates, and the caller's position is converted to them
// in place, while the result's position is in world coordinates. The returned id is a vertex id
// for the skeleton but a list index for helper nodes. On a tie the earlier entry wins, and with no
// candidates the result keeps its default id at the transformed origin.
SWCManager::NearestPoint SWCManager::GetNearestPoint(glm::vec3& position, bool skeleton) const {
    position = ToSkeleton(position);
    NearestPoint best;
    best.position = ToWorld(0.0, 0.0, 0.0);
    float bestDistance = std::numeric_limits<float>::infinity();
    if (skeleton) {
        for (const SWCP::Vertex& v : m_graph.vertices) {
            const float d = glm::distance(position, glm::vec3(float(v.x), float(v.y), float(v.z)));
            if (d < bestDistance) {
                bestDistance = d;
                best = {v.id, v.radius, ToWorld(v.x, v.y, v.z)};
            }
        }
        return best;
    }
    for (size_t i = 0; i < m_helperNodes.size(); ++i) {
        const std::vector<double>& n = m_helperNodes[i];
        if (n.size() < 3) continue;
        const float d = glm::distance(position, glm::vec3(float(n[0]), float(n[1]), float(n[2])));
        if (d < bestDistance) {
            bestDistance = d;
            best = {int64_t(i), 1.0f, ToWorld(n[0], n[1], n[2])};
        }
    }
    return best;
}

// Packs the radius into the first component and the position into the other three. An unknown id
// gives a radius of 1e-6 at zero. Skeleton vertices come back in world coordinates, helper nodes
// in their stored ones with radius 1.
glm::vec4 SWCManager::GetVertex(int64_t id, bool skeleton) const {
    if (skeleton) {
        const auto it = m_indexOfId.find(id);
        if (it == m_indexOfId.end()) return glm::vec4(1e-6f, 0.0f, 0.0f, 0.0f);
        const SWCP::Vertex& v = m_graph.vertices[size_t(it->second)];
        return glm::vec4(v.radius, ToWorld(v.x, v.y, v.z));
    }
    // An index outside the nodes reads as nothing rather than past the list.
    if (id < 0 || size_t(id) >= m_helperNodes.size() || m_helperNodes[size_t(id)].size() < 3)
        return glm::vec4(1e-6f, 0.0f, 0.0f, 0.0f);
    const std::vector<double>& n = m_helperNodes[size_t(id)];
    return glm::vec4(1.0f, float(n[0]), float(n[1]), float(n[2]));
}

// A vertex without edges is not a leaf, and in a component of just two vertices both are.
bool SWCManager::IsLeaf(int64_t id) const {
    const auto it = m_adjacency.find(id);
    return it != m_adjacency.end() && it->second.size() == 1;
}

glm::ivec3 SWCManager::GetColorByComponent(int64_t id) const {
    return GetIndexedColorInt(int(GetComponentOf(id) % 255));
}

// If the origin no longer exists, the result is a default vertex with visited set to false.
SWCP::Vertex SWCManager::GetShollOrigin() const {
    const auto it = m_indexOfId.find(m_shollOrigin);
    if (it == m_indexOfId.end()) {
        SWCP::Vertex none;
        none.visited = false;
        return none;
    }
    return m_graph.vertices[size_t(it->second)];
}

// Works out how many shells of this step reach the farthest vertex of the origin's component: a
// distance of 95 with step 10 needs 10. DrawShollShells picks up both values on its next
// successful lock.
void SWCManager::SetShollRadius(float step) {
    std::lock_guard<std::mutex> lock(m_graphMutex);
    m_shollRadius = step;
    m_shollCount = 0;
    const auto origin = m_indexOfId.find(m_shollOrigin);
    glm::vec3 O(0.0f);
    if (origin != m_indexOfId.end()) {
        const SWCP::Vertex& v = m_graph.vertices[size_t(origin->second)];
        O = glm::vec3(float(v.x), float(v.y), float(v.z));
    }
    const int64_t component = origin == m_indexOfId.end() ? 0 : m_componentAt[size_t(origin->second)];
    if (component != 0 && step > 0.0f && std::isfinite(step)) {
        float farthest = 0.0f;
        for (int64_t id : m_componentMembers[component]) {
            const auto it = m_indexOfId.find(id);
            if (it == m_indexOfId.end()) continue;
            const SWCP::Vertex& v = m_graph.vertices[size_t(it->second)];
            farthest = std::max(farthest, glm::distance(O, glm::vec3(float(v.x), float(v.y), float(v.z))));
        }
        const double count = std::ceil(double(farthest) / double(step));
        // Compared as a double first, since a tiny step can give a count too large for int32_t.
        // 126 only marks "too many" for the check below.
        m_shollCount = count > 125.0 ? 126 : int32_t(count);
    }
    // More than 125 shells, or an unusable step, switches the shells off entirely. The negated
    // comparison also catches NaN, which step <= 0 would let through.
    if (m_shollCount > 125 || !(step > 0.0f) || !std::isfinite(step)) {
        m_shollRadius = 0.0f;
        m_shollCount = 0;
    }
}

// Gives the shortest rotation from one direction to the other, and normalizes both arguments in
// place unless it returns early.
glm::quat SWCManager::RotationBetweenVectors(glm::vec3& from, glm::vec3& to) {
    const float lf = glm::length(from), lt = glm::length(to);
    // A zero (or not finite) vector names no direction: no rotation.
    if (!(lf > 0.0f) || !(lt > 0.0f) || !std::isfinite(lf) || !std::isfinite(lt)) return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    from /= lf;
    to /= lt;
    const float d = glm::dot(from, to);
    // By the half-angle identity this is twice the cosine of half the angle. At 90 degrees d is 0,
    // m is 1.414 and the quaternion's w is 0.707. The max keeps rounding from putting a negative
    // number under the root.
    const float m = std::sqrt(std::max(0.0f, 2.0f * d + 2.0f));
    // Near opposite the cross product loses its direction in rounding.
    if (d < -0.99999f) {
        // Opposite: half a turn about any axis normal to `from`.
        glm::vec3 axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), from);
        // When the vector lies along x, its cross product with x vanishes and cannot be
        // normalized, so y is used instead.
        if (glm::dot(axis, axis) < 1e-6f) axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), from);
        axis = glm::normalize(axis);
        return glm::quat(0.0f, axis.x, axis.y, axis.z);
    }
    // The cross product has the sine of the angle as its length; dividing by m leaves the sine of
    // half the angle, which is what the quaternion needs.
    const glm::vec3 v = glm::cross(from, to) / m;
    return glm::normalize(glm::quat(m * 0.5f, v.x, v.y, v.z));
}
