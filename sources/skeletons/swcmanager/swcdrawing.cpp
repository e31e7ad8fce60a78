// The skeleton as primitives of the project's geometry renderer: edges as cylinders,
// vertices and helper nodes as spheres, traces as chains (in the project's drawing job, never
// waiting for an edit); the Sholl shells as glow points, on the frame thread.
#include <algorithm>
#include <cmath>

#include "configsettings/configmanager.h"
#include "skeletons/swcmanager/swcmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "kzframework/kzconstants.h"

namespace {

const glm::ivec3 k_proofVisited(90, 90, 90);
const glm::ivec3 k_proofUnvisited(160, 93, 27);
const glm::ivec4 k_proofNodeVisited(90, 90, 90, 255);
const glm::ivec4 k_proofNodeReady(90, 20, 255, 255);
const glm::ivec3 k_helperEdge(250, 50, 50);
const glm::ivec3 k_previewSegment(219, 181, 86);
const glm::ivec4 k_previewPoint(9, 200, 0, 200);
const glm::ivec3 k_tempSegment(86, 181, 219);
const glm::ivec3 k_helperNode(200, 200, 200);

// A row with fewer than three values gives the origin, so a short helper node is still drawn, at
// zero, instead of being read past its end.
glm::vec3 First3(const std::vector<double>& n) {
    return n.size() >= 3 ? glm::vec3(float(n[0]), float(n[1]), float(n[2])) : glm::vec3(0.0f);
}

}  // namespace

// Proofreading colours win over component colours, which win over the type colour. The position
// must be the vertex's index in the graph, because m_componentAt runs parallel to the vertices; an
// index past its end counts as component 0.
glm::ivec3 SWCManager::VertexColour(const SWCP::Vertex& v, size_t position) const {
    if (m_proofreading) return v.visited ? k_proofVisited : k_proofUnvisited;
    if (m_componentColoring) {
        const int64_t component = position < m_componentAt.size() ? m_componentAt[position] : 0;
        // The remainder keeps the number within 0 to 254 before it is narrowed to int, so colours
        // repeat: component 256 looks like component 1.
        return GetIndexedColorInt(int(component % 255));
    }
    return GetIndexedColorInt(v.type);
}

