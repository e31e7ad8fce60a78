#pragma once
// What the meshes of a project ask of the open project and the running session: the
// project's placement, its region of interest, its mesh manager and set, and the values
// shared with the other users of a room. The project implements it; the defaults answer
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
    virtual glm::mat4 GetProjectMatrix() { return glm::mat4(1.0f); }
    virtual float GetProjectScale() { return 1.0f; }
    // Whether the set's project is open (review needs one).
    virtual bool HasOpenedProject() { return false; }
    virtual MeshManager* GetMeshManager() { return nullptr; }
    virtual ROIManager* GetROIManager() { return nullptr; }
    // The set whose opacities follow shared changes.
    virtual std::shared_ptr<MeshSet> GetMeshSet() { return nullptr; }

    // ---- shared values --------------------------------------------------------------------
    // Whether the world state is fed by a session, a recording or a key frame.
    virtual bool IsWorldStateShared() { return false; }
    // Each false when there is no world state; values are as received, to be checked.
    virtual bool ReadSharedTagOpacities(std::map<std::string, float>& opacities) { return false; }
    virtual bool ReadSharedGlobalOpacity(float& opacity) { return false; }
    virtual bool ReadSharedMeshTransforms(std::map<std::string, glm::mat4>& transforms) { return false; }
    virtual bool ReadSharedMeshCutDistance(float& distance) { return false; }
    // While connected to other users or playing a narration the meshes follow the shared
    // transforms and cut distance.
    virtual bool IsFollowingSharedMeshes() { return false; }
    virtual void PublishSurfaceGlobalOpacity(float opacity) {}
    virtual void PublishSurfaceTagOpacities(const std::map<std::string, float>& opacities) {}
    virtual void PublishMeshTransform(const std::string& name, const glm::mat4& transform) {}

    // A session that answers with the defaults.
    static MeshSession& None();
};
