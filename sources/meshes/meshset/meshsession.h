#pragma once
// What the meshes of a project ask of the open project and the running session: the
// project's placement, its region of interest, its mesh manager and set, and the values
// shared with the other users of a room. The project implements it; EmptyMeshSession answers
// for a project without a session: placed at the origin, nothing shared.
#include <map>
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

class MeshManager;
class MeshSet;
class ROIManager;

class MeshSession {
public:
    virtual ~MeshSession() = default;

    // The project transformation's model matrix P (project space to world space) and scale.
    virtual glm::mat4 GetProjectMatrix() = 0;
    virtual float GetProjectScale() = 0;
    // Whether the set's project is open (review needs one).
    virtual bool HasOpenedProject() = 0;
    virtual MeshManager* GetMeshManager() = 0;
    virtual ROIManager* GetROIManager() = 0;
    // The set whose opacities follow shared changes.
    virtual std::shared_ptr<MeshSet> GetMeshSet() = 0;

    // ---- shared values --------------------------------------------------------------------
    // Whether the world state is fed by a session, a recording or a key frame.
    virtual bool IsWorldStateShared() = 0;
    // Each false when there is no world state; values are as received, to be checked.
    virtual bool ReadSharedTagOpacities(std::map<std::string, float>& opacities) = 0;
    virtual bool ReadSharedGlobalOpacity(float& opacity) = 0;
    virtual bool ReadSharedMeshTransforms(std::map<std::string, glm::mat4>& transforms) = 0;
    virtual bool ReadSharedMeshCutDistance(float& distance) = 0;
    // While connected to other users or playing a narration the meshes follow the shared
    // transforms and cut distance.
    virtual bool IsFollowingSharedMeshes() = 0;
    virtual void PublishSurfaceGlobalOpacity(float opacity) = 0;
    virtual void PublishSurfaceTagOpacities(const std::map<std::string, float>& opacities) = 0;
    virtual void PublishMeshTransform(const std::string& name, const glm::mat4& transform) = 0;

    // A session without a project or room (an EmptyMeshSession).
    static MeshSession& None();
};

// The session of a project without a session: placed at the origin, no managers, nothing
// shared. Sessions that answer only a few calls (tests, a tool's own set) derive from it.
class EmptyMeshSession : public MeshSession {
public:
    glm::mat4 GetProjectMatrix() override { return glm::mat4(1.0f); }
    float GetProjectScale() override { return 1.0f; }
    bool HasOpenedProject() override { return false; }
    MeshManager* GetMeshManager() override { return nullptr; }
    ROIManager* GetROIManager() override { return nullptr; }
    std::shared_ptr<MeshSet> GetMeshSet() override { return nullptr; }
    bool IsWorldStateShared() override { return false; }
    bool ReadSharedTagOpacities(std::map<std::string, float>& opacities) override { return false; }
    bool ReadSharedGlobalOpacity(float& opacity) override { return false; }
    bool ReadSharedMeshTransforms(std::map<std::string, glm::mat4>& transforms) override { return false; }
    bool ReadSharedMeshCutDistance(float& distance) override { return false; }
    bool IsFollowingSharedMeshes() override { return false; }
    void PublishSurfaceGlobalOpacity(float opacity) override {}
    void PublishSurfaceTagOpacities(const std::map<std::string, float>& opacities) override {}
    void PublishMeshTransform(const std::string& name, const glm::mat4& transform) override {}
};
