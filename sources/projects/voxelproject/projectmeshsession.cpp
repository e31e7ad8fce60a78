/*
 * Answers what the meshes ask by forwarding to the volume project or its session, and keeps
 * nothing itself but the project reference. Shared values are fetched afresh in each call as one
 * SharedMeshValues snapshot, from which a reader takes its one field. When the session has no
 * values to give, the readers return false and leave the caller's output as it was. Publishing
 * goes the other way, straight to the session.
 */
#include "projects/voxelproject/projectmeshsession.h"

#include "volume/octreedriver/itransformation.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// The multiplayer client's and the narration player's "active" state.
constexpr int k_connected = 2;
constexpr int k_playing = 2;

}  // namespace

// A project without a placement gives the identity here, and GetProjectScale gives 1 to match, so
// matrix and scale stay consistent.
glm::mat4 ProjectMeshSession::GetProjectMatrix() {
    const ITransformation* placement = m_project.GetTransformation();
    return placement ? placement->GetModelMatrix() : glm::mat4(1.0f);
}

float ProjectMeshSession::GetProjectScale() {
    const ITransformation* placement = m_project.GetTransformation();
    return placement ? placement->GetScale() : 1.0f;
}

bool ProjectMeshSession::HasOpenedProject() { return m_project.GetIsOpen(); }

MeshManager* ProjectMeshSession::GetMeshManager() { return m_project.GetMeshManager(); }

ROIManager* ProjectMeshSession::GetROIManager() { return m_project.GetROIManager(); }

std::shared_ptr<MeshSet> ProjectMeshSession::GetMeshSet() { return m_project.GetMeshSetPtr(); }

// Both conditions are needed: values may be readable while their shared flag is off, and a failed
// read counts as not shared.
bool ProjectMeshSession::IsWorldStateShared() {
    SharedMeshValues values;
    return m_project.GetSession().ReadSharedMeshValues(values) && values.shared;
}

bool ProjectMeshSession::ReadSharedTagOpacities(std::map<std::string, float>& opacities) {
    SharedMeshValues values;
    if (!m_project.GetSession().ReadSharedMeshValues(values)) return false;
    // The snapshot is local to this call, so its map can be moved out instead of copied.
    opacities = std::move(values.tagOpacities);
    return true;
}

bool ProjectMeshSession::ReadSharedGlobalOpacity(float& opacity) {
    SharedMeshValues values;
    if (!m_project.GetSession().ReadSharedMeshValues(values)) return false;
    opacity = values.globalOpacity;
    return true;
}

bool ProjectMeshSession::ReadSharedMeshTransforms(std::map<std::string, glm::mat4>& transforms) {
    SharedMeshValues values;
    if (!m_project.GetSession().ReadSharedMeshValues(values)) return false;
    transforms = std::move(values.meshTransforms);
    return true;
}

bool ProjectMeshSession::ReadSharedMeshCutDistance(float& distance) {
    SharedMeshValues values;
    if (!m_project.GetSession().ReadSharedMeshValues(values)) return false;
    distance = values.cutDistance;
    return true;
}

// Either source is enough: a connected room or a playing narration.
bool ProjectMeshSession::IsFollowingSharedMeshes() {
    ProjectSession& session = m_project.GetSession();
    return session.GetMultiplayerState() == k_connected || session.GetNarrationPlayerState() == k_playing;
}

void ProjectMeshSession::PublishSurfaceGlobalOpacity(float opacity) {
    m_project.GetSession().PublishSurfaceGlobalOpacity(opacity);
}

void ProjectMeshSession::PublishSurfaceTagOpacities(const std::map<std::string, float>& opacities) {
    m_project.GetSession().PublishSurfaceTagOpacities(opacities);
}

void ProjectMeshSession::PublishMeshTransform(const std::string& name, const glm::mat4& transform) {
    m_project.GetSession().PublishMeshTransforms(name, transform);
}
