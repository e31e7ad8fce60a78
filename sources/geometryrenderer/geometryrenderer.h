#pragma once
// The immediate-mode renderer of annotation, tool and guide geometry: coloured, sized
// vertices are appended one by one and each run is closed by an End operation that decides
// what the run becomes (points, lines, cylinders, skeleton spheres and cylinders, billboards,
// planes, cubes). Every list is drawn at once by Draw with a fixed order and fixed states.
// Nothing is retained between frames unless the owner keeps it (Clear(true)).
// No lock: one thread at a time, and only the context's thread draws.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "geometryrenderer/linerunsync.h"

namespace KZ {
class Camera;
class DepthKey;
class Shader;
class Texture;
}  // namespace KZ

// The layout of the vertex buffer of the draw: 20 bytes, tightly packed.
struct GeometryVertex {
    glm::vec3 position{0.0f};
    // Thickness of lines and cylinders, radius of skeleton spheres and cylinders, size of
    // points, billboards and cubes.
    float size = 0.0f;
    uint8_t color[4] = {0, 0, 0, 0};
};
static_assert(sizeof(GeometryVertex) == 20, "the vertex layout is uploaded as it stands");

// One billboard or plane corner. The flag means lit for planes and ignore-depth for
// overlay planes; billboards carry 0.
struct BillboardRecord {
    uint32_t flag = 0;
    glm::ivec2 imageSize{0};
    glm::ivec2 anchor{0};
    std::shared_ptr<KZ::Texture> texture;
    int32_t vertexIndex = 0;
};

struct CubeRecord {
    glm::mat4 orientation{0.0f};
    int32_t vertexIndex = 0;
};

class GeometryRenderer {
public:
    // Vertices beyond this are refused: indices are 32-bit and the draw uploads every
    // vertex each time the lists change.
    static constexpr int k_maxVertices = 1 << 24;
    // Clip planes the skeleton programs read.
    static constexpr int k_maxClipPlanes = 16;

    // Core passes 0, each project 10. A negative count is taken as 0, more than
    // k_maxClipPlanes as k_maxClipPlanes.
    explicit GeometryRenderer(int maxClipPlanes);
    ~GeometryRenderer();
    GeometryRenderer(const GeometryRenderer&) = delete;
    GeometryRenderer& operator=(const GeometryRenderer&) = delete;

    // Fetches the nine programs from the shader manager; on the context's thread, right
    // after construction.
    void InitShaders();

    // Each colour component is reduced to its low 8 bits.
    void AddVertex(const glm::vec3& position, float size, const glm::ivec4& colour);
    // Alpha 255.
    void AddVertexRGB(const glm::vec3& position, float size, const glm::ivec3& colour);

    // Each consumes the pending vertices (from GetPendingStart to the end), appends them to
    // its list and leaves nothing pending. Strip kinds join consecutive pairs; a run of one
    // vertex joins nothing.
    void EndPoints();
    void EndSpheres();
    void EndLineStrip();
    void EndCylinderStrip();
    void EndSkeletonCylinders();
    void EndPointLineStrip();
    void EndSkeletonStrip();
    void EndBillboards();
    // Planes go in groups of three vertices: a corner, then its two neighbouring corners.
    void EndTexturedPlanes();
    void EndLitPlanes();
    void EndOverlayPlanes(bool ignoreDepth);
    void EndCubes();
    // Bulk forms for fills of millions of vertices. AddVertices appends copies, pending as
    // AddVertex's are. AddSkeletonEdges stands for, per (child, parent) pair naming two of the
    // `count` vertices, adding vertices[parent] and vertices[child] and EndSkeletonCylinders;
    // pairs naming others are skipped, and anything pending is ended first.
    void AddVertices(const GeometryVertex* vertices, size_t count);
    void AddSkeletonEdges(const GeometryVertex* vertices, size_t count,
                          const std::vector<std::pair<int64_t, int64_t>>& childParent);

