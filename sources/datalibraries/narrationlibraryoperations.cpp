// The operations that change the narration library: the disk work comes first and is
// checked, and the lists and the index change only once it succeeded.
#include <algorithm>

#include "datalibraries/narrationlibrary.h"
#include "voxels/raster.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "narration/narrationfile.h"
#include "platform/csharpcallback.h"
#include "projectfileio/projectio.h"

namespace fs = std::filesystem;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Turns a library path such as "narration/a/b.qvn" into a full path below the program-data folder.
// It does no checking of its own, so callers pass a path that IsLibraryPath accepted or one built
// from k_folderName.
fs::path AbsoluteNarrationPath(const fs::path& libraryPath) {
    return KZ::FileSystem::GetAbsolutePath(libraryPath, KZ::Location::ProgramData);
}

// Looks at the entry itself and does not follow links, so a link whose target is gone still counts
// as a taken name. When the status cannot be read the answer is false.
bool Exists(const fs::path& libraryPath) {
    std::error_code error;
    return fs::exists(fs::symlink_status(AbsoluteNarrationPath(libraryPath), error));
}

// A link to a folder is not a folder here, so RemoveFile and RenameFile do not walk into its
// target.
bool IsFolder(const fs::path& libraryPath) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(AbsoluteNarrationPath(libraryPath), error));
}

// Always returns false, so a caller can log the refusal and leave in one statement.
bool Refuse(const fs::path& path) {
    Print(LogError, "\"%s\" is not a path below the narration folder; nothing was changed", path.string().c_str());
    return false;
}

// A narration name is one plain file name, as a project name is.
bool IsPlainName(const std::string& name) {
    // The backslash is tested separately because Windows takes it as a separator, and a name like
    // "a\b" would then point into a subfolder.
    return ProjectIO::IsPlainProjectName(name) && name.find('\\') == std::string::npos;
}

// Drops the first match and does nothing when the path is not in the list, so callers need not
// look first.
void Erase(PathList& list, const fs::path& path) {
    const auto found = std::find(list.begin(), list.end(), path);
    if (found != list.end()) list.erase(found);
}

}  // namespace

fs::path NarrationLibrary::FreeName(const std::string& stem) const {
    // Taken are names listed in any folder and files already in the narration folder.
    auto taken = [&](const std::string& candidate) {
        return HasCollision(candidate) || Exists(fs::path(k_folderName) / (candidate + ".qvn"));
    };
    // The number is appended to the original stem each time, not to the last candidate: with
    // "tour" and "tour2" taken the result is "tour3", not "tour23".
    std::string chosen = stem;
    for (int n = 2; taken(chosen); ++n) chosen = stem + std::to_string(n);
    return fs::path(k_folderName) / (chosen + ".qvn");
}

// Takes an absolute path, unlike the other changes, and turns it into a library path before
// anything is touched.
bool NarrationLibrary::CreateFolder(const fs::path& absolutePath) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    // Works on the text of the path alone. Normalising first folds away "..", so
    // "narration/a/../b" becomes "narration/b"; a path that leads elsewhere comes out with a
    // leading ".." or empty, and the check below refuses it.
    const fs::path library = absolutePath.lexically_normal().lexically_relative(AbsoluteNarrationPath(k_folderName).parent_path());
    if (!IsLibraryPath(library)) return Refuse(absolutePath);
    // Counted before the folder is made, so the count is the position after the last sibling: with
    // entries at 0, 1 and 2 the new folder gets 3.
    const size_t n = Siblings(library).size();
    std::error_code error;
    // create_directory makes one level only and also returns false without an error when the
    // folder is there already, which is why the message tells the two cases apart.
    if (!fs::create_directory(AbsoluteNarrationPath(library), error)) {
        Print(LogError, "The narration folder %s cannot be made%s", library.string().c_str(),
              error ? (": " + error.message()).c_str() : ": it exists");
        return false;
    }
    IndexOf(library) = int(n);
    m_folders.push_back(library);
    return SaveLibrary();
}

