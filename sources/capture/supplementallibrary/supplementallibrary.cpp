/*
 * Maps library paths to positions and derives the ordered deck of the active directory from them.
 * EnsureLoaded leads to ReloadLibrary, which scans the disk if there is no index, parses the
 * index, fills the tables and ends in SetActiveFilesList. That call lists the disk again and gives
 * positions to names the table lacks; these live in memory until SaveLibrary writes the table. The
 * mutex is recursive because locking methods call each other, and helpers without a lock, such as
 * ScanFolder and CollectFolderFiles, rely on their caller holding it.
 */
#include "capture/supplementallibrary/supplementallibrary.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <locale>

#include "configsettings/configmanager.h"
#include "datalibraries/indexfile.h"
#include "capture/supplementallibrary/supplementalindex.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace fs = std::filesystem;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Folder walks stop here: deeper trees are not material a user arranges by hand.
constexpr int k_maxFolderDepth = 64;

// The position after `index`; an index file may hold the largest integer.
int After(int index) { return index < std::numeric_limits<int>::max() ? index + 1 : index; }

fs::path IndexPath() { return SupplementalLibrary::Absolute(SupplementalLibrary::k_indexName); }

fs::path ProgramDataFolder() { return SupplementalLibrary::Absolute(SupplementalLibrary::k_folderName).parent_path(); }

// A real folder: a link to one is not entered, so that a link loop ends every walk.
bool IsRealFolder(const fs::path& absolute) {
    std::error_code error;
    return fs::is_directory(fs::symlink_status(absolute, error));
}

// The folder handed in may be a link (a supplemental folder kept on another disk); the walks
// never enter links below it.
std::vector<std::string> ListNames(const fs::path& absoluteFolder) {
    std::vector<std::string> names;
    std::error_code error;
    if (fs::is_directory(absoluteFolder, error)) KZ::FileSystem::GetFileList(absoluteFolder.string() + "/*", names);
    return names;
}

}  // namespace

// Starts with empty tables and reads nothing; the index comes in with the first ReloadLibrary or
// EnsureLoaded.
SupplementalLibrary::SupplementalLibrary() = default;
SupplementalLibrary::~SupplementalLibrary() = default;

fs::path SupplementalLibrary::Absolute(const fs::path& libraryPath) {
    return KZ::FileSystem::GetAbsolutePath(libraryPath, KZ::Location::ProgramData);
}

// Goes by the name alone and never asks the disk: "A.png" is PNG, "notes" is FOLDER, and so is
// ".png", whose leading dot starts no extension. ImportSlideShow therefore replaces the dots in a
// deck's name before it becomes a folder.
SupplementalLibrary::SupplementalFileFormat SupplementalLibrary::GetFileFormat(const fs::path& p) {
    const fs::path name = p.filename();
    std::string extension = name == "." || name == ".." ? std::string() : name.extension().string();
    const std::locale locale;
    for (char& c : extension) c = std::toupper(c, locale);
    if (extension == ".PNG") return PNG;
    if (extension == ".QVC") return QVC;
    if (extension.empty()) return FOLDER;
    return OTHER;
}

bool SupplementalLibrary::IsLoaded() const {
    Lock lock(m_mutex);
    return m_loaded;
}

bool SupplementalLibrary::EnsureLoaded() {
    Lock lock(m_mutex);
    if (m_loaded || ReloadLibrary()) return true;
    Print(LogError, "The supplemental library %s could not be read; it is not changed", IndexPath().string().c_str());
    return false;
}

