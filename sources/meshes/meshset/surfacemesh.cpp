/*
 * Holds a surface's CPU arrays and keeps their counts, vertex layout, box and pick structure in
 * step. Geometry comes in from a decoded record, from positions and triangles, from a
 * marching-cubes result or through the plain setters, and ends as interleaved floats plus one
 * index array of either width. The pick structure is built at once or deferred: a stored source
 * then supplies the triangles on the first query, under m_pickMutex. The plain setters leave that
 * structure alone, so replacing arrays through them does not refresh picking.
 */
#include "meshes/meshset/surfacemesh.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <glm/geometric.hpp>

#include "meshes/meshset/vertexnormals.h"
#include "meshes/marchingcubes/marchingcubes.h"
#include "kzframework/kzassert.h"
#include "rendering/kzscene/kzraypick.h"

namespace {

// The float is only a container for four bytes. Its bits may form any value, even a NaN, so it
// should be copied and never calculated with.
float PackBytes(const int8_t bytes[4]) {
    float packed;
    std::memcpy(&packed, bytes, sizeof(packed));
    return packed;
}

// 127 times the unit normal rounded down, as signed bytes, and the material byte.
float PackNormal(const glm::vec3& sum, uint8_t material) {
    // A vertex without usable triangles has a zero or non-finite sum and gets a zero normal
    // instead of a division by zero. Rounding is downwards, not towards zero: 0.5 gives 63 while
    // -0.5 gives -64.
    const float length = glm::length(sum);
    const glm::vec3 n = length > 0.0f && std::isfinite(length) ? sum / length : glm::vec3(0.0f);
    const int8_t bytes[4] = {int8_t(std::floor(n.x * 127.0f)), int8_t(std::floor(n.y * 127.0f)),
                             int8_t(std::floor(n.z * 127.0f)), int8_t(material)};
    return PackBytes(bytes);
}

}  // namespace

SurfaceMesh::SurfaceMesh(std::string name) : m_name(std::move(name)), m_identifier(m_name), m_new(true) {}

SurfaceMesh::SurfaceMesh(MeshRecords::Geometry geometry, std::string name, const std::atomic<bool>* stop)
    : m_opacity(0.0f), m_name(std::move(name)) {
    m_fromRecord = true;
    SetLayout(geometry.floatsPerVertex);
    SetBoundingBox(geometry.boxMin, geometry.boxMax);
    auto stopped = [stop] { return stop && stop->load(); };
    if (stopped()) return;
    // Asked before the next line moves the vertices out of the record.
    m_vertexCount = geometry.VertexCount();
    m_vertices = std::move(geometry.vertices);
    if (stopped()) return;
    if (!geometry.indices16.empty())
        SetIndices16(std::move(geometry.indices16));
    else
        SetIndices32(std::move(geometry.indices32));
    if (stopped()) return;
    // The arrays may be given up once uploaded: the build's input is taken now.
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    PickInput(positions, indices);
    // The source hands its copies over by swapping, so it can deliver them only once.
    // PickStructure keeps to that by dropping the source after its single call.
    DeferPickStructure([positions = std::move(positions), indices = std::move(indices)](
                           std::vector<float>& p, std::vector<uint32_t>& i) mutable {
        p.swap(positions);
        i.swap(indices);
    });
}

SurfaceMesh::SurfaceMesh(uint64_t first, std::string name, uint64_t second)
    : m_name(std::move(name)), m_firstNumber(first), m_secondNumber(second) {
    char text[48];
    // A second number of 0x2a and a first of 0xff give "000000000000002a-ff". The longest text has
    // 33 characters, so the buffer is large enough.
    std::snprintf(text, sizeof(text), "%016" PRIx64 "-%" PRIx64, second, first);
    m_identifier = text;
}

SurfaceMesh::~SurfaceMesh() = default;

