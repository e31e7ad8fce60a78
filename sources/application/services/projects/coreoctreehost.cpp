#include "application/services/projects/coreoctreehost.h"

#include "application/core/core.h"
#include "panels/tablet.h"
#include "application/services/projects/corejoinedprojects.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

const KZ::VRWorldTransform* CoreOctreeHost::GetVRWorldTransform() { return m_core.GetVRWorldTransform(); }

ITransformation* CoreOctreeHost::GetCurrentProjectTransformation() {
    VoxelProject* project = BaseProject::ToVoxelProject(m_core.GetProject());
    return project ? project->GetTransformation() : nullptr;
}

bool CoreOctreeHost::GetJoinedProjects(JoinedProject& open, JoinedProject& attached) {
    return GetCoreJoinedProjects(m_core, open, attached);
}

bool CoreOctreeHost::IsTabletShown() {
    const Tablet* tablet = m_core.GetTablet();
    return tablet && tablet->IsShown();
}