bool SupplementalLibrary::ReloadLibrary() {
    Lock lock(m_mutex);
    if (!CreateIndexFileIfMissing()) return false;
    std::string text, reason;
    std::vector<SupplementalIndex::Entry> entries;
    // Read hands over entries only when the whole text passed, and the tables are cleared after
    // this block, so a failure here leaves them as they were.
    if (!IndexFile::ReadAll(IndexPath(), text, reason) || !SupplementalIndex::Read(text, k_folderName, entries, reason)) {
        Print(LogWarning, "Failed to parse supplemental library: %s", reason.c_str());
        fs::path keptAs;
        if (IndexFile::KeepAside(IndexPath(), &keptAs))
            Print(LogError, "The unreadable supplemental index is kept as %s", keptAs.string().c_str());
        Print(LogWarning, "File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    m_folders.clear();
    m_files.clear();
    for (const SupplementalIndex::Entry& entry : entries) {
        m_indices[entry.path] = entry.index;
        const SupplementalFileFormat kind = GetFileFormat(entry.path);
        if (kind == FOLDER)
            m_folders.push_back(entry.path);
        else
            m_files[kind].push_back(entry.path);
    }
    m_loaded = true;
    SetActiveFilesList(ConfigManager::GetStringVariable(k_activeDirectoryVariable));
    return true;
}

bool SupplementalLibrary::CreateIndexFileIfMissing() {
    // A save that stopped between its two renames left the backup: that is the index.
    if (IndexFile::RestoreInterruptedSave(IndexPath())) return true;
    m_files.clear();
    ScanFolder(Absolute(k_folderName));
    // The scan is what the new index holds.
    m_loaded = true;
    // SaveLibrary refuses while m_loaded is false, so the flag has to be raised before this call.
    // ReloadLibrary then reads back the file just written.
    return SaveLibrary();
}

// Registers what the disk holds, numbering each folder from 0 in listing order: a.png, b.png and
// sub get 0, 1 and 2, and the first name inside sub starts at 0 again.
void SupplementalLibrary::ScanFolder(const fs::path& absoluteFolder) {
    PathList folders, files;
    const std::vector<std::string> names = ListNames(absoluteFolder);
    const fs::path library = absoluteFolder.lexically_relative(ProgramDataFolder());
    for (size_t n = 0; n < names.size(); ++n) {
        const fs::path entry = library / names[n];
        m_indices[entry] = int(n);
        if (IsRealFolder(absoluteFolder / names[n])) {
            m_folders.push_back(entry);
            ScanFolder(absoluteFolder / names[n]);
        } else {
            m_files[GetFileFormat(entry)].push_back(entry);
        }
    }
}

// A folder is listed before its contents, so ExportSlideShow declares a parent directory in the
// archive ahead of its children. The lists are appended to, not cleared.
void SupplementalLibrary::ListFolderTree(const fs::path& absoluteFolder, PathList& folders, PathList& files) {
    // Links are never entered, so the walk ends; the depth bound covers what a link cannot.
    struct Walk {
        fs::path base;
        PathList& folders;
        PathList& files;
        void Run(const fs::path& folder, int depth) {
            // The starting folder has depth 0; a folder at depth 65 is still listed by its parent,
            // but its contents are not.
            if (depth > k_maxFolderDepth) return;
            for (const std::string& name : ListNames(folder)) {
                const fs::path absolute = folder / name;
                const fs::path library = absolute.lexically_relative(base);
                if (IsRealFolder(absolute)) {
                    folders.push_back(library);
                    Run(absolute, depth + 1);
                } else {
                    files.push_back(library);
                }
            }
        }
    };
    Walk{ProgramDataFolder(), folders, files}.Run(absoluteFolder, 0);
}

bool SupplementalLibrary::SaveLibrary() {
    Lock lock(m_mutex);
    // Never the few entries of a library that did not read its index over the user's list.
    if (!m_loaded) {
        Print(LogError, "The supplemental library is not saved: its index was not read");
        return false;
    }
    return IndexFile::Replace(IndexPath(), SupplementalIndex::Write(m_indices));
}

void SupplementalLibrary::SetActiveFilesList(const fs::path& directory) {
    Lock lock(m_mutex);
    m_activeFiles.clear();
    m_activeDirectory = directory;
    if (!directory.empty() && !SupplementalIndex::IsPlainRelative(directory)) {
        Print(LogError, "The active supplemental directory \"%s\" is not inside the library; the library itself is shown",
              directory.string().c_str());
        m_activeDirectory.clear();
    }
    std::map<fs::path, int> nextFree = NextFreeIndices();
    // The member is used instead of the argument, because a refused directory has been replaced by
    // an empty one by now.
    CollectFolderFiles(Absolute(fs::path(k_folderName) / m_activeDirectory), 0, nextFree);
    ConfigManager::SetStringVariable(k_activeDirectoryVariable, m_activeDirectory.string());
    ConfigManager::SaveConfig();
    m_activeDirectoryDirty = true;
}

// The argument is the member itself by reference, so SetActiveFilesList assigns the path to
// itself; clearing the member before that would empty the argument too.
void SupplementalLibrary::RebuildActiveList() { SetActiveFilesList(m_activeDirectory); }

// One past the highest position among the direct children, so gaps are not filled: 0 and 4 give 5,
// and a folder without entries gives 0.
int SupplementalLibrary::NextFreeIndex(const fs::path& parent) const {
    int next = 0;
    for (const auto& [entry, index] : m_indices)
        if (entry.parent_path() == parent) next = std::max(next, After(index));
    return next;
}

std::map<fs::path, int> SupplementalLibrary::NextFreeIndices() const {
    std::map<fs::path, int> next;
    for (const auto& [entry, index] : m_indices) {
        int& free = next[entry.parent_path()];
        free = std::max(free, After(index));
    }
    return next;
}

// A new path is registered as well as answered, and the folder's counter moves on: with 3 free,
// two new files get 3 and 4 without another pass over the table.
int SupplementalLibrary::IndexOf(const fs::path& p, std::map<fs::path, int>& nextFree) {
    auto found = m_indices.find(p);
    if (found == m_indices.end()) {
        int& free = nextFree[p.parent_path()];
        found = m_indices.emplace(p, free).first;
        free = After(free);
    }
    return found->second;
}

void SupplementalLibrary::CollectFolderFiles(const fs::path& absoluteFolder, int depth,
                                             std::map<fs::path, int>& nextFree) {
    if (depth > k_maxFolderDepth) return;
    const fs::path library = absoluteFolder.lexically_relative(ProgramDataFolder());
    // Every name gets a position of its own: one copied in from outside takes the next free
    // one, and of two names sharing one the later moves to the next free one, so that no
    // slide is hidden behind another. Right after a rename into another folder the entry
    // keeps its old index for MoveFilePath; both are shown until then.
    // The folder's next free position is kept up to date as names take one: looking it up
    // over the whole table for each name would make a large folder quadratic.
    int& nextInFolder = nextFree[library];
    // A multimap, because entries may share a position while m_settleSharedIndices is off; equal
    // keys keep the order of the listing.
    std::multimap<int, fs::path> ordered;
    for (const std::string& name : ListNames(absoluteFolder)) {
        const fs::path entry = library / name;
        auto found = m_indices.find(entry);
        if (found == m_indices.end() || (m_settleSharedIndices && ordered.count(found->second))) {
            // Say a and b share 2, c is new and 3 is free: a stays at 2, b takes 3, the counter
            // goes to 4 and c takes 4. The highest position in ordered counts too, so a name is
            // not placed before one already listed.
            const int free = std::max(nextInFolder, ordered.empty() ? 0 : After(ordered.rbegin()->first));
            found = m_indices.insert_or_assign(entry, free).first;
            nextInFolder = std::max(nextInFolder, After(free));
        }
        ordered.emplace(found->second, entry);
    }
    // A second pass, since the positions are final only now. With a.png at 0, sub at 1 and b.png
    // at 2, the deck is a.png, the files of sub, then b.png.
    for (const auto& [index, entry] : ordered) {
        const fs::path absolute = Absolute(entry);
        if (GetFileFormat(entry) == FOLDER && IsRealFolder(absolute))
            CollectFolderFiles(absolute, depth + 1, nextFree);
        else if (GetFileFormat(entry) != FOLDER)
            m_activeFiles.push_back(entry);
    }
}

SupplementalLibrary::SupplementalFileMap SupplementalLibrary::GetFiles() {
    Lock lock(m_mutex);
    return m_files;
}

SupplementalLibrary::PathList SupplementalLibrary::GetFolders() const {
    Lock lock(m_mutex);
    return m_folders;
}

std::map<fs::path, int> SupplementalLibrary::GetIndexMap() const {
    Lock lock(m_mutex);
    return m_indices;
}

int SupplementalLibrary::GetIndexByPath(const fs::path& p) {
    Lock lock(m_mutex);
    EnsureLoaded();
    auto found = m_indices.find(p);
    // The position is stored, so asking again gives the same one; p need not exist on disk.
    if (found == m_indices.end()) found = m_indices.emplace(p, NextFreeIndex(p.parent_path())).first;
    return found->second;
}

SupplementalLibrary::PathList SupplementalLibrary::GetActiveFilesList() const {
    Lock lock(m_mutex);
    return m_activeFiles;
}

fs::path SupplementalLibrary::GetActivePath() const {
    Lock lock(m_mutex);
    return m_activeDirectory;
}

bool SupplementalLibrary::GetIsActiveDirectoryDirty() const {
    Lock lock(m_mutex);
    return m_activeDirectoryDirty;
}

void SupplementalLibrary::SetIsActiveDirectoryDirty(bool dirty) {
    Lock lock(m_mutex);
    m_activeDirectoryDirty = dirty;
}

std::string SupplementalLibrary::GetPath(const std::string& fileName) {
    Lock lock(m_mutex);
    // GetFileFormat picks the list without regard to the extension's case, but the name itself
    // must match exactly: "A.PNG" does not find "A.png".
    for (const fs::path& file : m_files[GetFileFormat(fileName)])
        if (file.filename() == fs::path(fileName)) return file.string();
    return {};
}

bool SupplementalLibrary::HasFile(const std::string& fileName) {
    Lock lock(m_mutex);
    const fs::path stem = fs::path(fileName).stem();
    for (const fs::path& file : m_files[GetFileFormat(fileName)])
        if (file.stem() == stem) return true;
    return false;
}

// Reads the disk, not the table, and includes libraryPath itself if it exists. ImportSlideShow
// counts on that: with three names after the move, the new folder gets 3 - 1 = 2, the last
// position.
SupplementalLibrary::PathList SupplementalLibrary::Siblings(const fs::path& libraryPath) {
    PathList siblings;
    const fs::path parent = libraryPath.parent_path();
    for (const std::string& name : ListNames(Absolute(parent))) siblings.push_back(parent / name);
    return siblings;
}

// With every false only the first match goes; a path that is not in the list changes nothing.
void SupplementalLibrary::Remove(PathList& list, const fs::path& p, bool every) {
    if (every) {
        list.erase(std::remove(list.begin(), list.end(), p), list.end());
        return;
    }
    const auto found = std::find(list.begin(), list.end(), p);
    if (found != list.end()) list.erase(found);
}

fs::path SupplementalLibrary::FreeName(const fs::path& parent, const fs::path& name) const {
    std::error_code error;
    fs::path candidate = parent / name;
    // A name is taken if the disk or the table has it, and symlink_status makes a dangling link
    // count as well. With deck on disk and deck2 in the table the result is deck3; each try starts
    // from the original name, so the digits do not pile up.
    for (int n = 2; fs::exists(fs::symlink_status(Absolute(candidate), error)) || m_indices.count(candidate); ++n)
        candidate = parent / (name.stem().string() + std::to_string(n) + name.extension().string());
    return candidate;
}