void SurfaceMesh::SetLayout(int32_t floatsPerVertex) {
    m_floatsPerVertex = floatsPerVertex;
    // The width alone tells the layout: 4 is position and normal, 5 adds a colour, 6 adds u and v,
    // and 7 has both. Hence odd means colour, and more than 5 means texture coordinates.
    m_hasColors = floatsPerVertex % 2 == 1;
    m_hasTextureCoords = floatsPerVertex > 5;
}

// Centre and half extent are derived here and used by UpdateDistances, so the box must be changed
// through this method and not by its corners alone.
void SurfaceMesh::SetBoundingBox(const glm::vec3& min, const glm::vec3& max) {
    m_boxMin = min;
    m_boxMax = max;
    m_boxCenter = (min + max) * 0.5f;
    m_boxHalfExtent = (max - min) * 0.5f;
}

std::vector<float>& SurfaceMesh::AllocateVertices(int32_t count) {
    m_vertexCount = std::max(count, 0);
    m_vertices.assign(size_t(m_vertexCount) * 4, 0.0f);
    return m_vertices;
}

void SurfaceMesh::SetVertices(std::vector<float> floats, int32_t floatsPerVertex) {
    // Any other width is ignored and the mesh keeps its present vertices and layout.
    if (floatsPerVertex < 4 || floatsPerVertex > 7) return;
    SetLayout(floatsPerVertex);
    // The count follows from the array, and floats that do not fill a vertex are cut off: 10
    // floats at 4 per vertex leave 2 vertices and 8 floats.
    m_vertexCount = int32_t(floats.size() / size_t(floatsPerVertex));
    floats.resize(size_t(m_vertexCount) * size_t(floatsPerVertex));
    m_vertices = std::move(floats);
}

// Setting one width clears the other. GetIndices takes the 32-bit array whenever it is filled, so
// a leftover one would hide newer 16-bit indices.
void SurfaceMesh::SetIndices32(std::vector<uint32_t> indices) {
    m_indexCount = int32_t(indices.size());
    m_indices32 = std::move(indices);
    m_indices16.clear();
}

void SurfaceMesh::SetIndices16(std::vector<uint16_t> indices) {
    m_indexCount = int32_t(indices.size());
    m_indices16 = std::move(indices);
    m_indices32.clear();
}

std::vector<uint32_t>& SurfaceMesh::AllocateIndices32(int32_t count) {
    // Going through the setter also updates the count and clears the other width. The reference
    // returned is to the member itself, so it must not be resized without the count following.
    SetIndices32(std::vector<uint32_t>(size_t(std::max(count, 0))));
    return m_indices32;
}

std::vector<uint16_t>& SurfaceMesh::AllocateIndices16(int32_t count) {
    SetIndices16(std::vector<uint16_t>(size_t(std::max(count, 0))));
    return m_indices16;
}

std::vector<glm::vec3> SurfaceMesh::GetPositions() const {
    std::vector<glm::vec3> positions(static_cast<size_t>(m_vertexCount));
    const size_t f = size_t(m_floatsPerVertex);
    // The result has one entry per counted vertex, but the array may be shorter, as after
    // ReleaseGeometry, which keeps the count. The second condition stops the reading at the last
    // whole vertex.
    for (size_t v = 0; v < positions.size() && (v + 1) * f <= m_vertices.size(); ++v)
        positions[v] = glm::vec3(m_vertices[v * f], m_vertices[v * f + 1], m_vertices[v * f + 2]);
    return positions;
}

std::vector<uint32_t> SurfaceMesh::GetIndices() const {
    if (!m_indices32.empty()) return m_indices32;
    return std::vector<uint32_t>(m_indices16.begin(), m_indices16.end());
}

