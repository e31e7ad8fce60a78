#pragma once
// One triangle surface of a project: interleaved vertices (x, y, z, a packed normal, then
// optionally a packed colour and u, v) with a 16- or 32-bit index array, the same data in a
// GPU buffer pair once uploaded, a colour, an opacity, tags, a transform, a bounding box and
// a ray-pick structure. Built from a decoded record (on a worker), by name (creation) or as
// an import object. Everything that touches GL (Render, Upload, the material texture and
// the last release) belongs to the frame thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/meshtag.h"
#include "rendering/kzscene/kzmesh.h"

class Raster;
namespace KZ {
class Shader;
class Texture3D;
}
namespace MarchingCubes {
struct MeshData;
}
namespace ProjectIO {
class DBAccessor;
}

class SurfaceMesh : public KZ::Mesh {
public:
    // The grade the mesh-review tool gives a mesh.
    enum Grade { Unreviewed = 0, Good = 1, Bad = 2 };

    // An empty mesh of a name; it counts as new until kept or discarded.
    explicit SurfaceMesh(std::string name);
    // A mesh of decoded geometry; `stop` (may be null) is read between steps, and a stop
    // leaves the mesh without pick structure.
    SurfaceMesh(MeshRecords::Geometry geometry, std::string name, const std::atomic<bool>* stop);
    // An import object of the file loaders: four floats per vertex, no geometry. The
    // identifier is `second` as 16 hex digits, '-', and `first` in hex.
    SurfaceMesh(uint64_t first, std::string name, uint64_t second);
    ~SurfaceMesh() override;

    // ---- drawing (frame thread) ----------------------------------------------------------
    void Draw(KZ::Shader& shader) override { Render(shader); }
    // Binds the buffers and the attributes the shader has and draws; the caller has set the
    // program and every uniform but "u_mtlCount".
    void Render(KZ::Shader& shader);
    // Sends the arrays to the GPU when both exist; `release` frees the CPU copy afterwards.
    bool Upload(bool release, bool instancing = false) override;
    bool IsUploaded() const { return m_uploaded; }
    // Meshes read from records may give up their arrays once uploaded; the others keep
    // them, since a save task may read them on a worker.
    bool IsFromRecord() const { return m_fromRecord; }
    KZ::RayPick* GetRayPick() override { return PickStructure(); }
    int IsMesh() const override { return 1; }
    int GetKind() const { return 1; }
    void ReleaseGeometry();
    // Makes the 3-D material texture of a checked material image (frame thread).
    void CreateMaterialTexture(const MeshRecords::MaterialImage& image);
    // A checked material image to make the texture of at upload (an empty one: no texture).
    void SetPendingMaterial(MeshRecords::MaterialImage image);
    void ShareMaterialFrom(const SurfaceMesh& other);
    // Textured: the vertices carry texture coordinates; 3-D: the material texture exists.
    bool HasTexture() const { return m_hasTextureCoords; }
    bool HasTexture3D() const { return m_materialTexture != nullptr; }
    // Takes over the other mesh's material texture, its material count and texture flag (the
    // parts of a cut mesh show the source's material).
    void CopyTextureFrom(const SurfaceMesh& other);
    float GetMaterialCount() const { return m_materialCount; }

