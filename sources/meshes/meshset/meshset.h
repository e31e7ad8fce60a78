#pragma once
// The surface meshes shown with one project: the loaded meshes in draw order with a name
// index, the names and boxes of meshes still loading, the set transform T and local matrix
// L that place them in the project, up to ten cut planes and the review state. Once a frame
// it follows shared transforms, draws placeholder boxes and sorts; the render pass draws the
// meshes (opaque first, then translucent far to near) clipped by the planes.
//
// Spaces: a mesh vertex v lands in mesh-set space at L⁻¹·M·L·v (M the mesh's transform), in
// project space at T·M·L·v and in world space at P·T·M·L·v (P the project's placement).
//
// The mutex guards appends to the mesh list and the pending names and boxes, which the mesh
// manager's workers reach; everything else runs on the frame thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "meshes/meshset/meshtag.h"
#include "volume/octreedriver/aabbf.h"

class GeometryRenderer;
class MeshSession;
class SurfaceMesh;
namespace KZ {
class Camera;
class Shader;
}

struct MeshPickResult {
    float distance;
    std::shared_ptr<SurfaceMesh> mesh;
};

class MeshSet {
public:
    static constexpr int k_cutPlaneCount = 10;
    using MeshPtr = std::shared_ptr<SurfaceMesh>;

    explicit MeshSet(bool attached = false, MeshSession* session = nullptr);
    ~MeshSet();
    MeshSet(const MeshSet&) = delete;
    MeshSet& operator=(const MeshSet&) = delete;

    bool IsAttached() const { return m_attached; }

    // ---- meshes and loading ----------------------------------------------------------------
    // Takes colour, opacity and tag names from the mesh manager, then appends (an entry of
    // the same name in the index is replaced).
    void AddMesh(const MeshPtr& mesh);
    void AddPendingMesh(const std::string& name, const aabbf& box);
    void AddPendingMeshName(const std::string& name);
    // (key, box) pairs of the "meshBoundingBoxes" records; names are the text after the last ':'.
    void SetPendingMeshes(const std::vector<std::pair<std::string, aabbf>>& entries);
    // The name is no longer pending; `isNew` counts it among the new meshes.
    void OnMeshLoaded(const std::string& name, bool isNew);
    void RemoveMesh(const std::string& name);
    void DiscardNewMeshes();
    void KeepNewMesh();
    std::vector<std::string> GetPendingMeshNames();
    std::map<std::string, aabbf> GetPendingBoundingBoxes();
    std::vector<MeshPtr> GetMeshesCopy();
    std::vector<MeshPtr> GetMeshList() { return GetMeshesCopy(); }
    // Name to box (vertex coordinates): the registered boxes, and the own box of a loaded mesh
    // that was never registered.
    std::map<std::string, aabbf> GetMeshBoundingBoxes();
    const std::vector<MeshPtr>& GetMeshes() const { return m_meshes; }
    std::vector<std::string> GetMeshNames() const;
    MeshPtr FindMesh(const std::string& name) const;
    // A copy of the name index, taken under the lock (loads append from the workers).
    std::map<std::string, MeshPtr> GetMeshesByName();
    bool HasMeshes();
    MeshPtr GetFirstHighlightedMesh() const;
    void RefreshOpacities();
    // Every mesh takes the opacity its tags give it now.
    void ApplyTagOpacities() { RefreshOpacities(); }
    void RequestShowAll() { m_showAll = true; }
    uint64_t GetNewMeshCount() const { return m_newMeshCount; }
    void SetNewMeshCount(uint64_t count) { m_newMeshCount = count; }

    // ---- transforms ----------------------------------------------------------------------
    const glm::mat4& GetTransform() const { return m_transform; }
    // Also stores it as the "meshTransform" record through the mesh manager.
    void SetTransform(const glm::mat4& transform);
    // Without storing (the loader's and a peer's transform).
    void ApplyTransform(const glm::mat4& transform) { m_transform = transform; }
    const glm::mat4& GetLocalMatrix() const { return m_localMatrix; }
    void SetLocalMatrix(const glm::mat4& local) { m_localMatrix = local; }
    glm::mat4 GetSetMatrix() const { return m_transform * m_localMatrix; }
    // Maps the meshes' own coordinates into the project (T·L).
    glm::mat4 GetModelMatrix() const { return GetSetMatrix(); }
    glm::mat4 GetWorldMatrix() const;
    glm::mat4 GetMeshWorldMatrix(const SurfaceMesh& mesh) const;
    void SaveMeshTransform(const glm::mat4& transform, const std::string& name);
    bool IsTransformDirty() const { return m_transformDirty; }
    void SetTransformDirty(bool dirty) { m_transformDirty = dirty; }
    void SendMeshTransforms();