bool SurfaceMesh::SetTriangles(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices,
                               std::string& error) {
    // Both checks come before any member is changed, so refused input leaves the mesh as it was.
    uint32_t largest = 0;
    for (uint32_t index : indices) largest = std::max(largest, index);
    if (!indices.empty() && largest >= positions.size()) {
        error = "an index names vertex " + std::to_string(largest) + " of " + std::to_string(positions.size());
        return false;
    }
    if (indices.size() % 3 != 0 || positions.size() > size_t(INT32_MAX / 28) || indices.size() > size_t(INT32_MAX / 4)) {
        error = "the triangles are not whole or too many";
        return false;
    }
    // More than 65534 indices are held 32-bit; so are fewer that name vertex 65535 or beyond,
    // which 16 bits cannot.
    if (indices.size() <= MeshRecords::k_maxNarrowIndexCount && largest < MeshRecords::k_firstWideIndex)
        SetIndices16(std::vector<uint16_t>(indices.begin(), indices.end()));
    else
        SetIndices32(indices);
    m_vertexCount = int32_t(positions.size());
    // This also clears the colour and texture flags, without which BuildVertices would refuse the
    // empty lists passed to it.
    SetLayout(4);
    return BuildVertices(positions, {}, {}, {}, error);
}

bool SurfaceMesh::BuildVertices(const std::vector<glm::vec3>& positions, const std::vector<uint8_t>& colours,
                                const std::vector<glm::vec2>& texCoords, const std::vector<uint8_t>& materialIds,
                                std::string& error) {
    const size_t count = positions.size();
    // The flags decide which lists are required; lists for flags that are off are ignored. An
    // empty material list is allowed and stands for material 0 everywhere.
    if ((m_hasColors && colours.size() < count * 3) || (m_hasTextureCoords && texCoords.size() < count) ||
        (!materialIds.empty() && materialIds.size() < count)) {
        error = "the per-vertex colours, texture coordinates or materials are fewer than the vertices";
        return false;
    }
    // The triangles come from the mesh's own index array, and each index is checked here because
    // the normals are accumulated by indexing into positions.
    const std::vector<uint32_t> indices = GetIndices();
    for (uint32_t index : indices) {
        if (index >= count) {
            error = "an index names vertex " + std::to_string(index) + " of " + std::to_string(count);
            return false;
        }
    }
    const std::vector<glm::vec3> normals = AccumulateVertexNormals(positions, indices.data(), indices.size());
    // The flags can be set on their own by SetHasColors and SetHasTextureCoords, so the width is
    // worked out from them again: with both set it is 4 + 1 + 2 = 7.
    SetLayout(4 + (m_hasColors ? 1 : 0) + (m_hasTextureCoords ? 2 : 0));
    const size_t f = size_t(m_floatsPerVertex);
    m_vertexCount = int32_t(count);
    m_vertices.assign(count * f, 0.0f);
    // Starts inside out so that the first vertex sets both corners. Without vertices the box stays
    // that way, its minimum above its maximum.
    glm::vec3 boxMin(1.0e12f), boxMax(-1.0e24f);
    for (size_t v = 0; v < count; ++v) {
        const uint8_t material = materialIds.empty() ? 0 : materialIds[v];
        float* out = &m_vertices[v * f];
        out[0] = positions[v].x;
        out[1] = positions[v].y;
        out[2] = positions[v].z;
        out[3] = PackNormal(normals[v], material);
        // Texture coordinates follow whatever came before them: floats 5 and 6 with a colour, 4
        // and 5 without.
        size_t next = 4;
        if (m_hasColors) {
            const int8_t bytes[4] = {int8_t(colours[3 * v]), int8_t(colours[3 * v + 1]), int8_t(colours[3 * v + 2]),
                                     int8_t(material)};
            out[next++] = PackBytes(bytes);
        }
        if (m_hasTextureCoords) {
            out[next++] = texCoords[v].x;
            out[next++] = texCoords[v].y;
        }
        boxMin = glm::min(boxMin, positions[v]);
        boxMax = glm::max(boxMax, positions[v]);
    }
    SetBoundingBox(boxMin, boxMax);
    return true;
}