fs::path NarrationLibrary::CreateNarrationFile(int minBuildNumber, const std::string& name,
                                               const KZ::FileHandle& recording, int durationSeconds,
                                               const std::vector<std::string>& projectNames,
                                               const std::vector<std::string>& supplementaryFilePaths,
                                               const KZ::FileHandle& preview) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return {};
    if (!IsPlainName(name)) {
        Print(LogError, "\"%s\" is not a plain narration name; nothing was saved", name.c_str());
        return {};
    }
    // From here on the name comes from this path and not from the argument, because FreeName may
    // have added a number; the file is therefore written under path.stem().
    const fs::path path = FreeName(name);
    if (!CreateNarrationFileOnDisk(minBuildNumber, path.stem().string(), recording, durationSeconds, projectNames,
                                   supplementaryFilePaths, preview))
        return {};
    m_files.push_back(path);
    const int n = int(Siblings(path).size());
    // The new entry is first placed behind the others, then UpdateIndex moves it to 0. With
    // siblings at 0 and 1 and n = 3, both lie in the range 0 to 2 and go up to 1 and 2.
    // UpdateIndex also saves, so the reload that follows finds the new entry in the index.
    IndexOf(path) = n;
    UpdateIndex(0, n, path);
    ReloadLibrary();
    // The reload rebuilds the lists, so the narration is added again if it did not come back with
    // them.
    if (std::find(m_files.begin(), m_files.end(), path) == m_files.end()) m_files.push_back(path);
    // The callback runs while the lock is held. The mutex is recursive, so a callback that calls
    // the library on the same thread does not block itself.
    if (m_narrationStrSavedCallback) m_narrationStrSavedCallback->PerformVoidCallbackStringArg(path.string());
    SaveLibrary();
    return path;
}

fs::path NarrationLibrary::ImportFile(const fs::path& source) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return {};
    KZ::FileHandle in;
    NarrationFile record;
    // The record is parsed only to prove that the source is a narration; its contents are not used
    // afterwards.
    if (!KZ::OpenDiskFile(source, KZ::IFile::FILE_READ, in).IsOk() || !ReadNarrationFileRecord(in, record)) {
        Print(LogError, "%s is not a narration file that can be read; nothing was imported", source.string().c_str());
        return {};
    }
    const std::string stem = source.stem().string();
    if (!IsPlainName(stem)) {
        Print(LogError, "%s has no name a narration can take", source.string().c_str());
        return {};
    }
    const fs::path path = FreeName(stem);
    // Taken before the copy is written, so it is the first position after the existing entries.
    const int n = int(Siblings(path).size());
    // Parsing has moved the read position, so it goes back to the start. Copying the raw bytes
    // rather than writing the record again keeps the import identical to its source.
    in.Seek(0);
    const std::string whole = in.ReadAll();
    std::error_code error;
    // A failure here is not checked separately: without the folder the write below fails and the
    // import ends with an empty path.
    fs::create_directories(AbsoluteNarrationPath(k_folderName), error);
    if (!KZ::FileSystem::WriteFileReplacing(AbsoluteNarrationPath(path), whole.data(), whole.size())) return {};
    m_files.push_back(path);
    IndexOf(path) = n;
    SaveLibrary();
    return path;
}

// Works on the disk alone and neither reads nor changes the index, so it does not call
// EnsureLoaded.
bool NarrationLibrary::ExportNarration(const fs::path& path, const fs::path& destination) {
    Lock lock(m_mutex);
    if (!IsLibraryPath(path)) return Refuse(path);
    if (!Exists(path)) {
        Print(LogError, "There is no narration %s to export", path.string().c_str());
        return false;
    }
    std::error_code error;
    if (fs::exists(destination, error)) {
        Print(LogError, "%s exists already and is kept; nothing was exported", destination.string().c_str());
        return false;
    }
    // The outcome is judged by whether the destination exists afterwards. That works because the
    // check above made sure it did not exist before.
    KZ::FileSystem::Copy(path, KZ::Location::ProgramData, destination, KZ::Location::WorkingDir);
    if (!fs::exists(destination, error)) {
        Print(LogError, "%s could not be written", destination.string().c_str());
        return false;
    }
    return true;
}

bool NarrationLibrary::RemoveFile(const fs::path& path) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    if (!IsLibraryPath(path)) return Refuse(path);
    // Only an entry with an index can be removed; for any other path the answer is false without a
    // log line.
    const auto found = m_indices.find(path);
    if (found == m_indices.end()) return false;
    const bool folder = IsFolder(path);
    PathList folders, files;
    // The contents must be listed while the folder is still on disk, since each entry below it
    // also has to leave the lists and the index.
    if (folder) ListFolderTree(AbsoluteNarrationPath(path), folders, files);
    const PathList siblings = Siblings(path);
    // Full copies, so that a failed save or delete can put the lists and the index back exactly.
    const PathList filesBefore = m_files, foldersBefore = m_folders;
    const std::map<fs::path, int> indicesBefore = m_indices;
    // Read before the erase, which invalidates the iterator. Siblings behind this position move up
    // by one: removing 1 from 0, 1, 2, 3 leaves 0, 1, 2.
    const int m = found->second;
    m_indices.erase(found);
    for (const fs::path& sibling : siblings) {
        if (sibling.filename() == path.filename()) continue;
        int& index = IndexOf(sibling);
        if (index > m) --index;
    }
    if (folder) {
        Erase(m_folders, path);
        for (const fs::path& f : folders) {
            Erase(m_folders, f);
            m_indices.erase(f);
        }
        for (const fs::path& f : files) {
            Erase(m_files, f);
            m_indices.erase(f);
        }
    } else {
        Erase(m_files, path);
    }
    // The index forgets the entry before the disk does, so a failure in between leaves a file
    // the index does not list rather than an entry without its file.
    auto restore = [&] {
        m_files = filesBefore;
        m_folders = foldersBefore;
        m_indices = indicesBefore;
    };
    if (!SaveLibrary()) {
        restore();
        return false;
    }
    std::error_code error;
    // remove_all reports failure as the largest uintmax_t value. An entry whose file is already
    // gone skips the delete and counts as removed.
    if (Exists(path) && fs::remove_all(AbsoluteNarrationPath(path), error) == static_cast<std::uintmax_t>(-1)) {
        Print(LogError, "%s could not be deleted: %s", path.string().c_str(), error.message().c_str());
        restore();
        SaveLibrary();
        return false;
    }
    return true;
}