    // ---- cut planes ------------------------------------------------------------------------
    // `plane` (n, d) in project space, n·x + d = 0, kept as a unit normal and a point in
    // mesh-set space. Indexes outside 0..9 are ignored.
    void SetCutPlane(const glm::vec4& plane, int index);
    void SetCutPlaneCount(int count);
    void SetActiveCutPlaneCount(int count) { SetCutPlaneCount(count); }
    int GetCutPlaneCount() const { return m_cutPlaneCount; }
    const std::array<glm::vec4, k_cutPlaneCount>& GetCutPlaneNormals() const { return m_cutPlaneNormals; }
    const std::array<glm::vec4, k_cutPlaneCount>& GetCutPlanePoints() const { return m_cutPlanePoints; }
    // Whether a point of mesh-set space lies on the kept side of every active plane.
    bool IsKept(const glm::vec3& point) const;

    // ---- per frame and drawing (frame thread) ------------------------------------------------
    void Update(GeometryRenderer* renderer, const glm::vec3& viewpoint, float seconds);
    // Which meshes a render pass draws: the project draws the opaque ones before its volume,
    // which then stops at their depth, and the translucent ones over the volume.
    enum class Pass { All, Opaque, Translucent };
    void OnNonUIRender(const KZ::Camera& camera, Pass pass = Pass::All);
    // Outlines of highlighted meshes, after the scene.
    void NonGUIDraw(const KZ::Camera& camera);

    // ---- queries -------------------------------------------------------------------------
    // The nearest visible, pickable mesh along a world-space ray that no cut plane removes.
    MeshPickResult PickMesh(const glm::vec3& origin, const glm::vec3& direction) const;
    aabbf GetMeshBounds() const;
    void ClipToROI();

    // ---- review --------------------------------------------------------------------------
    // Switching it on without a mesh under review puts the unreviewed mesh whose name sorts last
    // (byte-wise) under review.
    void SetReviewMode(bool on);
    // Grades the mesh under review (nothing without one).
    void SetReviewGrade(int grade);
    // The unreviewed mesh whose name sorts first, other than the current one, goes under
    // review; false (the current one stays) when there is none.
    bool NextReviewMesh();
    bool IsInReviewMode() const { return m_reviewMode; }
    // The mesh being graded, whose markers the mesh review draws; null when none.
    MeshPtr GetReviewMesh() const { return m_reviewMesh; }
    void SetReviewMesh(MeshPtr mesh) { m_reviewMesh = std::move(mesh); }
    std::shared_ptr<MeshTag> GetReviewTag() const { return m_reviewTag; }
    void SetReviewTag(std::shared_ptr<MeshTag> tag) { m_reviewTag = std::move(tag); }
    bool NextReviewTag();
    void SetReviewTagState(int32_t state);
    // The review colour of a name: a palette entry picked by its 64-bit FNV-1a hash (0..1).
    static glm::vec3 ReviewColor(const std::string& name);

    // Draw order: opaque meshes first, far to near by centre distance, then the others far
    // to near by box distance.
    static bool DrawsBefore(const SurfaceMesh& a, const SurfaceMesh& b);

private:
    MeshSession& Session() const;
    bool HasReviewTag(const SurfaceMesh& mesh) const;
    void LoadShaders();

    KZ::Shader* m_meshShader = nullptr;
    KZ::Shader* m_highlightShader = nullptr;
    glm::mat4 m_localMatrix{1.0f};
    glm::mat4 m_transform{1.0f};
    std::vector<MeshPtr> m_meshes;
    std::map<std::string, MeshPtr> m_meshIndex;
    std::shared_ptr<MeshTag> m_reviewTag;
    MeshPtr m_reviewMesh;
    std::array<glm::vec4, k_cutPlaneCount> m_cutPlaneNormals{};
    std::array<glm::vec4, k_cutPlaneCount> m_cutPlanePoints{};
    int32_t m_cutPlaneCount = 0;
    MeshSession* m_session = nullptr;
    bool m_transformDirty = false;
    bool m_reviewMode = false;
    std::mutex m_mutex;
    bool m_showAll = false;
    bool m_attached = false;
    bool m_resendTransforms = false;
    // Reset by the last save task on a worker.
    std::atomic<uint64_t> m_newMeshCount{0};
    std::vector<std::string> m_pendingNames;
    std::map<std::string, aabbf> m_pendingBoxes;
};