bool SurfaceMesh::SetFromMeshDataDeferringPick(std::shared_ptr<const MarchingCubes::MeshData> meshData) {
    // The arrays are filled now and picking is skipped, since the source stored below supplies the
    // same triangles later.
    if (!meshData || !SetFromMeshData(*meshData, true)) return false;
    // The result's vertices are what SetFromMeshData copied: its first three floats are the
    // positions the structure would be built from now.
    DeferPickStructure([meshData = std::move(meshData)](std::vector<float>& positions, std::vector<uint32_t>& indices) {
        // The captured pointer keeps the marching result alive until the source is dropped, so
        // this works even after the mesh's own arrays have been released.
        positions.resize(size_t(meshData->vertexCount) * 3);
        for (size_t v = 0; v < size_t(meshData->vertexCount); ++v)
            std::memcpy(&positions[3 * v], &meshData->vertices[v], 3 * sizeof(float));
        indices.assign(meshData->indices.begin(), meshData->indices.end());
    });
    return true;
}

bool SurfaceMesh::SetFromMeshData(const MarchingCubes::MeshData& meshData, bool skipPicking) {
    // Emptied before the checks, so a refused result leaves no older geometry behind.
    ReleaseGeometry();
    m_vertexCount = 0;
    m_indexCount = 0;
    const uint64_t indexCount = meshData.triangleCount * 3;
    // The limits keep the index count and the number of floats, four per vertex, within int32_t.
    if (meshData.vertexCount != meshData.vertices.size() || indexCount != meshData.indices.size() ||
        meshData.vertexCount > uint64_t(INT32_MAX / 4) || indexCount > uint64_t(INT32_MAX)) {
        Print(LogWarning, "Mesh %s: the marching result's counts do not match its arrays", m_name.c_str());
        return false;
    }
    uint32_t largest = 0;
    for (uint32_t index : meshData.indices) largest = std::max(largest, index);
    if (!meshData.indices.empty() && uint64_t(largest) >= meshData.vertexCount) {
        Print(LogWarning, "Mesh %s: an index of the marching result names no vertex", m_name.c_str());
        return false;
    }
    // Narrowed only where 16 bits hold every index.
    if (indexCount > MeshRecords::k_maxNarrowIndexCount || largest >= uint32_t(MeshRecords::k_firstWideIndex))
        SetIndices32(std::vector<uint32_t>(meshData.indices.begin(), meshData.indices.end()));
    else
        SetIndices16(std::vector<uint16_t>(meshData.indices.begin(), meshData.indices.end()));
    SetLayout(4);
    m_vertexCount = int32_t(meshData.vertexCount);
    m_vertices.resize(size_t(m_vertexCount) * 4);
    // A raw copy, which relies on a result vertex being four floats in this mesh's order.
    if (m_vertexCount > 0) std::memcpy(m_vertices.data(), meshData.vertices.data(), m_vertices.size() * sizeof(float));
    SetBoundingBox(meshData.boundsMin, meshData.boundsMax);
    if (!skipPicking) BuildPickStructure(false);
    return true;
}

void SurfaceMesh::ReleaseGeometry() {
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // The counts are left as they are, so they still describe the mesh after the arrays have gone.
    std::vector<float>().swap(m_vertices);
    std::vector<uint32_t>().swap(m_indices32);
    std::vector<uint16_t>().swap(m_indices16);
}

void SurfaceMesh::PickInput(std::vector<float>& positions, std::vector<uint32_t>& indices) const {
    positions.clear();
    positions.reserve(size_t(m_vertexCount) * 3);
    const size_t f = size_t(m_floatsPerVertex);
    // Bounded by the array and not by the count, so released vertices give no positions. At 7
    // floats per vertex, vertex 2 is read from floats 14 to 16.
    for (size_t v = 0; (v + 1) * f <= m_vertices.size(); ++v)
        positions.insert(positions.end(), m_vertices.begin() + std::ptrdiff_t(v * f), m_vertices.begin() + std::ptrdiff_t(v * f + 3));
    indices = GetIndices();
}

