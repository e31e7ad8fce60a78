#pragma once
// From a path to a project: creating a new standard project, recognising and opening an
// existing one, and questions about a path that need no opening.
#include <filesystem>
#include <string>

#include "projectfileio/project.h"

namespace ProjectIO {

// Project-wide metadata key under which a conversion that did not finish leaves its reason;
// such a project is refused by OpenProject.
constexpr const char* k_conversionFailureKey = "conversionFailure";

// A project name must be one plain path component: not empty, not "." or "..", without a
// separator and not absolute. False with the reason otherwise.
bool IsPlainProjectName(const std::string& name, std::string* reason = nullptr);

// A new project folder/name (with mask set: only the container file folder/name). Anything
// of that name is replaced. A refused name or a folder that cannot be made answers a handle
// bound to no file (its GetPathToQvgFile does not exist).
Project CreateProject(const std::filesystem::path& folder, const std::string& name, bool mask = false);
// Opens a container (.qvg), or the folder holding it. Two spellings of one project share one
// implementation while it is open. An empty handle when the path names no project that can
// be opened, reported in the log.
Project OpenProject(const std::filesystem::path& path);
Project OpenMouselight(const std::filesystem::path& path);
bool IsAProjectFile(const std::filesystem::path& path);
bool IsAProjectFile(const std::filesystem::path& path, bool* isImaris);
// Whether the project's metadata database is held open, by this or another process.
bool WasProjectFileOpened(const std::filesystem::path& path);
bool ResolveProjectPath(const std::filesystem::path& path, std::filesystem::path& folder, std::string& name,
                        bool& isImaris);

}  // namespace ProjectIO
