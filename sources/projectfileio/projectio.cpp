#include "projectfileio/projectio.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilehandle.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "kzframework/stringencoding.h"
#include "projectfileio/blockcontainer.h"
#include "projectfileio/metadataarchive.h"
#include "projectfileio/projectcontents.h"
#include "projectfileio/projectimplstandard.h"
#include "projectfileio/projectioinplace.h"
#include "projectfileio/projectstaging.h"

namespace ProjectIO {
namespace fs = std::filesystem;

namespace {

// Open projects by the canonical path of their container, so that every spelling of one
// project (relative, with "..", through a link, the folder or the file) meets one entry.
std::mutex s_registryMutex;
std::map<std::string, std::weak_ptr<ProjectImplInterface>>& Registry() {
    static auto* s_openProjects = new std::map<std::string, std::weak_ptr<ProjectImplInterface>>();
    return *s_openProjects;
}

fs::path Absolute(const fs::path& path) {
    fs::path absolute = KZ::FileSystem::GetAbsolutePath(path, KZ::Location::WorkingDir);
    if (absolute.empty()) {
        std::error_code error;
        absolute = fs::absolute(path, error);
    }
    return absolute;
}

std::string RegistryKey(const fs::path& container) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(container, error);
    return (error ? container.lexically_normal() : canonical).string();
}

// The single file of `folder` with the extension, or empty when there are none or several.
fs::path OnlyFileWithExtension(const fs::path& folder, const char* extension) {
    fs::path found;
    int count = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == extension && it->is_regular_file(error)) {
            found = it->path();
            ++count;
        }
    }
    return count == 1 ? found : fs::path();
}

ProjectImplStandard& Standard(const Project& project) { return static_cast<ProjectImplStandard&>(*project.GetImpl()); }

