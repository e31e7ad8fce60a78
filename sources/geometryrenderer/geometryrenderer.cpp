/*
 * Collects geometry in one shared vertex array and sorts it into lists by primitive. Added
 * vertices stay pending until an End call appends indices or records for all of them to its list
 * and moves the pending start to the end of the array. The largest index of each index list is
 * tracked alongside. A leading part of the spheres and skeleton cylinders can be kept across
 * clears, while everything else is rebuilt.
 */
#include "geometryrenderer/geometryrenderer.h"

#include <algorithm>

#include "kzframework/kzassert.h"

namespace {
// Wraps instead of clamping: 256 becomes 0 and -1 becomes 255.
uint8_t LowByte(int value) { return static_cast<uint8_t>(static_cast<unsigned>(value) & 0xFFu); }
}  // namespace

// Beyond k_maxVertices the vertex is dropped, with one warning until the next Clear.
void GeometryRenderer::AddVertex(const glm::vec3& position, float size, const glm::ivec4& colour) {
    if (static_cast<int>(m_vertices.size()) >= k_maxVertices) {
        if (!m_warnedFull) QVWARN("Geometry renderer is full (%d vertices): further vertices are dropped", k_maxVertices);
        m_warnedFull = true;
        return;
    }
    GeometryVertex& v = m_vertices.emplace_back();
    v.position = position;
    v.size = size;
    v.color[0] = LowByte(colour.r);
    v.color[1] = LowByte(colour.g);
    v.color[2] = LowByte(colour.b);
    v.color[3] = LowByte(colour.a);
    m_dirty = true;
}

void GeometryRenderer::AddVertexRGB(const glm::vec3& position, float size, const glm::ivec3& colour) {
    AddVertex(position, size, glm::ivec4(colour, 255));
}

// Keeps as many leading vertices as fit. The source must not lie inside m_vertices, since the
// insertion may move that storage.
void GeometryRenderer::AddVertices(const GeometryVertex* vertices, size_t count) {
    const size_t room = size_t(k_maxVertices) - std::min(m_vertices.size(), size_t(k_maxVertices));
    if (count > room) {
        if (!m_warnedFull) QVWARN("Geometry renderer is full (%d vertices): further vertices are dropped", k_maxVertices);
        m_warnedFull = true;
        count = room;
    }
    m_vertices.insert(m_vertices.end(), vertices, vertices + count);
    m_dirty = true;
}

// Adds a cylinder per edge from its own two vertices, parent first, so shared joints are stored
// once for each edge. Nothing is left pending afterwards.
void GeometryRenderer::AddSkeletonEdges(const GeometryVertex* vertices, size_t count,
                                        const std::vector<std::pair<int64_t, int64_t>>& childParent) {
    // Closes what the caller left open, so that the pending range below holds these edges alone.
    if (HasPending()) EndSkeletonCylinders();
    const size_t wanted = std::min(m_vertices.size() + 2 * childParent.size(), size_t(k_maxVertices));
    m_vertices.reserve(wanted);
    m_skeletonCylinders.reserve(m_skeletonCylinders.size() + (wanted - m_vertices.size()));
    for (const auto& [child, parent] : childParent) {
        // The unsigned cast turns negative ids into huge ones, so a single comparison rejects both
        // kinds of bad id.
        if (uint64_t(child) >= count || uint64_t(parent) >= count) continue;
        // Tests for room for both ends, so no edge is stored by half.
        if (m_vertices.size() + 2 > size_t(k_maxVertices)) {
            if (!m_warnedFull) QVWARN("Geometry renderer is full (%d vertices): further vertices are dropped", k_maxVertices);
            m_warnedFull = true;
            break;
        }
        const auto at = static_cast<uint32_t>(m_vertices.size());
        m_vertices.push_back(vertices[parent]);
        m_vertices.push_back(vertices[child]);
        m_skeletonCylinders.push_back(at);
        m_skeletonCylinders.push_back(at + 1);
    }
    // When every edge was skipped nothing is pending, and no index may be noted that the list does
    // not contain.
    if (HasPending()) NoteIndex(k_skeletonCylinderList, int64_t(m_vertices.size()) - 1);
    Consume();
}

void GeometryRenderer::NoteIndex(IndexList which, int64_t index) {
    m_maxIndex[which] = std::max(m_maxIndex[which], index);
}

// Must follow the appending and NoteIndex, because it empties the pending range they work from.
void GeometryRenderer::Consume() {
    m_pendingStart = static_cast<int>(m_vertices.size());
    m_dirty = true;
}