    // ---- geometry ---------------------------------------------------------------------
    // Fills the vertex array from per-vertex data: normals are accumulated over the
    // triangles and packed with the material byte; colours (3 bytes per vertex) and texture
    // coordinates are used when their flags are set. Sets the box. Indices must be set first.
    bool BuildVertices(const std::vector<glm::vec3>& positions, const std::vector<uint8_t>& colours,
                       const std::vector<glm::vec2>& texCoords, const std::vector<uint8_t>& materialIds,
                       std::string& error);
    // Positions and triangles (creation, simple imports): the index width follows the
    // largest index. False (with the reason) when an index is past the positions.
    bool SetTriangles(const std::vector<glm::vec3>& positions, const std::vector<uint32_t>& indices, std::string& error);
    // Builds the vertices as BuildVertices does and writes the geometry, box and meta
    // records; false (logged) for a name the keys cannot hold or a failed write.
    bool BuildAndSave(ProjectIO::DBAccessor& db, const std::vector<glm::vec3>& positions,
                      const std::vector<uint8_t>& colours, const std::vector<glm::vec2>& texCoords,
                      const std::vector<uint8_t>& materialIds);
    // The one writer of the geometry, box, meta and colour records. Under a transform other
    // than the identity the stored positions and normals are transformed and the box is that
    // of the moved positions; the mesh's own arrays keep their coordinates, so saving again
    // transforms once. Under the identity `boxMin` and `boxMax` are stored as given.
    bool SaveToDatabase(ProjectIO::DBAccessor& db, const glm::vec3& boxMin, const glm::vec3& boxMax,
                        const glm::vec3& colour, const glm::mat4& transform);
    // SaveToDatabase with the mesh's own box; under the identity the CPU arrays are freed
    // afterwards (upload first).
    bool Save(ProjectIO::DBAccessor& db, const glm::vec3& colour, const glm::mat4& transform);
    // Moves the CPU arrays' positions (and turns their normals) by the transform, as a save
    // under it stores them, and takes the moved box: the memory copy then matches the record.
    void TransformGeometryInPlace(const glm::mat4& transform);
    // The material record of a texture raster: LZ4 when that is smaller, else the raw bytes.
    bool SaveMaterialTexture(const Raster& texture, ProjectIO::DBAccessor& db);
    // Fills the arrays (four floats per vertex; 32-bit indices above 65534 indices) and the
    // box from a marching-cubes result, then the pick structure unless skipped. False (the
    // mesh left empty) for a result whose counts or indices do not hold together.
    bool SetFromMeshData(const MarchingCubes::MeshData& meshData, bool skipPicking);
    // The same, with the pick structure built from the shared result when it is first asked
    // for (the result is kept until then): a new mesh is ready to draw and save without
    // waiting for a structure that only picking needs.
    bool SetFromMeshDataDeferringPick(std::shared_ptr<const MarchingCubes::MeshData> meshData);
    // Reads the arrays back from the GPU buffers (frame thread, after Upload): all F floats of
    // each vertex, or the first four. False when nothing is uploaded.
    bool DownloadGeometry(bool fourFloatsOnly);

    std::vector<float>& AllocateVertices(int32_t count);
    void SetVertices(std::vector<float> floats, int32_t floatsPerVertex);
    void SetIndices32(std::vector<uint32_t> indices);
    void SetIndices16(std::vector<uint16_t> indices);
    // An index array of that width and count (zeros), which the caller fills.
    std::vector<uint32_t>& AllocateIndices32(int32_t count);
    std::vector<uint16_t>& AllocateIndices16(int32_t count);
    const std::vector<float>& GetVertices() const { return m_vertices; }
    const std::vector<uint16_t>& GetIndices16() const { return m_indices16; }
    const std::vector<uint32_t>& GetIndices32() const { return m_indices32; }
    // The positions and indices (widened) of the CPU arrays.
    std::vector<glm::vec3> GetPositions() const;
    std::vector<uint32_t> GetIndices() const;
    int32_t GetFloatsPerVertex() const { return m_floatsPerVertex; }
    int32_t GetVertexCount() const { return m_vertexCount; }
    int32_t GetIndexCount() const { return m_indexCount; }
    bool HasVertexData() const { return !m_vertices.empty(); }
    // The CPU arrays and box as a record's geometry.
    MeshRecords::Geometry CopyGeometry() const;
    // The same without a copy: valid while the arrays are not changed.
    MeshRecords::GeometryView OwnGeometry() const;

    // ---- picking ------------------------------------------------------------------------
    // Builds the structure now from the CPU arrays, replacing any (and any deferred build).
    void BuildPickStructure(bool stopped);
    // The structure, built on this call when its build was deferred: the triangles it is
    // built from are those the mesh held when the build was deferred. Any thread; a caller
    // that comes while another builds waits for that build. Null when there is none.
    KZ::RayPick* GetPickStructure() { return PickStructure(); }
    bool IsPickStructureDeferred() const { return m_pickDeferred.load(std::memory_order_acquire); }
    // The ray parameter of the nearest hit in vertex coordinates; FLT_MAX without one.
    float IntersectRay(const glm::vec3& origin, const glm::vec3& direction) const;
    // True when no triangle overlaps the box of the two corners; false without a structure.
    bool IsOutsideBox(const glm::vec3& a, const glm::vec3& b) const;
    // Squared distances from the point to the box centre and to the box (0 inside it).
    void UpdateDistances(const glm::vec3& point);
    float GetCenterDistance() const { return m_centerDistance; }
    float GetBoxDistance() const { return m_boxDistance; }