    // Texture, image size in pixels and anchor (usually the image centre) of the records of
    // the following billboard and plane End calls.
    void SetBillboardTexture(const std::shared_ptr<KZ::Texture>& texture, glm::ivec2 imageSize, glm::ivec2 anchor);
    void SetCubeOrientation(const glm::mat4& orientation);
    // The active count becomes count, kept within 0 and the capacity given at construction;
    // when planes is not empty its first planes (as many as it holds) are stored.
    void SetClipPlanes(const std::vector<glm::vec4>& planes, int count);
    // Active count 0; the stored planes stay.
    void ClearClipPlanes();
    void SetSWCAlpha(float alpha);
    // The current skeleton lists become the part that Clear(true) keeps.
    void SavePersistentCounts();
    // Empties the point, line, glow-cylinder and record lists. Without keepPersistent also the
    // vertices and both skeleton lists; with it the vertex list is cut (or extended with
    // zero vertices) to the persistent sphere count plus the persistent cylinder count and
    // the skeleton lists to their persistent counts.
    void Clear(bool keepPersistent);

    // Draws every list with the camera's view and projection and the given model matrix.
    void Draw(const KZ::Camera& camera, const glm::mat4& model);
    void NonGUIDraw(const KZ::Camera& camera);
    // What Draw with `model` leaves in the depth, added to `key`: the lists and vertices
    // themselves (they are rebuilt every frame, so a change flag would always be set);
    // textured planes mark it unknown, their textures being redrawn in place.
    void AddToDepthKey(KZ::DepthKey& key, const glm::mat4& model) const;
    // Whether Draw draws anything at all.
    bool DrawsAnything() const;

    // The twelve edges of the axis-aligned box between the corners, moved by transform;
    // dashed when dashLength > 0, else solid. sync hears of every run before it is ended.
    void DrawBox(LineRunSync& sync, const glm::vec3& cornerA, const glm::vec3& cornerB, const glm::mat4& transform,
                 float dashLength, float width, const glm::ivec4& colour);
    // Dashes and gaps of dashLength, the last dash ending at `to`. Refused (false, with a
    // warning, nothing added) when dashLength is not above 0 or a value is not finite;
    // a zero-length segment draws nothing and returns true.
    bool DrawDashedLine(LineRunSync& sync, const glm::vec3& from, const glm::vec3& to, float dashLength, float width,
                        const glm::ivec4& colour);

    // The screen-head of a user without an avatar model, in the frame of `head` (its fourth
    // column the position): a wire frame, the face panel (showFace), and eyes, brows and
    // mouth for the emotion, the mouth opening with the speaking level (clamped to 0..1).
    // Colours are half the given ones. A head matrix that is not finite draws nothing.
    void DrawAvatarFace(const glm::ivec3& colour, const glm::mat4& head, float speakingLevel, bool showFace,
                        int emotion);
    // The upright party hat alone (shown with the celebrating emotion).
    void DrawPartyHat(const glm::ivec3& colour, const glm::mat4& head);

    // Readers: the user-geometry synchronisation copies the pending run from these.
    const std::vector<GeometryVertex>& GetVertices() const { return m_vertices; }
    int GetVertexCount() const { return static_cast<int>(m_vertices.size()); }
    int GetPendingStart() const { return m_pendingStart; }

