#pragma once
// Projects as tests hold them: the handle OpenProject leaves (empty when the path names no
// project that opens; a damaged container with its metadata), or what CreateProject made,
// with the reason of a refusal in the log or the handle.
#include <filesystem>
#include <utility>

#include "kzframework/kzassert.h"
#include "projectfileio/projectio.h"

namespace QvTest {

inline ProjectIO::Project OpenProjectLogged(const std::filesystem::path& path,
                                            ProjectIO::OpenMode mode = ProjectIO::OpenMode::ReadWrite) {
    ProjectIO::Project project;
    const KZ::Status opened = ProjectIO::OpenProject(path, mode, project);
    if (!opened.IsOk()) Print(LogError, "%s", opened.GetMessage().c_str());
    return project;
}

// The new project, or a handle bound to no file whose GetOpenStatus says why it was refused.
inline ProjectIO::Project CreatedOrRefused(KZ::Result<ProjectIO::Project> created) {
    return created ? std::move(created).Value() : ProjectIO::RefusedProject(created.GetStatus());
}

}  // namespace QvTest
