// How a mesh looks and who holds it: colours, opacities from the global and tag opacities,
// tags, the highlighted mesh and the hand slots, and following the shared opacities.
#include <cmath>

#include "configsettings/configmanager.h"
#include "meshes/meshset/meshmanager.h"
#include "meshes/meshset/meshrecords.h"
#include "meshes/meshset/meshsession.h"
#include "meshes/meshset/meshset.h"
#include "meshes/meshset/surfacemesh.h"
#include "taskmanager/taskmanager.h"

// Finished loads and posted hand-overs run first, so meshes that arrive this frame are in the set
// before opacities are refreshed. Both hand slots are then emptied, so a held mesh has to be set
// again after each Update.
void MeshManager::Update() {
    if (m_taskManager) m_taskManager->ProcessMainThreadTasks();
    FollowSharedOpacities();
    SetHandMesh(nullptr, false);
    SetHandMesh(nullptr, true);
}

void MeshManager::FollowSharedOpacities() {
    if (!m_session || !m_session->IsWorldStateShared()) return;
    bool changed = false;
    std::map<std::string, float> shared;
    if (m_session->ReadSharedTagOpacities(shared)) {
        // A peer's value that is no number is ignored, the rest taken.
        for (auto it = shared.begin(); it != shared.end();)
            it = std::isfinite(it->second) ? std::next(it) : shared.erase(it);
        if (shared != m_tagOpacities) {
            // The shared map replaces the local one whole. A tag missing from it is back at 1.0
            // when GetMeshOpacity next asks for it.
            m_tagOpacities = std::move(shared);
            changed = true;
        }
    }
    float global = m_surfaceGlobalOpacity;
    // A NaN would differ from any value, itself included, so the finite check has to come before
    // the comparison counts as a change.
    if (m_session->ReadSharedGlobalOpacity(global) && std::isfinite(global) && global != m_surfaceGlobalOpacity) {
        m_surfaceGlobalOpacity = global;
        changed = true;
    }
    if (changed)
        if (const std::shared_ptr<MeshSet> set = m_session->GetMeshSet()) set->RefreshOpacities();
}

void MeshManager::SetHandMesh(const MeshPtr& mesh, bool hand) {
    MeshPtr& slot = m_handMeshes[hand ? 0 : 1];
    // The highlighted mesh stays lit when it leaves a hand, since its highlight belongs to
    // SetHighlightedMesh.
    if (slot && slot != m_highlightedMesh) slot->SetHighlighted(false);
    if (mesh && !mesh->IsHighlighted()) mesh->SetHighlighted(true);
    slot = mesh;
}

void MeshManager::SetHighlightedMesh(const MeshPtr& mesh) {
    // The old mesh is unlit before the new one is lit, so passing the same mesh again leaves it
    // highlighted.
    if (m_highlightedMesh) m_highlightedMesh->SetHighlighted(false);
    if (mesh) mesh->SetHighlighted(true);
    m_highlightedMesh = mesh;
}

void MeshManager::SetSurfaceGlobalOpacity(float opacity) {
    if (!std::isfinite(opacity)) return;
    m_surfaceGlobalOpacity = opacity;
    if (m_session) m_session->PublishSurfaceGlobalOpacity(opacity);
}

// The store flag governs only the database write; the session is sent the whole opacity map either
// way.
void MeshManager::SetTagOpacity(const std::string& tag, float opacity, bool store) {
    if (!std::isfinite(opacity)) return;
    m_tagOpacities[tag] = opacity;
    if (store) m_db.WriteExperimentValue("tagOpacities::" + tag, opacity);
    if (m_session) m_session->PublishSurfaceTagOpacities(m_tagOpacities);
}

std::map<std::string, std::shared_ptr<MeshTag>> MeshManager::GetTags() const {
    std::lock_guard<std::mutex> lock(m_tagMutex);
    // The map is a copy, but its tags are shared pointers to the same objects the manager holds.
    return m_tags;
}

glm::vec3 MeshManager::GetMeshColor(const MeshPtr& mesh) {
    const std::string& name = mesh->GetName();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Saved and loaded colours win over those of meshes not yet saved. A name found in neither map
    // is entered with the default, so later calls and a save see the same colour.
    if (const auto found = m_meshColors.find(name); found != m_meshColors.end()) return found->second;
    if (const auto found = m_newMeshColors.find(name); found != m_newMeshColors.end()) return found->second;
    // On the 0 to 255 scale like the others: nearly black, as the stored colours have always been.
    return m_meshColors[name] = glm::vec3(0.8f);
}

void MeshManager::SetMeshColor(const std::string& name, const glm::vec3& colour) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_meshColors[name] = colour;
}

void MeshManager::SetNewMeshColor(const std::string& name, const glm::vec3& colour) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_newMeshColors[name] = colour;
}

void MeshManager::ClearNewMeshColors() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_newMeshColors = {};
}

std::map<std::string, MeshManager::MeshPtr> MeshManager::GetMeshesByName() const {
    const std::shared_ptr<MeshSet> set = m_session ? m_session->GetMeshSet() : nullptr;
    return set ? set->GetMeshesByName() : std::map<std::string, MeshPtr>();
}

std::map<std::string, std::array<int32_t, 2>> MeshManager::GetMeshMeta() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_meshMeta;
}

// Starts from the global opacity and lets each tag move it one way only. With a global 0.8 and
// tags at 0.5 and 0.3 the result is 0.3, or 0.8 when the highest is to win. A mesh without tags
// gets the global value.
float MeshManager::GetMeshOpacity(const MeshPtr& mesh) {
    float x = m_surfaceGlobalOpacity;
    for (const std::string& tag : mesh->GetTagNames()) {
        // A tag seen for the first time is entered at 1.0: no effect under the lowest rule unless
        // the global value is above 1, but fully opaque under the highest.
        const float value = m_tagOpacities.emplace(tag, 1.0f).first->second;
        const bool highest = ConfigManager::GetBoolVariable("useHighestMeshTagOpacity");
        if ((highest && value > x) || (!highest && value < x)) x = value;
    }
    return std::min(x, 1.0f);
}

std::vector<std::string> MeshManager::GetMeshSpecificTags(const MeshPtr& mesh) const {
    // Reads the stored list, not the tags the mesh object carries; a mesh without a record gives
    // an empty list.
    return m_db.ReadExperimentValue(MeshRecords::k_specificTags + mesh->GetName(), std::vector<std::string>());
}
