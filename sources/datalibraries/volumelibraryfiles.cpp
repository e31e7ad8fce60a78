#include "datalibraries/volumelibraryfiles.h"

#include <fcntl.h>
#include <stdio.h>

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

bool RenameProjectFiles(const fs::path& oldFile, const fs::path& newFile, Moves& moved, std::string& why) {
    moved.clear();
    std::error_code error;
    for (const char* extension : {"", ".qvm", ".bak"}) {
        fs::path from = oldFile, to = newFile;
        if (*extension) {
            from.replace_extension(extension);
            to.replace_extension(extension);
        }
        if (*extension && !fs::exists(fs::symlink_status(from, error))) continue;
        // RENAME_NOREPLACE: a file that appears under the new name meanwhile is not replaced.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            why = errno == EEXIST ? to.string() + " exists already"
                                  : from.string() + " could not be renamed: " + std::strerror(errno);
            UndoRenames(moved);
            return false;
        }
        moved.emplace_back(from, to);
    }
    return true;
}

void UndoRenames(Moves& moved) {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
        ::renameat2(AT_FDCWD, it->second.c_str(), AT_FDCWD, it->first.c_str(), RENAME_NOREPLACE);
    moved.clear();
}

}  // namespace VolumeLibraryFiles
