#include "application/services/menus/coreintensitytoggle.h"

#include "application/core/openprojects.h"
#include "projects/projectsession.h"
#include "projects/voxelproject/voxelproject.h"

namespace {
// The narration player's state while it plays back: the shared values are its own then.
constexpr int k_narrationPlaying = 2;
}  // namespace

void CoreIntensityToggle::OnIntensityToggled(const std::string& json) {
    VoxelProject* current = m_projects.GetCurrentProject();
    if (m_session.GetNarrationPlayerState() != k_narrationPlaying) {
        const bool attached = current != nullptr && current == m_projects.GetAttachedProject();
        if (current) current->NoteUniformsToPublish(json);
        m_session.PublishShaderUniforms(attached, json);
    }
    if (!current) return;
    current->CreateHistogram();
    current->CalculateColoc();
}
