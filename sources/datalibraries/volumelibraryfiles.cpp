#include "datalibraries/volumelibraryfiles.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "projectfileio/dbaccessor.h"
#include "projectfileio/metadataarchive.h"

namespace VolumeLibraryFiles {

namespace fs = std::filesystem;

bool SettleMetadata(const fs::path& projectFile) {
    const fs::path folder = projectFile.parent_path();
    const std::string name = projectFile.stem().string();
    const fs::path working = ProjectIO::MetadataArchive::WorkingFolderFor(folder, name);
    std::error_code error;
    if (!fs::is_directory(working, error)) return true;
    const ProjectIO::MetadataArchive archive(working, ProjectIO::MetadataArchive::ArchivePathFor(folder, name));
    ProjectIO::DBAccessor accessor;
    return archive.Open(accessor) && archive.Close(accessor);
}

namespace {

// The files of the project NAME in a folder are NAME.* and .NAME.* (container, metadata
// archive and backup, mask octree, their temporary and kept-aside copies, the staging folder
// and lock file). A project whose own name begins with "NAME." keeps its files.
class FolderEntries {
public:
    explicit FolderEntries(const fs::path& folder) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const fs::path name = it->path().filename();
            m_names.push_back(name.string());
            if (name.extension() == ".qvg" || name.extension() == ".ims") m_projects.push_back(name.stem().string());
        }
        m_listed = !error;
    }
    bool Listed() const { return m_listed; }

    // The entries of the project `project`, in the folder's order.
    std::vector<std::string> FilesOf(const std::string& project) const {
        std::vector<std::string> files;
        for (const std::string& name : m_names)
            if (BelongsTo(name, project)) files.push_back(name);
        return files;
    }

private:
    static bool HasHead(const std::string& name, const std::string& project) {
        return name.rfind(project + ".", 0) == 0 || name.rfind("." + project + ".", 0) == 0;
    }
    bool BelongsTo(const std::string& name, const std::string& project) const {
        if (!HasHead(name, project)) return false;
        for (const std::string& other : m_projects)
            if (other.size() > project.size() && HasHead(other, project) && HasHead(name, other)) return false;
        return true;
    }

    std::vector<std::string> m_names;
    std::vector<std::string> m_projects;
    bool m_listed = false;
};

// `entry` of the project `from` under the project name `to`.
std::string Renamed(const std::string& entry, const std::string& from, const std::string& to) {
    const bool hidden = entry[0] == '.' && entry.rfind(from + ".", 0) != 0;
    return hidden ? "." + to + entry.substr(from.size() + 1) : to + entry.substr(from.size());
}

}  // namespace

bool RenameProjectFiles(const fs::path& oldFile, const fs::path& newFile, Moves& moved, std::string& why) {
    moved.clear();
    const fs::path folder = oldFile.parent_path();
    const std::string from = oldFile.stem().string();
    const std::string to = newFile.stem().string();
    if (from == to) return true;
    const FolderEntries entries(folder);
    if (!entries.Listed()) {
        why = "the folder " + folder.string() + " cannot be listed";
        return false;
    }
    // A file already named like the new project's would become its own (a mask file left
    // there would be taken for the project's masks and written over).
    if (const std::vector<std::string> taken = entries.FilesOf(to); !taken.empty()) {
        why = (folder / taken.front()).string() + " exists already";
        return false;
    }
    // The container first: a project whose other files cannot follow keeps its name.
    std::vector<std::string> files = entries.FilesOf(from);
    const auto container = std::find(files.begin(), files.end(), oldFile.filename().string());
    if (container == files.end()) {
        why = oldFile.string() + " is not in its folder";
        return false;
    }
    std::rotate(files.begin(), container, container + 1);
    for (const std::string& file : files) {
        const fs::path source = folder / file, target = folder / Renamed(file, from, to);
        // RENAME_NOREPLACE: a file that appears under the new name meanwhile is not replaced.
        if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            why = errno == EEXIST ? target.string() + " exists already"
                                  : source.string() + " could not be renamed: " + std::strerror(errno);
            UndoRenames(moved);
            return false;
        }
        moved.emplace_back(source, target);
    }
    return true;
}

void UndoRenames(Moves& moved) {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        ::renameat2(AT_FDCWD, it->second.c_str(), AT_FDCWD, it->first.c_str(), RENAME_NOREPLACE);
    moved.clear();
}

}  // namespace VolumeLibraryFiles
