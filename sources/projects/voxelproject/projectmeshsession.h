#pragma once
// What the project's meshes ask of the volume project and its session: the placement, the
// region of interest, the mesh manager and set, and the mesh values shared with a room.
#include "meshes/meshset/meshsession.h"

class VoxelProject;

class ProjectMeshSession : public MeshSession {
public:
    explicit ProjectMeshSession(VoxelProject& project) : m_project(project) {}

    glm::mat4 GetProjectMatrix() override;
    float GetProjectScale() override;
    bool HasOpenedProject() override;
    MeshManager* GetMeshManager() override;
    ROIManager* GetROIManager() override;
    std::shared_ptr<MeshSet> GetMeshSet() override;

    bool IsWorldStateShared() override;
    bool ReadSharedTagOpacities(std::map<std::string, float>& opacities) override;
    bool ReadSharedGlobalOpacity(float& opacity) override;
    bool ReadSharedMeshTransforms(std::map<std::string, glm::mat4>& transforms) override;
    bool ReadSharedMeshCutDistance(float& distance) override;
    bool IsFollowingSharedMeshes() override;
    void PublishSurfaceGlobalOpacity(float opacity) override;
    void PublishSurfaceTagOpacities(const std::map<std::string, float>& opacities) override;
    void PublishMeshTransform(const std::string& name, const glm::mat4& transform) override;

private:
    VoxelProject& m_project;
};
