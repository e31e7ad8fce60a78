#include "bindings/projectexports.h"

#include <leveldb/options.h>

#include "application/services/projects/annotationformats.h"
#include "bindings/exportfailure.h"
#include "kzframework/stringencoding.h"
#include "projectfileio/projectio.h"

namespace QvBindings {

namespace {

// Projects are opened and made as the running program makes them: their count, trace,
// measurement, skeleton and mesh files import and export at once.
const std::shared_ptr<const ProjectIO::AnnotationFormats>& Formats() { return SharedEngineAnnotationFormats(); }

}  // namespace

std::vector<std::wstring> WidePaths(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::wstring> wide;
    wide.reserve(paths.size());
    for (const auto& path : paths) wide.push_back(StringEncoding::BytesToWide(path.string()));
    return wide;
}

bool InitDB(ProjectIO::ProjectImplInterface& project, const leveldb::Options& options) {
    ProjectIO::DBOpenOptions open;
    open.createIfMissing = options.create_if_missing;
    open.errorIfExists = options.error_if_exists;
    return project.InitDB(open);
}

ProjectIO::Project CreateProject(const std::filesystem::path& folder, const std::string& name, bool mask) {
    KZ::Result<ProjectIO::Project> created = ProjectIO::CreateProject(folder, name, mask);
    // A refused project is a handle bound to no file whose open status says why.
    ProjectIO::Project project = created ? *created : ProjectIO::RefusedProject(created.GetStatus());
    if (!project.IsEmpty()) project.GetImpl()->SetAnnotationFormats(Formats());
    return project;
}

ProjectIO::Project OpenProject(const std::filesystem::path& path) {
    ProjectIO::Project project;
    // An empty handle when it cannot be opened, and the reason in the log.
    ReportFailure(ProjectIO::OpenProject(path, ProjectIO::OpenMode::ReadWrite, project, Formats()));
    return project;
}

}  // namespace QvBindings
