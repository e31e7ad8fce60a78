#pragma once
// The engine side of the open-project exports (sources/generated/openprojectexports.i): the
// project-file functions under their host names, and the members that need a check or a
// translation before the call.
#include <filesystem>

#include "projectfileio/project.h"

namespace KZ {
class Camera;
}
class BaseProject;
class ROIManager;
class VoxelProject;

namespace QvBindings {

// A default project: a new native implementation bound to no file.
ProjectIO::Project CreateTestProject();
ProjectIO::Project OpenMouselight(const std::filesystem::path& path);
bool IsAProjectFile(const std::filesystem::path& path);
bool IsAProjectFile(const std::filesystem::path& path, bool* isImaris);
bool WasProjectFileOpened(const std::filesystem::path& path);

// The project's regions of interest; null for a project that holds no volume.
ROIManager* RoiManagerOf(BaseProject& project);
// Draws the project for one view through its virtual member; a null camera is reported.
void RenderProject(BaseProject& project, int view, bool multisampled, KZ::Camera* camera);
// Opens the project's file; a null path is reported (there is nothing to open).
bool OpenProjectFile(VoxelProject& project, const char* path, bool attached, bool reposition);

}  // namespace QvBindings