    // ---- properties --------------------------------------------------------------------
    const std::string& GetName() const { return m_name; }
    const std::string& GetIdentifier() const { return m_identifier; }
    const glm::mat4& GetTransform() const { return m_transform; }
    void SetTransform(const glm::mat4& transform) { m_transform = transform; }
    void SetBoundingBox(const glm::vec3& min, const glm::vec3& max);
    glm::vec3 GetBoxMin() const { return m_boxMin; }
    glm::vec3 GetBoxMax() const { return m_boxMax; }
    glm::vec3 GetBoxCenter() const { return m_boxCenter; }
    glm::vec3 GetBoxHalfExtent() const { return m_boxHalfExtent; }
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool IsHighlighted() const { return m_highlighted; }
    void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
    // Read by save tasks while the frame thread draws.
    bool IsNew() const { return m_new.load(); }
    void SetNew(bool isNew) { m_new = isNew; }
    bool HasColors() const { return m_hasColors; }
    bool HasTextureCoords() const { return m_hasTextureCoords; }
    void SetHasColors(bool has) { m_hasColors = has; }
    void SetHasTextureCoords(bool has) { m_hasTextureCoords = has; }
    // Colour 0 to 1 and opacity, as the mesh set gives them.
    glm::vec3 GetColor() const { return m_color; }
    void SetColor(const glm::vec3& colour) { m_color = colour; }
    float GetOpacity() const { return m_opacity; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    const std::vector<std::string>& GetTagNames() const { return m_tagNames; }
    void SetTagNames(std::vector<std::string> names) { m_tagNames = std::move(names); }
    std::vector<std::shared_ptr<MeshTag>> GetTags() const { return m_tags; }
    void SetTags(std::vector<std::shared_ptr<MeshTag>> tags) { m_tags = std::move(tags); }

    // ---- review (frame thread) -----------------------------------------------------------
    int GetReviewGrade() const { return m_reviewGrade; }
    void SetReviewGrade(int grade) { m_reviewGrade = grade; }
    float GetReviewTime() const { return m_reviewTime; }
    void SetReviewTime(float seconds) { m_reviewTime = seconds; }

private:
    void SetLayout(int32_t floatsPerVertex);
    // Fills the positions (three floats per vertex) and indices a pick structure is built from.
    using PickSource = std::function<void(std::vector<float>& positions, std::vector<uint32_t>& indices)>;
    void DeferPickStructure(PickSource source);
    KZ::RayPick* PickStructure() const;
    // The CPU arrays as a pick structure's input.
    void PickInput(std::vector<float>& positions, std::vector<uint32_t>& indices) const;

    glm::vec3 m_color{0.0f};
    std::vector<std::string> m_tagNames;
    float m_opacity = 1.0f;
    std::string m_name;
    std::string m_identifier;
    uint64_t m_firstNumber = 0, m_secondNumber = 0;
    std::shared_ptr<KZ::Texture3D> m_materialTexture;
    std::vector<float> m_vertices;
    std::vector<uint32_t> m_indices32;
    std::vector<uint16_t> m_indices16;
    int32_t m_vertexCount = 0;
    int32_t m_indexCount = 0;
    int32_t m_floatsPerVertex = 4;
    glm::vec3 m_boxMin{0.0f}, m_boxMax{0.0f}, m_boxCenter{0.0f}, m_boxHalfExtent{0.0f};
    glm::mat4 m_transform{1.0f};
    bool m_visible = true;
    std::atomic<bool> m_new{false};
    bool m_hasPendingMaterial = false;
    MeshRecords::MaterialImage m_pendingMaterial;
    bool m_highlighted = false;
    bool m_hasColors = false;
    bool m_hasTextureCoords = false;
    bool m_uploaded = false;
    // The width the GPU copy's indices were sent in: a few indices may be 32-bit when they
    // name vertices past 16 bits, so the count alone does not tell.
    bool m_uploadedWide = false;
    bool m_fromRecord = false;
    float m_centerDistance = 0.0f;
    float m_boxDistance = 0.0f;
    float m_materialCount = 0.0f;
    std::vector<std::shared_ptr<MeshTag>> m_tags;
    int m_reviewGrade = Unreviewed;
    float m_reviewTime = 0.0f;
    // A build put off until the structure is first asked for; the structure itself is a cache
    // of the triangles, so const queries may build it.
    mutable std::mutex m_pickMutex;
    mutable PickSource m_pickSource;
    mutable std::atomic<bool> m_pickDeferred{false};
};