void GeometryRenderer::AppendRun(std::vector<uint32_t>& list, IndexList which) {
    const int count = static_cast<int>(m_vertices.size());
    if (!HasPending()) return;
    for (int i = m_pendingStart; i < count; ++i) list.push_back(static_cast<uint32_t>(i));
    NoteIndex(which, count - 1);
    Consume();
}

// Joins neighbours into segments: pending vertices 10 to 13 give 10, 11, 11, 12, 12, 13. A lone
// vertex gives no segment but is still consumed, so it cannot join the next strip.
void GeometryRenderer::AppendPairs(std::vector<uint32_t>& list, IndexList which) {
    const int count = static_cast<int>(m_vertices.size());
    if (!HasPending()) return;
    for (int i = m_pendingStart; i + 1 < count; ++i) {
        list.push_back(static_cast<uint32_t>(i));
        list.push_back(static_cast<uint32_t>(i + 1));
    }
    if (count - m_pendingStart >= 2) NoteIndex(which, count - 1);
    Consume();
}

// Fills two lists from one run: vertices 5 to 7 give the singles 5, 6, 7 and the pairs 5, 6, 6, 7,
// so a strip has both joints and segments.
void GeometryRenderer::AppendInterleaved(std::vector<uint32_t>& single, IndexList singleWhich,
                                         std::vector<uint32_t>& pairs, IndexList pairWhich) {
    // With nothing pending there is no first vertex to stand for; nothing is appended.
    const int count = static_cast<int>(m_vertices.size());
    if (!HasPending()) return;
    single.push_back(static_cast<uint32_t>(m_pendingStart));
    for (int i = m_pendingStart + 1; i < count; ++i) {
        pairs.push_back(static_cast<uint32_t>(i - 1));
        pairs.push_back(static_cast<uint32_t>(i));
        single.push_back(static_cast<uint32_t>(i));
    }
    NoteIndex(singleWhich, count - 1);
    if (count - m_pendingStart >= 2) NoteIndex(pairWhich, count - 1);
    Consume();
}

// Each record takes the texture, image size and anchor in force at the End call; setting them
// later affects only later batches. What the flag means depends on the list: lit for planes,
// ignoring depth for overlay planes.
void GeometryRenderer::AppendRecords(std::vector<BillboardRecord>& list, uint32_t flag) {
    const int count = static_cast<int>(m_vertices.size());
    if (!HasPending()) return;
    for (int i = m_pendingStart; i < count; ++i) {
        BillboardRecord& record = list.emplace_back();
        record.flag = flag;
        record.imageSize = m_imageSize;
        record.anchor = m_anchor;
        record.texture = m_texture;
        record.vertexIndex = i;
    }
    Consume();
}

void GeometryRenderer::EndPoints() { AppendRun(m_points, k_pointList); }
void GeometryRenderer::EndSpheres() { AppendRun(m_spheres, k_sphereList); }
void GeometryRenderer::EndLineStrip() { AppendPairs(m_lines, k_lineList); }
void GeometryRenderer::EndCylinderStrip() { AppendPairs(m_cylinders, k_cylinderList); }
void GeometryRenderer::EndSkeletonCylinders() { AppendPairs(m_skeletonCylinders, k_skeletonCylinderList); }
void GeometryRenderer::EndPointLineStrip() { AppendInterleaved(m_points, k_pointList, m_lines, k_lineList); }
void GeometryRenderer::EndSkeletonStrip() {
    AppendInterleaved(m_spheres, k_sphereList, m_skeletonCylinders, k_skeletonCylinderList);
}
void GeometryRenderer::EndBillboards() { AppendRecords(m_billboards, 0); }
void GeometryRenderer::EndTexturedPlanes() { AppendRecords(m_planes, 0); }
void GeometryRenderer::EndLitPlanes() { AppendRecords(m_planes, 1); }
void GeometryRenderer::EndOverlayPlanes(bool ignoreDepth) { AppendRecords(m_overlayPlanes, ignoreDepth ? 1u : 0u); }

void GeometryRenderer::EndCubes() {
    const int count = static_cast<int>(m_vertices.size());
    if (!HasPending()) return;
    // The orientation is stored per cube, so one set before EndCubes applies to the whole batch.
    for (int i = m_pendingStart; i < count; ++i) m_cubes.push_back(CubeRecord{m_cubeOrientation, i});
    Consume();
}

