/*
 * Picks between the open and the attached project by asking the attached one at each call whether
 * it is current, so no switch has to be recorded here.
 */
#include "application/core/openprojects.h"

#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

VoxelProject* OpenProjects::GetCurrentProject() const {
    if (m_attachedProject && m_attachedProject->GetIsCurrent()) return m_attachedProject;
    return BaseProject::ToVoxelProject(m_project);
}

VoxelProject* OpenProjects::GetPreviousProject() const {
    // Without an attached project this gives the open one, the same answer as GetCurrentProject.
    if (m_attachedProject && !m_attachedProject->GetIsCurrent()) return m_attachedProject;
    return BaseProject::ToVoxelProject(m_project);
}

bool OpenProjects::HasBoundProject() const {
    const VoxelProject* current = GetCurrentProject();
    return current && !current->GetIsAttached() && m_attachedProject && m_attachedProject->GetIsBound();
}