bool NarrationLibrary::RenameFile(const fs::path& oldPath, const fs::path& newPath) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    if (!IsLibraryPath(oldPath)) return Refuse(oldPath);
    if (!IsLibraryPath(newPath)) return Refuse(newPath);
    if (!Exists(oldPath)) {
        Print(LogError, "There is no narration %s to rename", oldPath.string().c_str());
        return false;
    }
    // The target's parent must already be a folder, because the rename creates no folders.
    if (Exists(newPath) || !IsFolder(newPath.parent_path())) {
        Print(LogError, "%s is taken or its folder does not exist; nothing was renamed", newPath.string().c_str());
        return false;
    }
    const bool folder = IsFolder(oldPath);
    // Compares whole path parts, not characters: "narration/a" may not move to "narration/a/b",
    // but may become "narration/ab". If every part of the old path matches the start of the new
    // one, the target lies inside the folder.
    if (folder && std::mismatch(oldPath.begin(), oldPath.end(), newPath.begin(), newPath.end()).first == oldPath.end()) {
        Print(LogError, "A folder cannot move into itself");
        return false;
    }
    PathList folders, files;
    // Collected before the rename, while the old paths can still be walked; the lists below are
    // translated from these old paths.
    if (folder) ListFolderTree(AbsoluteNarrationPath(oldPath), folders, files);
    std::error_code error;
    fs::rename(AbsoluteNarrationPath(oldPath), AbsoluteNarrationPath(newPath), error);
    if (error) {
        Print(LogError, "%s could not be renamed: %s", oldPath.string().c_str(), error.message().c_str());
        return false;
    }
    const PathList filesBefore = m_files, foldersBefore = m_folders;
    const std::map<fs::path, int> indicesBefore = m_indices;
    // The position is copied out before the erase ends the iterator's life. A path without an
    // entry is skipped, so no entry is invented for it.
    auto moveIndex = [&](const fs::path& from, const fs::path& to) {
        const auto found = m_indices.find(from);
        if (found == m_indices.end()) return;
        const int index = found->second;
        m_indices.erase(found);
        m_indices[to] = index;
    };
    // Swaps the leading folder and keeps the rest: when "narration/a" becomes "narration/b",
    // "narration/a/x/y.qvn" becomes "narration/b/x/y.qvn".
    auto below = [&](const fs::path& p) { return newPath / p.lexically_relative(oldPath); };
    if (folder) {
        for (const fs::path& f : folders) {
            moveIndex(f, below(f));
            if (std::find(m_folders.begin(), m_folders.end(), f) != m_folders.end()) {
                Erase(m_folders, f);
                m_folders.push_back(below(f));
            }
        }
        for (const fs::path& f : files) {
            Erase(m_files, f);
            moveIndex(f, below(f));
            m_files.push_back(below(f));
        }
        // The entry keeps its old position number even in a new folder. MoveFilePath relies on
        // that to find the gap left behind.
        moveIndex(oldPath, newPath);
        Erase(m_folders, oldPath);
        m_folders.push_back(newPath);
    } else {
        Erase(m_files, oldPath);
        m_files.push_back(newPath);
        moveIndex(oldPath, newPath);
    }
    if (SaveLibrary()) return true;
    // The index still names the old place: the entry goes back there.
    fs::rename(AbsoluteNarrationPath(newPath), AbsoluteNarrationPath(oldPath), error);
    m_files = filesBefore;
    m_folders = foldersBefore;
    m_indices = indicesBefore;
    return false;
}

