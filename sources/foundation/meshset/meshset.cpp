#include "foundation/meshset/meshset.h"

void MeshSet::AddMesh(Mesh mesh) {
    for (Mesh& existing : m_meshes) {
        if (existing.name == mesh.name) {
            existing = std::move(mesh);
            return;
        }
    }
    m_meshes.push_back(std::move(mesh));
}

std::vector<std::string> MeshSet::GetMeshNames() const {
    std::vector<std::string> names;
    names.reserve(m_meshes.size());
    for (const Mesh& mesh : m_meshes) names.push_back(mesh.name);
    return names;
}

const MeshSet::Mesh* MeshSet::FindMesh(const std::string& name) const {
    for (const Mesh& mesh : m_meshes)
        if (mesh.name == name) return &mesh;
    return nullptr;
}
