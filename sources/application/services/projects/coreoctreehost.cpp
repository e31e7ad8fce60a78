/*
 * Serves an octree driver from the Core's world transform, tablet and open projects, looking up
 * the project anew in each query that concerns one. The transformation it returns still belongs to
 * the project, so it must not be kept past that project's life; GetJoinedProjects gives copies
 * instead.
 */
#include "application/services/projects/coreoctreehost.h"

#include "application/core/core.h"
#include "application/core/openprojects.h"
#include "panels/tablet.h"
#include "application/services/projects/corejoinedprojects.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

CoreOctreeHost::CoreOctreeHost(Core& core)
    : m_world(core.Objects().worldTransform), m_tablet(core.Objects().tablet), m_projects(core.Live().projects) {}

const KZ::VRWorldTransform* CoreOctreeHost::GetVRWorldTransform() { return m_world; }

ITransformation* CoreOctreeHost::GetCurrentProjectTransformation() {
    VoxelProject* project = BaseProject::ToVoxelProject(m_projects->GetProject());
    return project ? project->GetTransformation() : nullptr;
}

bool CoreOctreeHost::GetJoinedProjects(JoinedProject& open, JoinedProject& attached) {
    return GetCoreJoinedProjects(*m_projects, open, attached);
}

bool CoreOctreeHost::IsTabletShown() {
    const Tablet* tablet = m_tablet;
    return tablet && tablet->IsShown();
}
