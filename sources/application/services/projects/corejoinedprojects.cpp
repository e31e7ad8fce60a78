/*
 * Describes the open and the attached project as a path plus a frozen placement, for a reader that
 * joins the two. The Core overload only looks up the open projects and forwards to the other one,
 * which CoreOctreeHost calls directly.
 */
#include "application/services/projects/corejoinedprojects.h"

#include <memory>

#include "application/core/core.h"
#include "application/core/openprojects.h"
#include "volume/octreedriver/fixedtransformation.h"
#include "volume/octreedriver/itransformation.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// Accepts null, and also refuses a project that has no transformation yet; `joined` is written
// only after both checks.
bool Describe(VoxelProject* project, JoinedProject& joined) {
    if (!project || !project->GetTransformation()) return false;
    const ITransformation& placement = *project->GetTransformation();
    joined.path = std::filesystem::path(project->GetProjectPath());
    joined.transformation = std::make_shared<FixedTransformation>(
        placement.GetBoundingBox(), placement.GetCorrectedTransform(), placement.GetScale());
    return true;
}

}  // namespace

bool GetCoreJoinedProjects(const Core& core, JoinedProject& open, JoinedProject& attached) {
    return GetCoreJoinedProjects(*core.Live().projects, open, attached);
}

bool GetCoreJoinedProjects(const OpenProjects& projects, JoinedProject& open, JoinedProject& attached) {
    // Both descriptions are built in locals and moved out together at the end, so a missing
    // attached project cannot leave `open` half of a new pair.
    JoinedProject first, second;
    if (!Describe(BaseProject::ToVoxelProject(projects.GetProject()), first)) return false;
    if (!Describe(projects.GetAttachedProject(), second)) return false;
    open = std::move(first);
    attached = std::move(second);
    return true;
}
