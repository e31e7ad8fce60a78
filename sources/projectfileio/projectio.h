#pragma once
// From a path to a project: creating a new standard project, recognising and opening an
// existing one, and questions about a path that need no opening.
#include <filesystem>
#include <memory>
#include <string>

#include "kzframework/kzresult.h"
#include "kzframework/kzstatus.h"
#include "projectfileio/project.h"

namespace ProjectIO {

// Project-wide metadata key under which a conversion that did not finish leaves its reason;
// such a project is refused by OpenProject.
constexpr const char* k_conversionFailureKey = "conversionFailure";
// Project-wide key: what was added to every source value to store it unsigned (a signed
// DICOM series); absent when nothing was.
constexpr const char* k_valueOffsetKey = "valueOffset";
// Project-wide key: the window the source asked to be shown with ({lower, upper} in stored
// voxel values, a vec2); absent when it stated none.
constexpr const char* k_statedWindowKey = "statedWindow";

// The longest project name in bytes: the name, its extensions and the names made from it
// (working folder, temporary and lock names) must each fit one file name.
constexpr size_t k_maxProjectNameBytes = 200;

// How OpenProject may touch the project's files. ReadOnly changes nothing on disk: the
// container is opened for reading, the metadata is read from a private copy, and closing
// writes neither index nor archive. Inspect is ReadOnly for a check of files just written:
// the root block's record is checked by its frame and payload prefix, its voxels not read.
enum class OpenMode { ReadWrite, ReadOnly, Inspect };

// A project name must be one plain path component: not empty, not "." or "..", without a
// separator, not absolute, at most k_maxProjectNameBytes long and not a name of the
// engine's staging folders or lock files (".NAME.creating", ".NAME.lock"). False with the
// reason otherwise.
bool IsPlainProjectName(const std::string& name, std::string* reason = nullptr);

// A new project folder/name (with mask set: only the container file folder/name). An
// existing project of that name (a folder holding name.qvg and only its own files, or an
// empty folder; with mask set a container file) is replaced; anything else there is refused
// and left alone. A project there (not an empty folder, not a mask container) stays whole
// until the new one is complete: the new one is built in the staging folder
// folder/.name.creating (its GetPathToQvgFile names the file there) and takes the old one's
// place when its files are finished (the last handle goes, or Project::Finish) with its
// conversion done; otherwise it is thrown away and the old project kept. Such a replacement
// holds the target's lock file while it lives, and an open project is not replaced. A
// refused name or target, or a folder, database or container that cannot be made, answers
// why (logged too), naming the name or the path.
// With `transientMetadata` the metadata database is not synced to the disk until it is
// archived when the project closes: for a creator that makes the project whole (archive and
// container synced) before anyone may use it, and discards it otherwise. A sync costs tens of
// milliseconds, and the first one of a run also waits for whatever the file system still
// had to commit.
KZ::Result<Project> CreateProject(const std::filesystem::path& folder, const std::string& name, bool mask = false,
                                  bool transientMetadata = false);
// A handle bound to no file whose GetOpenStatus says `why`: for hosts that hand out a handle
// whatever the create or open answered.
Project RefusedProject(const KZ::Status& why);
// Opens a container (.qvg), or the folder holding it. Two spellings of one project share one
// implementation while it is open. `project` gets the project, or an empty handle when the
// path names no project that can be opened; a damaged container still opens its metadata,
// for callers to show. The status is ok only for a valid project, else the first reason it is
// not, once, naming the file; nothing is logged.
// `formats` are the annotation and mesh formats the project's imports and exports run
// through (an Imaris file's filaments come in through them while it opens); without them
// the project offers none, or keeps the ones it was given when it is open already.
KZ::Status OpenProject(const std::filesystem::path& path, OpenMode mode, Project& project,
                       std::shared_ptr<const AnnotationFormats> formats = nullptr);
// Whether folder/name may be replaced by a new project of that name: nothing is there, or
// a project folder (its name.qvg opens as a container) holding only the project's own files
// (name.*), or an empty folder. False with the reason otherwise: other files kept there (a
// user's notes, say) would go with the old project. Without `otherFiles` those are not
// looked at (for a caller that checks them later, after other reasons).
bool IsReplaceableProjectFolder(const std::filesystem::path& folder, const std::string& name,
                                std::string* reason = nullptr, bool otherFiles = true);
// A MouseLight tile description (.json) as a project, or why it cannot be opened.
KZ::Result<Project> OpenMouselight(const std::filesystem::path& path, bool readOnly = false);
// Whether the file is a block container of this engine: its headers read and are sound.
bool IsProjectContainerFile(const std::filesystem::path& path);
bool IsAProjectFile(const std::filesystem::path& path);
bool IsAProjectFile(const std::filesystem::path& path, bool* isImaris);
// Whether the project's metadata database is held open, by this or another process.
bool WasProjectFileOpened(const std::filesystem::path& path);
bool ResolveProjectPath(const std::filesystem::path& path, std::filesystem::path& folder, std::string& name,
                        bool& isImaris);
// The absolute project file (.qvg, or .ims for an Imaris project) that a path names: the file
// itself, or the one a project folder holds. Empty when the path names no project.
std::filesystem::path ProjectFileOf(const std::filesystem::path& path);

}  // namespace ProjectIO