    const std::vector<uint32_t>& GetPointIndices() const { return m_points; }
    const std::vector<uint32_t>& GetLineIndices() const { return m_lines; }
    const std::vector<uint32_t>& GetCylinderIndices() const { return m_cylinders; }
    const std::vector<uint32_t>& GetSphereIndices() const { return m_spheres; }
    const std::vector<uint32_t>& GetSkeletonCylinderIndices() const { return m_skeletonCylinders; }
    const std::vector<BillboardRecord>& GetBillboards() const { return m_billboards; }
    const std::vector<BillboardRecord>& GetPlanes() const { return m_planes; }
    const std::vector<BillboardRecord>& GetOverlayPlanes() const { return m_overlayPlanes; }
    const std::vector<CubeRecord>& GetCubes() const { return m_cubes; }
    const std::vector<glm::vec4>& GetClipPlanes() const { return m_clipPlanes; }
    int GetActiveClipPlaneCount() const { return m_activeClipPlanes; }
    float GetSWCAlpha() const { return m_swcAlpha; }
    int GetPersistentSphereCount() const { return m_persistentSpheres; }
    int GetPersistentCylinderCount() const { return m_persistentCylinders; }
    // Bytes reserved on the GPU for vertices and indices (grows, never shrinks).
    size_t GetGpuCapacity() const;

private:
    struct Gpu;
    struct ProgramSlots;
    enum IndexList { k_pointList, k_lineList, k_cylinderList, k_sphereList, k_skeletonCylinderList, k_indexListCount };

    bool HasPending() const { return m_pendingStart < static_cast<int>(m_vertices.size()); }
    void AppendRun(std::vector<uint32_t>& list, IndexList which);
    void AppendPairs(std::vector<uint32_t>& list, IndexList which);
    void AppendInterleaved(std::vector<uint32_t>& single, IndexList singleWhich, std::vector<uint32_t>& pairs,
                           IndexList pairWhich);
    void AppendRecords(std::vector<BillboardRecord>& list, uint32_t flag);
    void Consume();
    void NoteIndex(IndexList which, int64_t index);
    void ScanKeptSkeleton();
    void Upload();
    void DrawLists(const glm::mat4& view, const glm::mat4& projection, const glm::mat4& model);
    void DrawHat(const glm::ivec3& halfColour, const glm::mat4& head, float tilt);

    std::vector<GeometryVertex> m_vertices;
    int m_pendingStart = 0;
    std::vector<uint32_t> m_points;
    std::vector<uint32_t> m_lines;
    std::vector<uint32_t> m_cylinders;
    std::vector<uint32_t> m_spheres;
    std::vector<uint32_t> m_skeletonCylinders;
    std::vector<BillboardRecord> m_billboards;
    std::vector<BillboardRecord> m_planes;
    std::vector<BillboardRecord> m_overlayPlanes;
    std::vector<CubeRecord> m_cubes;
    std::vector<glm::vec4> m_clipPlanes;
    int m_activeClipPlanes = 0;
    std::shared_ptr<KZ::Texture> m_texture;
    glm::ivec2 m_imageSize{0};
    glm::ivec2 m_anchor{0};
    glm::mat4 m_cubeOrientation{0.0f};
    int m_persistentSpheres = 0;
    int m_persistentCylinders = 0;
    float m_swcAlpha = 1.0f;

    // Largest vertex index in each index list (-1: none), so the draw knows without a
    // scan whether every index reaches an uploaded vertex.
    int64_t m_maxIndex[k_indexListCount] = {-1, -1, -1, -1, -1};
    // The kept skeleton indices are scanned again only after they may have changed.
    bool m_keptSkeletonChanged = true;
    int64_t m_keptSphereMax = -1;
    int64_t m_keptCylinderMax = -1;
    bool m_warnedFull = false;
    // Set by every change; the next draw uploads once and later views reuse the upload.
    bool m_dirty = true;

    KZ::Shader* m_pointProgram = nullptr;
    KZ::Shader* m_lineProgram = nullptr;
    KZ::Shader* m_cylinderProgram = nullptr;
    KZ::Shader* m_billboardProgram = nullptr;
    KZ::Shader* m_sphereProgram = nullptr;
    KZ::Shader* m_skeletonCylinderProgram = nullptr;
    KZ::Shader* m_planeProgram = nullptr;
    KZ::Shader* m_overlayPlaneProgram = nullptr;
    KZ::Shader* m_cubeProgram = nullptr;
    std::unique_ptr<ProgramSlots[]> m_slots;
    std::unique_ptr<Gpu> m_gpu;
};