void SurfaceMesh::BuildPickStructure(bool stopped) {
    if (stopped) return;
    std::vector<float> positions;
    std::vector<uint32_t> indices;
    PickInput(positions, indices);
    auto pick = std::make_unique<KZ::RayPick>();
    // Built before the lock is taken, so that the mutex is not held for the length of the build.
    const bool built = pick->Build(positions, indices);
    std::lock_guard<std::mutex> lock(m_pickMutex);
    // A build still waiting would otherwise run at the next query and replace this structure with
    // one of older triangles.
    m_pickSource = nullptr;
    m_pickDeferred.store(false, std::memory_order_release);
    if (built) SetRayPick(std::move(pick));
}

void SurfaceMesh::DeferPickStructure(PickSource source) {
    std::lock_guard<std::mutex> lock(m_pickMutex);
    m_pickSource = std::move(source);
    // Raised only after the source is in place, since PickStructure calls the source as soon as it
    // sees the flag.
    m_pickDeferred.store(true, std::memory_order_release);
}

KZ::RayPick* SurfaceMesh::PickStructure() const {
    if (m_pickDeferred.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(m_pickMutex);
        // Asked again under the lock: a thread that waited here while another built finds the flag
        // down and uses that result.
        if (m_pickDeferred.load(std::memory_order_relaxed)) {
            std::vector<float> positions;
            std::vector<uint32_t> indices;
            m_pickSource(positions, indices);
            // Frees what the source captured, which may be a whole marching result.
            m_pickSource = nullptr;
            auto pick = std::make_unique<KZ::RayPick>();
            // The structure is the mesh's cache of its triangles, made on first use.
            if (pick->Build(positions, indices)) const_cast<SurfaceMesh*>(this)->SetRayPick(std::move(pick));
            // Lowered last, so that a thread which skips the lock because of it also sees the
            // finished structure. A failed build lowers it too and is not tried again.
            m_pickDeferred.store(false, std::memory_order_release);
        }
    }
    return m_rayPick.get();
}

float SurfaceMesh::IntersectRay(const glm::vec3& origin, const glm::vec3& direction) const {
    float distance = FLT_MAX;
    const KZ::RayPick* pick = PickStructure();
    if (!pick || !pick->IntersectRayDistance(origin, direction, distance)) return FLT_MAX;
    return distance;
}

bool SurfaceMesh::IsOutsideBox(const glm::vec3& a, const glm::vec3& b) const {
    // The first query on a mesh with a deferred build pays for that build here, as it does in
    // IntersectRay.
    const KZ::RayPick* pick = PickStructure();
    // The corners may come in any order. Without a structure the answer is false, so callers treat
    // the box as possibly occupied.
    return pick && pick->IsBoxEmpty(glm::min(a, b), glm::max(a, b));
}

void SurfaceMesh::UpdateDistances(const glm::vec3& p) {
    const glm::vec3 d = p - m_boxCenter;
    m_centerDistance = glm::dot(d, d);
    // Each axis counts only as far as the point lies beyond the box. For a half extent of 1 and a
    // point 3 from the centre along x, the centre distance is 9 and the box distance 2 * 2 = 4;
    // inside, every axis clamps to 0.
    const glm::vec3 outside = glm::max(glm::abs(d) - m_boxHalfExtent, glm::vec3(0.0f));
    m_boxDistance = glm::dot(outside, outside);
}

// The texture is shared, not duplicated. The colour flag stays this mesh's own, which is the
// difference from ShareMaterialFrom.
void SurfaceMesh::CopyTextureFrom(const SurfaceMesh& other) {
    m_materialCount = other.m_materialCount;
    m_materialTexture = other.m_materialTexture;
    m_hasTextureCoords = other.m_hasTextureCoords;
}

void SurfaceMesh::ShareMaterialFrom(const SurfaceMesh& other) {
    m_materialCount = other.m_materialCount;
    m_materialTexture = other.m_materialTexture;
    // Only the flags are taken, not the vertex width, so arrays already present keep their layout;
    // BuildVertices derives the width from these flags when it next runs.
    m_hasColors = other.m_hasColors;
    m_hasTextureCoords = other.m_hasTextureCoords;
}
