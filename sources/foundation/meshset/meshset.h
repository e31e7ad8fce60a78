#pragma once
// The surface meshes of one project as the engine holds them: each mesh's name, triangles
// and the tag it was cut for, the set transform and local matrix that place them in the
// project, and the cut planes that clip them. Meshes are added by the mesh manager on the
// frame thread; readers on the frame thread see whole meshes only.
//
// Spaces: project space is reached from mesh-set space by T·L (set transform, local matrix).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

class SurfaceMesh;

class MeshSet {
public:
    static constexpr int k_cutPlaneCount = 10;

    struct Mesh {
        std::string name;
        uint16_t tag = 0;
        int frame = 0;
        std::vector<glm::vec3> positions;
        std::vector<uint32_t> indices;
    };

    MeshSet() = default;
    explicit MeshSet(bool attached) : m_attached(attached) {}

    bool IsAttached() const { return m_attached; }

    // Replaces a mesh of the same name.
    void AddMesh(Mesh mesh);
    const std::vector<Mesh>& GetMeshes() const { return m_meshes; }
    std::vector<std::string> GetMeshNames() const;
    const Mesh* FindMesh(const std::string& name) const;

    const glm::mat4& GetTransform() const { return m_transform; }
    void SetTransform(const glm::mat4& transform) {
        m_transform = transform;
        m_transformDirty = true;
    }
    const glm::mat4& GetLocalMatrix() const { return m_localMatrix; }
    void SetLocalMatrix(const glm::mat4& local) { m_localMatrix = local; }
    glm::mat4 GetSetMatrix() const { return m_transform * m_localMatrix; }
    // Maps the meshes' own coordinates into the project.
    glm::mat4 GetModelMatrix() const { return GetSetMatrix(); }

    // Mesh review: whether the set is being reviewed, and the mesh under review (may be null).
    bool IsInReviewMode() const { return m_isInReviewMode; }
    void SetReviewMode(bool review) { m_isInReviewMode = review; }
    std::shared_ptr<SurfaceMesh> GetReviewMesh() const { return m_reviewMesh; }
    void SetReviewMesh(std::shared_ptr<SurfaceMesh> mesh) { m_reviewMesh = std::move(mesh); }
    bool IsTransformDirty() const { return m_transformDirty; }
    void SetTransformDirty(bool dirty) { m_transformDirty = dirty; }

    // `plane` (n, d) in project space, n·x + d = 0, stored as a unit normal and a point in
    // mesh-set space. Indexes outside 0..9 are ignored.
    void SetCutPlane(const glm::vec4& plane, int index);
    // How many of the planes clip, clamped to 0..10.
    void SetCutPlaneCount(int count);
    void SetActiveCutPlaneCount(int count) { SetCutPlaneCount(count); }
    int GetCutPlaneCount() const { return m_cutPlaneCount; }
    const std::array<glm::vec4, k_cutPlaneCount>& GetCutPlaneNormals() const { return m_cutPlaneNormals; }
    const std::array<glm::vec4, k_cutPlaneCount>& GetCutPlanePoints() const { return m_cutPlanePoints; }
    // Whether a point of mesh-set space lies on the kept side of every active plane.
    bool IsKept(const glm::vec3& point) const;

private:
    bool m_attached = false;
    std::vector<Mesh> m_meshes;
    glm::mat4 m_localMatrix{1.0f};
    glm::mat4 m_transform{1.0f};
    std::array<glm::vec4, k_cutPlaneCount> m_cutPlaneNormals{};
    std::array<glm::vec4, k_cutPlaneCount> m_cutPlanePoints{};
    int32_t m_cutPlaneCount = 0;
    bool m_transformDirty = false;
    bool m_isInReviewMode = false;
    std::shared_ptr<SurfaceMesh> m_reviewMesh;
};
