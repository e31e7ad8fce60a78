/*
 * Passes project-file functions on to ProjectIO and wraps a few project members for the host. A
 * missing camera or path is thrown as NullArgument before the project is called, while a project
 * that cannot be opened through OpenMouselight comes back as an empty value.
 */
#include "bindings/openprojectexports.h"

#include "bindings/nullargument.h"
#include "projectfileio/projectio.h"
#include "projects/voxelproject/voxelproject.h"

namespace QvBindings {

ProjectIO::Project CreateTestProject() { return ProjectIO::Project::CreateTestProject(); }

ProjectIO::Project OpenMouselight(const std::filesystem::path& path) {
    // An empty handle when it cannot be opened, as the export always answered.
    return ProjectIO::OpenMouselight(path).ValueOr(ProjectIO::Project(nullptr));
}

bool IsAProjectFile(const std::filesystem::path& path) { return ProjectIO::IsAProjectFile(path); }

bool IsAProjectFile(const std::filesystem::path& path, bool* isImaris) {
    // The engine stores through the address only when it has one.
    bool ignored = false;
    // With a null isImaris the flag lands in the local and is discarded; the return value still
    // reaches the caller.
    return ProjectIO::IsAProjectFile(path, isImaris ? isImaris : &ignored);
}

bool WasProjectFileOpened(const std::filesystem::path& path) { return ProjectIO::WasProjectFileOpened(path); }

ROIManager* RoiManagerOf(BaseProject& project) {
    VoxelProject* voxels = project.ToVoxelProject();
    // The conversion yields null for a project of another kind, so it is tested before the manager
    // is asked for.
    return voxels ? voxels->GetROIManager() : nullptr;
}

void RenderProject(BaseProject& project, int view, bool multisampled, KZ::Camera* camera) {
    if (!camera) throw NullArgument("KZ::Camera is null");
    // The camera is passed by reference, which cannot be null, so the test above has to come
    // before this dereference.
    project.OnNonUIRender(view, multisampled, *camera);
}

bool OpenProjectFile(VoxelProject& project, const char* path, bool attached, bool reposition) {
    if (!path) throw NullArgument("null string");
    return project.OpenProjectFile(path, attached, reposition);
}

}  // namespace QvBindings