// Draws one frame's worth of skeleton. If an edit holds the mutex, it returns at once and submits
// nothing, so drawing never stalls behind an edit. The lock stays held while vertices, edges and
// traces are read, because the vertex indices in m_edgePositions must match the vertex list they
// are drawn with.
void SWCManager::Update(GeometryRenderer& renderer, const DrawScene& scene) {
    if (!m_showSWC) return;
    std::unique_lock<std::mutex> lock(m_graphMutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    // The settings are copied under the graph lock because InsertEdge reads m_loopControl under
    // the same lock. VertexColour uses the other copy, so it has to be refreshed before the first
    // colour is computed below.
    m_loopControl = ConfigManager::GetBoolVariable("loopControl");
    m_componentColoring = ConfigManager::GetBoolVariable("componentColoring");
    if (ConfigManager::GetBoolVariable("cutSWC"))
        renderer.SetClipPlanes(scene.clipPlanes, scene.clipPlaneCount);
    else
        renderer.ClearClipPlanes();

    // Sums each row of the transform's upper 3x3 part, which is the image of (1, 1, 1). For a
    // rotation with uniform scale s its squared length is 3s², so a third of it under the root
    // gives s back: scale 2 gives 12, then 4, then 2.
    float rows = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float r = m_transform[0][i] + m_transform[1][i] + m_transform[2][i];
        rows += r * r;
    }
    // C is the size unit in room units; R turns room units into the renderer's model units.
    const float R = scene.roomToProject;
    const float C = scene.projectScale * std::sqrt(rows * 0.33333334f) * R;
    if (m_graph.vertices.empty() && m_helperNodes.empty()) return;
    // Most skeletons are drawn untransformed: their vertices skip the matrix product.
    const bool untransformed = m_transform == glm::mat4(1.0f);
    auto world = [&](const glm::vec3& p) { return untransformed ? p : glm::vec3(m_transform * glm::vec4(p, 1.0f)); };
    auto at = [&](const SWCP::Vertex& v) { return world(glm::vec3(float(v.x), float(v.y), float(v.z))); };

    // Each vertex as the renderer takes it, worked out once: the edges copy their two ends
    // from these and, outside proofreading, they are the vertex spheres.
    std::vector<GeometryVertex>& drawn = m_drawnVertices;
    // Clearing keeps the capacity, so a steady skeleton needs no new allocation each frame. Entry
    // i must stay vertex i, since the edges refer to these entries by index.
    drawn.clear();
    drawn.reserve(m_graph.vertices.size());
    for (size_t i = 0; i < m_graph.vertices.size(); ++i) {
        const SWCP::Vertex& v = m_graph.vertices[i];
        const glm::ivec3 colour = VertexColour(v, i);
        GeometryVertex& out = drawn.emplace_back();
        out.position = at(v);
        out.size = v.radius * C;
        out.color[0] = uint8_t(colour.r & 0xFF);
        out.color[1] = uint8_t(colour.g & 0xFF);
        out.color[2] = uint8_t(colour.b & 0xFF);
        out.color[3] = 255;
    }
    // Edges: parent end, then child end.
    renderer.AddSkeletonEdges(drawn.data(), drawn.size(), m_edgePositions);

    if (m_visualizeHelperGraph) {
        const float room = C / R;
        // Thickness is chosen in room units and then scaled by R. With all edges shown it is held
        // between 0.0002 and 0.00026: a room size of 0.01 would give 0.0015 and is cut to 0.00026.
        // Otherwise it is a quarter of the vertex unit.
        const float t = R * (m_visualizeAllHelperGraphEdges ? std::max(std::min(room * 0.15f, 0.00026f), 0.0002f) : room * 0.25f);
        // The comparison is exact, so a node counts as part of the preview only when its three
        // floats equal a trace point's; a point merely close by does not.
        auto inPreview = [&](const glm::vec3& p) {
            return std::any_of(m_onTheFlyTrace.begin(), m_onTheFlyTrace.end(), [&](const TracePoint& q) { return q.position == p; });
        };
        for (const auto& [a, b] : m_helperEdges) {
            // The cast turns a negative index into a huge one, so a single comparison rejects both
            // ends of the range.
            if (size_t(a) >= m_helperNodes.size() || size_t(b) >= m_helperNodes.size()) continue;
            const glm::vec3 A = First3(m_helperNodes[size_t(a)]), B = First3(m_helperNodes[size_t(b)]);
            const bool show = m_visualizeAllHelperGraphEdges ||
                              (m_isHovering && (A == m_hoveredPosition || B == m_hoveredPosition)) || inPreview(A) ||
                              inPreview(B);
            if (!show) continue;
            renderer.AddVertexRGB(world(A), t, k_helperEdge);
            renderer.AddVertexRGB(world(B), t, k_helperEdge);
            renderer.EndSkeletonCylinders();
        }
        auto chain = [&](const std::vector<TracePoint>& trace, const glm::ivec3& colour) {
            // Written as i + 1 < size because size - 1 would wrap around on an empty trace. A
            // trace of four points gives three cylinders, with the inner points submitted twice.
            for (size_t i = 0; i + 1 < trace.size(); ++i) {
                renderer.AddVertexRGB(world(trace[i].position), C * 1.1f, colour);
                renderer.AddVertexRGB(world(trace[i + 1].position), C * 1.1f, colour);
                renderer.EndSkeletonCylinders();
            }
        };
        if (m_onTheFlyTrace.size() > 1) {
            chain(m_onTheFlyTrace, k_previewSegment);
            // Preview points get a floor of 0.002 room units, so they remain visible when the
            // skeleton is scaled very small.
            for (const TracePoint& p : m_onTheFlyTrace)
                renderer.AddVertex(world(p.position), R * std::max(C / R * 1.1f, 0.002f), k_previewPoint);
            renderer.EndSpheres();
        }
        if (m_tempTrace.size() > 1) chain(m_tempTrace, k_tempSegment);
    }

    if (!m_proofreading) renderer.AddVertices(drawn.data(), drawn.size());
    for (size_t i = 0; m_proofreading && i < m_graph.vertices.size(); ++i) {
        const SWCP::Vertex& v = m_graph.vertices[i];
        // Contracted nodes are drawn at twice their radius. Visited is tested before ready, and a
        // node that is neither gets no sphere at all, because the loop moves on without the
        // ordinary one.
        if (const auto node = m_contractedNodes.find(v.id); node != m_contractedNodes.end()) {
            if (node->second.isVisited)
                renderer.AddVertex(at(v), v.radius * 2.0f * C, k_proofNodeVisited);
            else if (node->second.isReady)
                renderer.AddVertex(at(v), v.radius * 2.0f * C, k_proofNodeReady);
            continue;
        }
        renderer.AddVertex(drawn[i].position, drawn[i].size, glm::ivec4(VertexColour(v, i), 255));
    }
    // Helper nodes are drawn even when the helper graph's edges are switched off; they share the
    // sphere batch closed on the next line.
    for (const std::vector<double>& n : m_helperNodes) renderer.AddVertexRGB(world(First3(n)), C, k_helperNode);
    renderer.EndSpheres();

    // Nothing below reads the graph, so a waiting edit can go ahead while the counts are saved.
    lock.unlock();
    renderer.SavePersistentCounts();
}

// Draws from the m_shown copies, which are refreshed only when the lock is free. During an edit
// the previous shells are drawn again instead of vanishing for a frame.
void SWCManager::DrawShollShells(GeometryRenderer& renderer, const DrawScene& scene) {
    if (!m_showSWC) return;
    if (std::unique_lock<std::mutex> lock(m_graphMutex, std::try_to_lock); lock.owns_lock()) {
        m_shownShollOrigin = glm::vec3(0.0f);
        if (const auto it = m_indexOfId.find(m_shollOrigin); it != m_indexOfId.end()) {
            const SWCP::Vertex& v = m_graph.vertices[size_t(it->second)];
            m_shownShollOrigin = glm::vec3(float(v.x), float(v.y), float(v.z));
        }
        m_shownShollRadius = m_shollRadius;
        m_shownShollCount = m_shollCount;
    }
    // About the origin's stored position, the largest first.
    const float R = scene.roomToProject;
    // Shell n has n times the step as its radius: a step of 10 and a count of 3 draw 30, 20 and
    // 10. A count of zero draws nothing.
    for (int32_t n = m_shownShollCount; n >= 1; --n) {
        renderer.AddVertex(m_shownShollOrigin, R * scene.projectScale * m_shownShollRadius * float(n),
                           glm::ivec4(glm::ivec3(GetIndexedColor(n)), 25));
        renderer.EndPoints();
    }
}