void GeometryRenderer::SetBillboardTexture(const std::shared_ptr<KZ::Texture>& texture, glm::ivec2 imageSize,
                                           glm::ivec2 anchor) {
    m_texture = texture;
    m_imageSize = imageSize;
    m_anchor = anchor;
}

void GeometryRenderer::SetCubeOrientation(const glm::mat4& orientation) { m_cubeOrientation = orientation; }

// An empty vector changes only the number of active planes and leaves the stored ones. With count
// 3 and two planes passed, the third slot keeps its earlier value.
void GeometryRenderer::SetClipPlanes(const std::vector<glm::vec4>& planes, int count) {
    const int capacity = static_cast<int>(m_clipPlanes.size());
    if (count < 0 || count > capacity) {
        QVWARN("Geometry renderer: %d clip planes requested, it holds %d", count, capacity);
        count = std::clamp(count, 0, capacity);
    }
    m_activeClipPlanes = count;
    if (!planes.empty()) {
        // Only planes the caller really passed are copied.
        const size_t copied = std::min(static_cast<size_t>(count), planes.size());
        std::copy_n(planes.begin(), copied, m_clipPlanes.begin());
    }
}

// The stored planes remain, so a later SetClipPlanes with an empty vector can activate them again.
void GeometryRenderer::ClearClipPlanes() { m_activeClipPlanes = 0; }

void GeometryRenderer::SetSWCAlpha(float alpha) { m_swcAlpha = alpha; }

// Marks the present spheres and skeleton cylinders as the part that Clear(true) keeps. These are
// index counts: 10 spheres and 5 edges from AddSkeletonEdges give 10 + 10, which is also their
// number of vertices.
void GeometryRenderer::SavePersistentCounts() {
    m_persistentSpheres = static_cast<int>(m_spheres.size());
    m_persistentCylinders = static_cast<int>(m_skeletonCylinders.size());
    m_keptSkeletonChanged = true;
}

// Finds the largest index of each kept list, or -1 when it is empty. It reads the whole lists, so
// Clear calls it only after cutting them to the kept part, and only when that part may have
// changed.
void GeometryRenderer::ScanKeptSkeleton() {
    m_keptSphereMax = -1;
    for (const uint32_t index : m_spheres) m_keptSphereMax = std::max<int64_t>(m_keptSphereMax, index);
    m_keptCylinderMax = -1;
    for (const uint32_t index : m_skeletonCylinders) m_keptCylinderMax = std::max<int64_t>(m_keptCylinderMax, index);
    m_keptSkeletonChanged = false;
}

// Lists grow only at their ends, so the kept geometry is a prefix and cutting the lists back is
// enough to restore it.
void GeometryRenderer::Clear(bool keepPersistent) {
    m_points.clear();
    m_lines.clear();
    m_cylinders.clear();
    m_billboards.clear();
    m_planes.clear();
    m_overlayPlanes.clear();
    m_cubes.clear();
    m_maxIndex[k_pointList] = m_maxIndex[k_lineList] = m_maxIndex[k_cylinderList] = -1;
    m_warnedFull = false;
    m_dirty = true;
    if (!keepPersistent) {
        m_vertices.clear();
        m_spheres.clear();
        m_skeletonCylinders.clear();
        m_maxIndex[k_sphereList] = m_maxIndex[k_skeletonCylinderList] = -1;
        m_pendingStart = 0;
        // What is added from here on may become the kept part.
        m_keptSkeletonChanged = true;
        return;
    }
    // The persistent counts are index counts; their sum is the number of vertices kept,
    // which holds when the kept skeleton was the first geometry after a full clear.
    const int64_t kept = std::min<int64_t>(int64_t{m_persistentSpheres} + m_persistentCylinders, k_maxVertices);
    m_vertices.resize(static_cast<size_t>(kept));
    m_spheres.resize(static_cast<size_t>(m_persistentSpheres), 0u);
    m_skeletonCylinders.resize(static_cast<size_t>(m_persistentCylinders), 0u);
    // Vertices added but not yet closed by an End call are dropped along with the rest.
    m_pendingStart = static_cast<int>(kept);
    if (m_keptSkeletonChanged) ScanKeptSkeleton();
    // The maxima fall back to those of the kept part, since indices of the discarded geometry may
    // have raised them.
    m_maxIndex[k_sphereList] = m_keptSphereMax;
    m_maxIndex[k_skeletonCylinderList] = m_keptCylinderMax;
}

void GeometryRenderer::NonGUIDraw(const KZ::Camera& camera) { Draw(camera, glm::mat4(1.0f)); }
