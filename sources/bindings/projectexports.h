#pragma once
// The engine side of the project exports (sources/generated/projectexports.i) where a member
// needs more than a call: path lists made wide, database options translated, and the project
// free functions under their host names.
#include <filesystem>
#include <string>
#include <vector>

#include "projectfileio/project.h"

namespace leveldb {
struct Options;
}

namespace QvBindings {

// Paths as the engine's wide path lists carry them (a file name's bytes kept).
std::vector<std::wstring> WidePaths(const std::vector<std::filesystem::path>& paths);
// Opens the implementation's metadata database with the host's options.
bool InitDB(ProjectIO::ProjectImplInterface& project, const leveldb::Options& options);

ProjectIO::Project CreateProject(const std::filesystem::path& folder, const std::string& name, bool mask = false);
ProjectIO::Project OpenProject(const std::filesystem::path& path);

}  // namespace QvBindings
