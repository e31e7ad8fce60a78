#pragma once
// The surface meshes of one project as the engine holds them: each mesh's name, triangles
// and the tag it was cut for, and the mesh set's placement. Meshes are added by the mesh
// manager on the frame thread; readers on the frame thread see whole meshes only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class MeshSet {
public:
    struct Mesh {
        std::string name;
        uint16_t tag = 0;
        int frame = 0;
        std::vector<glm::vec3> positions;
        std::vector<uint32_t> indices;
    };

    // Replaces a mesh of the same name.
    void AddMesh(Mesh mesh);
    const std::vector<Mesh>& GetMeshes() const { return m_meshes; }
    std::vector<std::string> GetMeshNames() const;
    const Mesh* FindMesh(const std::string& name) const;

    glm::mat4 GetTransform() const { return m_transform; }
    void SetTransform(const glm::mat4& transform) {
        m_transform = transform;
        m_isTransformDirty = true;
    }
    bool IsTransformDirty() const { return m_isTransformDirty; }
    void SetTransformDirty(bool dirty) { m_isTransformDirty = dirty; }
    void SetLocalMatrix(const glm::mat4& matrix) { m_localMatrix = matrix; }
    glm::mat4 GetLocalMatrix() const { return m_localMatrix; }

private:
    std::vector<Mesh> m_meshes;
    glm::mat4 m_transform{1.0f};
    glm::mat4 m_localMatrix{1.0f};
    bool m_isTransformDirty = false;
};