// Renumbers only; the file must already be at newPath. newIndex is the position wanted once the
// old gap is closed, which matters when both paths share a folder.
bool NarrationLibrary::MoveFilePath(const fs::path& oldPath, const fs::path& newPath, int newIndex) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    if (!IsLibraryPath(oldPath)) return Refuse(oldPath);
    if (!IsLibraryPath(newPath)) return Refuse(newPath);
    if (!m_indices.count(newPath)) {
        Print(LogError, "%s has no place in the library; move it with RenameFile first", newPath.string().c_str());
        return false;
    }
    // Still the position in the old folder, because RenameFile carried it over unchanged.
    const int l = m_indices[newPath];
    for (const fs::path& sibling : Siblings(oldPath)) {
        if (sibling.filename() == oldPath.filename()) continue;
        int& index = IndexOf(sibling);
        if (index > l) --index;
    }
    // The gap is closed before room is made. In one folder, moving position 1 to 2 among 0, 1, 2,
    // 3 first turns 2 and 3 into 1 and 2, then lifts the last to 3, leaving 2 free for the moved
    // entry.
    for (const fs::path& sibling : Siblings(newPath)) {
        if (sibling == newPath) continue;
        const auto found = m_indices.find(sibling);
        if (found != m_indices.end() && found->second >= newIndex) ++found->second;
    }
    m_indices[newPath] = newIndex;
    return SaveLibrary();
}

// Moves an entry within its folder. The range to shift comes from the caller's oldIndex, not from
// the stored position, so the two must agree. Equal positions return at once without saving.
bool NarrationLibrary::UpdateIndex(int newIndex, int oldIndex, const fs::path& path) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    if (!IsLibraryPath(path)) return Refuse(path);
    if (newIndex == oldIndex) return true;
    IndexOf(path) = newIndex;
    for (const fs::path& sibling : Siblings(path)) {
        if (sibling == path) continue;
        int& u = IndexOf(sibling);
        // Moving up from 3 to 1 pushes the entries at 1 and 2 to 2 and 3; moving down from 1 to 3
        // pulls those at 2 and 3 back to 1 and 2. At most one branch applies to a sibling.
        if (u >= newIndex && u <= oldIndex - 1) ++u;
        else if (u >= oldIndex + 1 && u <= newIndex) --u;
    }
    return SaveLibrary();
}

bool NarrationLibrary::UpdateNarrationFile(const NarrationFile& record, const std::string& name) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    if (!IsPlainName(name)) {
        Print(LogError, "\"%s\" is not a plain narration name; nothing was written", name.c_str());
        return false;
    }
    const fs::path path = fs::path(k_folderName) / (name + ".qvn");
    if (!WriteNarrationFileReplacing(AbsoluteNarrationPath(path), record)) return false;
    // The rewritten narration keeps its place; a new one goes to the end of the folder.
    if (!m_indices.count(path)) m_indices[path] = int(Siblings(path).size()) - 1;
    if (std::find(m_files.begin(), m_files.end(), path) == m_files.end()) m_files.push_back(path);
    return SaveLibrary();
}

namespace {

// The narration at a library path, read whole; false when it is not a library path, missing
// or not a narration file.
bool ReadLibraryNarration(const fs::path& path, NarrationFile& record) {
    // A refused path is logged here, while a file that cannot be opened or parsed gives a silent
    // false and leaves the message to the caller.
    if (!NarrationLibrary::IsLibraryPath(path)) return Refuse(path);
    KZ::FileHandle file;
    if (!KZ::OpenDiskFile(AbsoluteNarrationPath(path), KZ::IFile::FILE_READ, file).IsOk()) return false;
    return ReadNarrationFileRecord(file, record);
}

}  // namespace

Raster NarrationLibrary::GetThumbnailImage(const fs::path& path) {
    NarrationFile record;
    if (!ReadLibraryNarration(path, record)) return Raster();
    // A narration without a picture is a normal case, so it gives an empty raster without a log
    // line.
    if (!record.preview.Valid() || record.preview.GetSize() == 0) return Raster();
    record.preview.Seek(0);
    Raster picture;
    if (!KZ::Read(record.preview, picture)) {
        Print(LogWarning, "The preview of %s cannot be read", path.string().c_str());
        return Raster();
    }
    return picture;
}

bool NarrationLibrary::SetThumbnailImage(const fs::path& path, Raster raster) {
    NarrationFile record;
    if (!ReadLibraryNarration(path, record)) {
        Print(LogError, "%s is not a narration that can be read; its picture was not changed", path.string().c_str());
        return false;
    }
    // The picture is serialised into memory first, so a failure there happens before the file on
    // disk is touched.
    KZ::FileHandle preview = NewMemoryFile();
    if (!KZ::Write(preview, raster)) {
        Print(LogError, "The picture for %s cannot be serialised; the narration was not changed", path.string().c_str());
        return false;
    }
    // Only the preview of the record just read is exchanged; the other fields go back as they were
    // read.
    record.preview = preview;
    if (WriteNarrationFileReplacing(AbsoluteNarrationPath(path), record)) return true;
    Print(LogError, "%s could not be rewritten; it keeps its old picture", path.string().c_str());
    return false;
}