// Names this engine keeps for its own files beside a project: the staging folder of a run
// that creates it (".NAME.creating") and lock files (".NAME.lock").
bool IsReservedName(const std::string& name) {
    const auto endsWith = [&name](const std::string& tail) {
        return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    return name.size() > 1 && name[0] == '.' && (endsWith(".creating") || endsWith(".lock"));
}

// The entries of a project folder that are not the project's own files, named (a few), or
// empty. The project's own are NAME.* (container, metadata archive and backup, mask octree,
// their temporary and kept-aside copies), the hidden temporaries .NAME.* and the log its
// conversion writes.
std::string OtherFilesIn(const fs::path& projectFolder, const std::string& name) {
    const auto ours = [&name](const std::string& entry) {
        const auto startsWith = [&entry](const std::string& head) { return entry.rfind(head, 0) == 0; };
        return startsWith(name + ".") || startsWith("." + name + ".") || entry == "log.txt";
    };
    std::error_code error;
    std::vector<std::string> others;
    size_t count = 0;
    for (fs::directory_iterator it(projectFolder, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (ours(entry)) continue;
        if (++count <= 3) others.push_back("\"" + entry + "\"");
    }
    if (error) return "entries that cannot be listed";
    std::string text;
    for (size_t i = 0; i < others.size(); ++i) text += (i ? ", " : "") + others[i];
    if (count > others.size()) text += " and " + std::to_string(count - others.size()) + " more";
    return text;
}

}  // namespace

bool IsPlainProjectName(const std::string& name, std::string* reason) {
    const char* problem = nullptr;
    if (name.empty())
        problem = "it is empty";
    else if (name == "." || name == "..")
        problem = "it names a folder, not a project";
    else if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        problem = "it contains a path separator";
    else if (name.find('\0') != std::string::npos)
        problem = "it contains a NUL character";
    else if (name.size() > k_maxProjectNameBytes)
        problem = "it is longer than 200 bytes";
    else if (IsReservedName(name))
        problem = "names like it are kept for the engine's staging folders and lock files";
    if (problem && reason) *reason = problem;
    return problem == nullptr;
}

bool ResolveProjectPath(const fs::path& path, fs::path& folder, std::string& name, bool& isImaris) {
    isImaris = false;
    if (path.empty()) return false;
    folder = Absolute(path);
    if (folder.empty()) return false;
    const fs::path extension = folder.extension();
    if (extension == ".qvg" || extension == ".ims") {
        isImaris = extension == ".ims";
        name = folder.stem().string();
        folder = folder.parent_path();
        return true;
    }
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    // A trailing separator leaves an empty file name; the folder's own name is meant.
    const fs::path directory = folder.lexically_normal();
    std::string d = directory.filename().string();
    if (d.empty()) d = directory.parent_path().filename().string();
    if (!d.empty() && fs::exists(folder / (d + ".qvg"), error)) {
        name = d;
    } else if (!d.empty() && fs::exists(folder / (d + ".ims"), error)) {
        name = d;
        isImaris = true;
    } else if (fs::path qvg = OnlyFileWithExtension(folder, ".qvg"); !qvg.empty()) {
        name = qvg.stem().string();
    } else if (fs::path ims = OnlyFileWithExtension(folder, ".ims"); !ims.empty()) {
        name = ims.stem().string();
        isImaris = true;
    } else {
        return false;
    }
    return true;
}

fs::path ProjectFileOf(const fs::path& path) {
    fs::path folder;
    std::string name;
    bool isImaris = false;
    if (!ResolveProjectPath(path, folder, name, isImaris)) return {};
    return folder / (name + (isImaris ? ".ims" : ".qvg"));
}

// A refusal as the log and the caller read it.
static KZ::Status Refused(KZ::Status why) {
    Print(LogError, "%s", why.GetMessage().c_str());
    return why;
}

// The store's container opened for appending, or why not.
static KZ::Result<Project> Opened(Project h) {
    ProjectImplStandard& impl = Standard(h);
    if (!impl.OpenFile(KZ::IFile::FILE_APPEND_PLUS)) return Refused(impl.GetOpenStatus());
    return h;
}

// A new project in a staging folder beside the existing project `folder`/`name`, which it
// replaces only once it is complete (ProjectImplStandard::SetReplacement).
static KZ::Result<Project> CreateReplacement(const fs::path& folder, const std::string& name) {
    Project h;
    const fs::path P = folder / name;
    if (WasProjectFileOpened(P))
        return Refused(KZ::Status::IOError("Project " + P.string() + " refused: it is open; close it before replacing it."));
    auto replacement = std::make_unique<StagedReplacement>(folder, name);
    if (!replacement->Ready())
        return Refused(KZ::Status::IOError("Project " + P.string() + " refused: " + replacement->GetFailure() + "."));
    const fs::path staged = replacement->GetProjectFolder();
    std::error_code error;
    if (!fs::create_directory(staged, error))
        return Refused(KZ::Status::IOError("The project folder " + staged.string() + " could not be created: " +
                                           error.message()));
    ProjectImplStandard& impl = Standard(h);
    impl.SetPaths(staged, name);
    // Synced whole before it is published: its metadata need no syncs of their own meanwhile.
    if (!impl.CreateDatabase(true))
        return Refused(KZ::Status::IOError("The metadata database of " + staged.string() + " could not be initialised."));
    impl.SetReplacement(std::move(replacement));
    return Opened(std::move(h));
}

KZ::Result<Project> CreateProject(const fs::path& folder, const std::string& name, bool mask, bool transientMetadata) {
    Project h;
    std::string reason;
    if (!IsPlainProjectName(name, &reason)) {
        // Checked before anything is removed: "..", "/" or an absolute name would reach
        // beyond the target folder.
        return Refused(KZ::Status::InvalidArgument("Project name \"" + name + "\" refused: " + reason +
                                                   ". A project name is one plain folder name."));
    }
    const fs::path P = folder / name;
    std::error_code error;
    if (!mask && !IsReplaceableProjectFolder(folder, name, &reason))
        return Refused(KZ::Status::InvalidArgument("Project " + P.string() + " refused: " + reason + "."));
    // A link of that name is replaced itself, never followed.
    const fs::file_status status = fs::symlink_status(P, error);
    if (status.type() == fs::file_type::not_found) error.clear();
    if (mask && !error && status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular)
        return Refused(KZ::Status::InvalidArgument("Mask container " + P.string() +
                                                   " refused: something other than a file is in its place."));
    // A project already there stays whole until the new one is complete: the new one is built
    // beside it and takes its place when it closes (an empty folder has nothing to keep).
    if (!mask && !error && status.type() == fs::file_type::directory && !fs::is_empty(P, error) && !error) {
        // The hosts replace what they are asked to; what went is in the log.
        if (const std::vector<std::string> work = DescribeUserWork(folder, name); !work.empty())
            Print(LogWarning, "The project at \"%s\" is replaced by the new one once that is complete; it holds %s.",
                  P.string().c_str(), JoinPhrases(work).c_str());
        return CreateReplacement(Absolute(folder).lexically_normal(), name);
    }
    if (!error && status.type() != fs::file_type::not_found) fs::remove_all(P, error);
    // What is there cannot be removed (another program holds it open, say).
    if (error)
        return Refused(KZ::Status::IOError("Project " + P.string() + " could not be overwritten; it may be open in " +
                                           "another program: " + error.message()));
    if (!mask && !fs::create_directories(P, error))
        return Refused(KZ::Status::IOError("The project folder " + P.string() + " could not be created: " +
                                           (error ? error.message() : std::string("something is in its place"))));
    ProjectImplStandard& impl = Standard(h);
    impl.SetMaskMode(mask);
    if (mask) {
        impl.SetPaths(folder, name);
    } else {
        impl.SetPaths(P, name);
        // A new database; the store removes a working folder left by an earlier project.
        if (!impl.CreateDatabase(transientMetadata))
            return Refused(KZ::Status::IOError("The metadata database of " + P.string() + " could not be initialised."));
    }
    return Opened(std::move(h));
}

Project RefusedProject(const KZ::Status& why) {
    Project h;
    Standard(h).RefuseOpening(why);
    return h;
}

bool IsReplaceableProjectFolder(const fs::path& folder, const std::string& name, std::string* reason,
                                bool otherFiles) {
    const fs::path P = folder / name;
    std::error_code error;
    const fs::file_status status = fs::symlink_status(P, error);
    std::string problem;
    if (status.type() == fs::file_type::not_found) return true;
    if (error)
        problem = "it cannot be examined";
    else if (status.type() != fs::file_type::directory)
        problem = "something other than a project folder is in its place";
    else if (!IsProjectContainerFile(P / (name + ".qvg")) && !fs::is_empty(P, error))
        problem = "the folder there is not a project (it holds no project file of that name that opens as one)";
    else if (const std::string others = otherFiles ? OtherFilesIn(P, name) : std::string(); !others.empty())
        problem = "the project folder also holds " + others + ", which replacing it would delete; move them away first";
    if (!problem.empty() && reason) *reason = problem;
    return problem.empty();
}

KZ::Status OpenProject(const fs::path& path, OpenMode mode, Project& project,
                       std::shared_ptr<const AnnotationFormats> formats) {
    Print(LogInfo, "WasProjectFileOpened: %s", WasProjectFileOpened(path) ? "Yes" : "No");
    const Project none{std::shared_ptr<ProjectImplInterface>()};
    const auto refused = [&path](const Project& other) {
        if (!other.IsEmpty() && other.GetStatus() == PS_VALID) return KZ::Status::Ok();
        std::error_code error;
        if (!fs::exists(path, error)) return KZ::Status::NotFound(path.string() + " does not exist.");
        return KZ::Status::Corrupt(path.string() + " is not a project that can be opened.");
    };
    fs::path folder;
    std::string name;
    bool isImaris = false;
    const bool readOnly = mode != OpenMode::ReadWrite;
    if (!ResolveProjectPath(path, folder, name, isImaris)) {
        KZ::Result<Project> tiles = OpenMouselight(path, readOnly);
        project = tiles ? *tiles : none;
        if (!project.IsEmpty() && formats) project.GetImpl()->SetAnnotationFormats(std::move(formats));
        return refused(project);
    }
    const std::string key = RegistryKey(folder / (name + (isImaris ? ".ims" : ".qvg")));
    std::lock_guard<std::mutex> guard(s_registryMutex);
    auto& registry = Registry();
    // A project this process holds open already serves readers too.
    if (const auto it = registry.find(key); it != registry.end()) {
        if (auto live = it->second.lock()) {
            if (formats) live->SetAnnotationFormats(std::move(formats));
            project = Project(live);
            return refused(project);
        }
        registry.erase(it);
    }
    if (isImaris) {
        project = OpenImarisProject(folder, name, readOnly, std::move(formats));
        if (!project.IsEmpty() && !readOnly) registry[key] = project.GetImpl();
        return refused(project);
    }

    project = Project();
    ProjectImplStandard& impl = Standard(project);
    impl.SetPaths(folder, name);
    impl.SetAnnotationFormats(std::move(formats));
    impl.SetReadOnly(readOnly);
    impl.SetRootVoxelsUnread(mode == OpenMode::Inspect);
    if (!impl.OpenFile(readOnly ? KZ::IFile::FILE_READ : KZ::IFile::FILE_READ_UPDATE)) {
        KZ::Status status = impl.GetOpenStatus();
        project = none;
        return status;
    }
    impl.CreateIndex();
    // A damaged container still opens its metadata: callers may show what it says.
    KZ::Status status = impl.GetOpenStatus();
    if (!impl.OpenDatabase()) {
        // In use by another program, or no database could be made: the files stay as they are.
        status.Update(KZ::Status::IOError("The metadata database of " + path.string() + " could not be opened."));
        project = none;
        return status;
    }
    const std::string failure = impl.GetDBAccessor().GetString(k_conversionFailureKey);
    if (!failure.empty()) {
        // The conversion's own reason wins over the container's state: a run cut short may
        // not have written the root block yet, and "damaged" would hide why.
        status = KZ::Status::Corrupt("The conversion of project " + (folder / (name + ".qvg")).string() +
                                     " did not finish (" + failure + "); the project cannot be opened.");
        project = none;
        return status;
    }
    if (!readOnly) registry[key] = project.GetImpl();
    project.SetExperiment(project.GetCurrentExperiment());
    Print(LogInfo, "WasProjectFileOpened: %s", WasProjectFileOpened(path) ? "Yes" : "No");
    status.Update(refused(project));
    return status;
}

KZ::Result<Project> OpenMouselight(const fs::path& path, bool readOnly) {
    Print(LogInfo, "Reading projectFile: %s", path.string().c_str());
    const std::string key = RegistryKey(path);
    std::lock_guard<std::mutex> guard(s_registryMutex);
    auto& registry = Registry();
    if (const auto it = registry.find(key); it != registry.end()) {
        if (auto live = it->second.lock()) return Project(live);
        registry.erase(it);
    }
    Project h = OpenMouselightTiles(path, readOnly);
    // The tile reader has logged what it found wrong.
    std::error_code error;
    if (h.IsEmpty() && !fs::exists(path, error)) return KZ::Status::NotFound(path.string() + " does not exist.");
    if (h.IsEmpty())
        return KZ::Status::Corrupt(path.string() + " is not a MouseLight tile description that can be opened.");
    if (!readOnly) registry[key] = h.GetImpl();
    return h;
}

bool IsProjectContainerFile(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    KZ::FileHandle file = KZ::OpenDiskFile(path, KZ::IFile::FILE_READ);
    if (!file.Valid() || file.GetSize() < k_firstRecordOffset) return false;
    FirstHeader first;
    MainHeader main;
    std::string why;
    file.Seek(k_firstHeaderOffset);
    return ProjectBlockContainer::ReadFirstHeader(file, first) && first.magicInt == IO_MAGIC_INT &&
           ProjectBlockContainer::ReadMainHeader(file, main) && ProjectBlockContainer::IsMainHeaderSound(main, why);
}

bool IsAProjectFile(const fs::path& path) {
    bool isImaris = false;
    return IsAProjectFile(path, &isImaris);
}

bool IsAProjectFile(const fs::path& path, bool* isImaris) {
    bool imaris = false;
    if (isImaris) *isImaris = false;
    std::error_code error;
    if (!fs::exists(path, error)) return false;
    fs::path folder;
    std::string name;
    if (!ResolveProjectPath(path, folder, name, imaris)) return false;
    if (isImaris) *isImaris = imaris;
    if (IsProjectContainerFile(folder / (name + ".qvg"))) return true;
    return fs::is_regular_file(folder / (name + ".ims"), error) &&
           KZ::OpenDiskFile(folder / (name + ".ims"), KZ::IFile::FILE_READ).Valid();
}

bool WasProjectFileOpened(const fs::path& path) {
    fs::path folder;
    std::string name;
    bool isImaris = false;
    if (!ResolveProjectPath(path, folder, name, isImaris)) return false;
    // The working folder the standard store really uses for this project.
    return DBAccessor::IsDatabaseInUse(
        StringEncoding::BytesToWide(MetadataArchive::WorkingFolderFor(folder, name).native()));
}

}  // namespace ProjectIO
