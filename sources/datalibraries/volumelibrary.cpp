/*
 * Keeps the volume library's index in memory as entries by name, names by hash and two folder
 * lists, and writes it to disk as a whole. Methods that change entries or folders call
 * EnsureLoaded first, which reads the index on first use, then change the containers and save.
 * ReloadLibrary prepares the file, parses it and adds the mandatory projects. Plain lookups answer
 * from memory without reading the index. One recursive mutex guards the state, as the methods call
 * one another while holding it.
 */
#include "datalibraries/volumelibrary.h"

#include <algorithm>
#include <system_error>

#include "datalibraries/indexfile.h"
#include "datalibraries/volumelibraryfiles.h"
#include "datalibraries/volumelibraryjson.h"
#include "voxels/projectsampletypes.h"
#include "kzframework/kzassert.h"
#include "kzframework/jsontext.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"
#include "platform/csharpcallback.h"
#include "projectfileio/projectio.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

std::filesystem::path InProgramData(const std::string& name) {
    return KZ::FileSystem::GetAbsolutePath(name, KZ::Location::ProgramData);
}

std::filesystem::path IndexPath() { return InProgramData(VolumeLibrary::k_fileName); }

// Brings different spellings of one file to the same text so that they can be compared. An empty
// path comes back empty, which FindByPath takes as nothing to look for.
std::string NormalisedPath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) absolute = std::filesystem::path(path);
    // Resolves links and ".." where the file exists; a path that no longer exists still
    // compares by its lexical normal form.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : canonical).string();
}

// The project file a path names (the file itself, or the one in a project folder), normalised;
// empty when it names no project.
std::string ProjectFile(const std::string& path) {
    if (path.empty()) return {};
    const std::filesystem::path file = ProjectIO::ProjectFileOf(path);
    return file.empty() ? std::string() : NormalisedPath(file.string());
}

// F itself or a path below it ("F\...").
bool IsUnder(const std::string& path, const std::string& folder) {
    // The separator belongs to the prefix: with the folder "A", the path "A\B" lies below it and
    // "AB" does not.
    return path == folder || path.rfind(folder + "\\", 0) == 0;
}

// UpdateFolder calls this only for text that begins with `from`, so the first match is the one at
// the start: "A\A" with A replaced by C gives "C\A".
void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
}

// Handed to VolumeLibraryJson::Read, which calls it with an entry and its citation. A failure is
// only logged and returns nothing, so it cannot by itself make the reload fail.
void WriteCitation(const VolumeLibrary::LibraryEntry& entry, const std::string& citation) {
    ProjectIO::Project project;
    const KZ::Status opened = ProjectIO::OpenProject(entry.path, ProjectIO::OpenMode::ReadWrite, project);
    if (!opened.IsOk()) Print(LogError, "%s", opened.GetMessage().c_str());
    if (project.IsEmpty() || !project.GetDBAccessor().PutString("citation", citation)) {
        Print(LogWarning, "The citation of %s could not be stored in its project", entry.name.c_str());
        return;
    }
    project.Close();
}

}  // namespace

std::string VolumeLibrary::LibraryEntry::GetTypeString(Type type) {
    switch (type) {
    case DENSE: return "dense";
    case SPARSE: return "sparse";
    }
    return "";
}

VolumeLibrary::VolumeLibrary() = default;
VolumeLibrary::~VolumeLibrary() = default;

// Sees to it that there is an index to read: first whatever RestoreInterruptedSave can settle,
// then a copy of an older library, then an empty object. When both older files exist, only the
// first name in the list is used.
bool VolumeLibrary::InitLibrary() {
    Lock lock(m_mutex);
    // Cleared on each call, so it is true only after a call that itself copied
    // ProjectLibrary.json. ReloadLibrary passes it on to the parser.
    m_migratedFromProjectLibrary = false;
    const std::filesystem::path index = IndexPath();
    if (IndexFile::RestoreInterruptedSave(index)) return true;
    std::error_code error;
    for (const char* older : {"QvistorLibrary.json", "ProjectLibrary.json"}) {
        const std::filesystem::path source = InProgramData(older);
        if (!std::filesystem::is_regular_file(source, error)) continue;
        // The older file is copied, never moved: it stays for older versions.
        std::string text, reason;
        // A failed copy ends the call, without trying the next name or writing an empty index in
        // place of the user's list.
        if (!IndexFile::ReadAll(source, text, reason) || !IndexFile::Replace(index, text)) {
            Print(LogError, "The volume library cannot be migrated from %s", source.string().c_str());
            return false;
        }
        m_migratedFromProjectLibrary = std::string(older) == "ProjectLibrary.json";
        return true;
    }
    return IndexFile::Replace(index, "{}");
}

bool VolumeLibrary::ReloadLibrary() {
    {
        Lock lock(m_mutex);
        const bool initialised = InitLibrary();
        // Everything is emptied before the read, so a failed reload leaves a library that counts
        // as not loaded.
        m_loaded = false;
        m_entries.clear();
        m_hashes.clear();
        m_folders.clear();
        m_syncedFolders.clear();
        const std::filesystem::path index = IndexPath();
        std::string text, reason;
        std::error_code error;
        // A failed InitLibrary ends the reload only when there is no index at all; one that exists
        // is still read.
        if (!initialised && !std::filesystem::exists(index, error)) {
            Print(LogError, "The volume library %s cannot be created; it stays in memory only",
                  index.string().c_str());
            return false;
        }
        // Parsed into a local and swapped in at the end, so an index that fails half-way leaves
        // nothing of itself in the members.
        VolumeLibraryJson::Content content;
        if (!IndexFile::ReadAll(index, text, reason) ||
            !VolumeLibraryJson::Read(text, m_migratedFromProjectLibrary, content, reason, WriteCitation)) {
            std::filesystem::path keptAs;
            m_indexUnreadable = !IndexFile::KeepAside(index, &keptAs);
            Print(LogWarning, "Failed to parse volume library: %s", reason.c_str());
            if (m_indexUnreadable)
                Print(LogError, "The volume library %s stays as it is and is not saved over", index.string().c_str());
            else
                Print(LogError, "The unreadable volume library is kept as %s", keptAs.string().c_str());
            Print(LogWarning, "File:%s\nline:%d\n", __FILE__, __LINE__);
            return false;
        }
        m_indexUnreadable = false;
        // Has to be set before the calls below: SaveLibrary goes through EnsureLoaded, which would
        // otherwise start this reload again.
        m_loaded = true;
        m_entries.swap(content.entries);
        m_hashes.swap(content.hashes);
        m_folders.swap(content.folders);
        m_syncedFolders.swap(content.syncedFolders);
    }
    Lock lock(m_mutex);
    AddMandatoryProjects();
    return SaveLibrary();
}

// On a library not read yet, EnsureLoaded reloads, and the reload calls SaveLibrary again. That
// inner call finds m_loaded set and goes straight to writing, so the recursion ends there.
bool VolumeLibrary::SaveLibrary() {
    Lock lock(m_mutex);
    // A library that never read its index would write its few entries over the user's list.
    if (!EnsureLoaded()) return false;
    if (m_indexUnreadable) {
        Print(LogError, "The volume library is not saved: its index could not be read and is kept as it is");
        return false;
    }
    return IndexFile::Replace(IndexPath(), VolumeLibraryJson::Write(m_entries, m_hashes, m_folders, m_syncedFolders));
}

bool VolumeLibrary::IsLoaded() const {
    Lock lock(m_mutex);
    return m_loaded;
}

bool VolumeLibrary::EnsureLoaded() {
    Lock lock(m_mutex);
    if (m_loaded) return true;
    // The reload's result is not used, because it is also false when the index was read but the
    // save after it failed. The list is usable then, and m_loaded tells the two cases apart.
    ReloadLibrary();
    if (!m_loaded)
        Print(LogError, "The volume library %s could not be read; it is not changed", IndexPath().string().c_str());
    return m_loaded;
}

// Runs InitLibrary first, so the file is there for the caller if it could be made; GetIndexPath
// only names it.
std::string VolumeLibrary::GetFilePath() {
    InitLibrary();
    return IndexPath().string();
}

// Returns a copy that stays valid after the lock is released. An empty name in it means that
// nothing was found, which is what the callers here test.
VolumeLibrary::LibraryEntry VolumeLibrary::GetEntry(const std::string& name) const {
    Lock lock(m_mutex);
    const auto found = m_entries.find(name);
    return found == m_entries.end() ? LibraryEntry{} : found->second;
}

VolumeLibrary::LibraryEntry VolumeLibrary::GetEntryFromPath(const std::string& path) const {
    Lock lock(m_mutex);
    const auto found = FindByPath(path);
    return found == m_entries.end() ? LibraryEntry{} : found->second;
}

// Three passes from cheap to loose: the stored text, the normalised path, then the project file a
// path stands for. The later ones work out a path for entry after entry and may ask the disk, so
// they run only when the exact text is not found. The caller must hold the lock while it uses the
// iterator, which points into m_entries.
std::map<std::string, VolumeLibrary::LibraryEntry>::const_iterator VolumeLibrary::FindByPath(
    const std::string& path) const {
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->second.path == path) return it;
    const std::string wanted = NormalisedPath(path);
    if (wanted.empty()) return m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (NormalisedPath(it->second.path) == wanted) return it;
    // An entry an older version stored as its project's folder names the file inside it.
    const std::string file = ProjectFile(path);
    if (file.empty()) return m_entries.end();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (ProjectFile(it->second.path) == file) return it;
    return m_entries.end();
}

// A hash whose name has no entry any more also gives an empty entry, as GetEntry looks the name up
// afresh.
VolumeLibrary::LibraryEntry VolumeLibrary::GetProjectByHash(const std::string& hash) const {
    Lock lock(m_mutex);
    const auto found = m_hashes.find(hash);
    return found == m_hashes.end() ? LibraryEntry{} : GetEntry(found->second);
}

// False for an empty hash and for one made of NUL bytes alone, as neither holds a character that
// could tell projects apart.
bool VolumeLibrary::IsDistinctHash(const std::string& hash) {
    return hash.find_first_not_of('\0') != std::string::npos;
}

// The hash goes first because it still finds a project after RenameEntry gave it another name. The
// name decides when the hash is blank or unknown.
VolumeLibrary::LibraryEntry VolumeLibrary::GetProjectByHashOrName(const std::string& hash,
                                                                  const std::string& name) const {
    Lock lock(m_mutex);
    if (IsDistinctHash(hash))
        if (LibraryEntry byHash = GetProjectByHash(hash); !byHash.name.empty()) return byHash;
    return GetEntry(name);
}

// The map leads from hash to name, so the way back is a search through it.
std::string VolumeLibrary::GetHashByProject(const std::string& name) const {
    Lock lock(m_mutex);
    for (const auto& [hash, project] : m_hashes)
        if (project == name) return hash;
    return "";
}

std::vector<VolumeLibrary::LibraryEntry> VolumeLibrary::GetLibraryEntries() const {
    Lock lock(m_mutex);
    std::vector<LibraryEntry> entries;
    entries.reserve(m_entries.size());
    for (const auto& [name, entry] : m_entries) entries.push_back(entry);
    return entries;
}

bool VolumeLibrary::HasEntry(const std::string& name) const {
    Lock lock(m_mutex);
    return m_entries.count(name) != 0;
}

// Compares the stored text only; GetEntryFromPath also accepts other spellings of a path.
bool VolumeLibrary::HasProjectFile(const std::string& path) const {
    Lock lock(m_mutex);
    for (const auto& [name, entry] : m_entries)
        if (entry.path == path) return true;
    return false;
}

// Looks up and adds under one lock, so two threads asking for the same path cannot both add an
// entry.
VolumeLibrary::LibraryEntry VolumeLibrary::EnsureEntryForPath(const std::string& path) {
    const Lock lock(m_mutex);
    if (!EnsureLoaded()) return {};
    std::error_code error;
    std::string full = ProjectFile(path);
    // A path that names no project is still recorded, as an absolute path.
    if (full.empty()) full = std::filesystem::absolute(std::filesystem::path(path), error).string();
    if (LibraryEntry known = GetEntryFromPath(full); !known.name.empty()) return known;
    const std::string stem = std::filesystem::path(full).stem().string();
    LibraryEntry entry;
    entry.path = full;
    entry.name = stem;
    // With "Scan" and "Scan (2)" taken, the loop tries both and ends at "Scan (3)".
    for (int n = 2; HasEntry(entry.name); ++n) entry.name = stem + " (" + std::to_string(n) + ")";
    PutEntry(entry, "", true);
    return entry;
}

std::filesystem::path VolumeLibrary::GetIndexPath() { return IndexPath(); }

// An entry without a name is skipped and counts as success. With save false the change lives in
// memory only, which lets a caller put several entries and write once; a reload before that write
// drops them.
bool VolumeLibrary::PutEntry(const LibraryEntry& entry, const std::string& hash, bool save) {
    if (entry.name.empty()) return true;
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    m_entries[entry.name] = entry;
    if (!hash.empty()) m_hashes[hash] = entry.name;
    if (!save) return true;
    return SaveLibrary() && ReloadLibrary();
}

bool VolumeLibrary::DeleteEntry(const std::string& name) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return false;
    if (!HasEntry(name)) {
        Print(LogError, "No such entry in the volume library: %s", name.c_str());
        return false;
    }
    m_entries.erase(name);
    // A hash left behind would lead GetProjectByHash to a name without an entry.
    for (auto it = m_hashes.begin(); it != m_hashes.end(); ++it)
        if (it->second == name) {
            m_hashes.erase(it);
            break;
        }
    // The reload runs AddMandatoryProjects, so a deleted mandatory project returns as long as its
    // file is in that folder.
    return SaveLibrary() && ReloadLibrary();
}

// Checks name and path before touching a file, then renames the files, changes the entry and
// saves. The result is the entry's path, or empty when it was refused or failed. The lock is held
// throughout, so no other thread can change m_entries while `found` is in use.
std::string VolumeLibrary::RenameEntry(const std::string& newName, const std::string& projectPath) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return "";
    const auto found = FindByPath(projectPath);
    if (found == m_entries.end()) {
        Print(LogError, "No entry of the volume library has the project file %s", projectPath.c_str());
        return "";
    }
    if (!ProjectIO::IsPlainProjectName(newName) || newName.find('\\') != std::string::npos) {
        Print(LogError, "\"%s\" is not a plain project name; nothing was renamed", newName.c_str());
        return "";
    }
    // Two entries of one name would leave one of them (and its notes) behind.
    if (newName != found->first && HasEntry(newName)) {
        Print(LogError, "Another entry of the volume library is called \"%s\"; nothing was renamed", newName.c_str());
        return "";
    }
    // A copy, because erasing `found` below destroys the entry while its name is still needed to
    // correct the hashes.
    const LibraryEntry old = found->second;
    // The entry may hold the project's folder (older versions stored what was opened): the
    // files renamed are the project file in it and its metadata, never the folder.
    const std::string file = ProjectFile(old.path);
    if (file.empty() || !ProjectIO::IsAProjectFile(file)) {
        Print(LogError, "The entry \"%s\" names no project that can be opened (%s); nothing was renamed",
              old.name.c_str(), old.path.c_str());
        return "";
    }
    const std::filesystem::path oldFile(file);
    // An Imaris file is the instrument's own: only its entry takes the new name, and keeps
    // naming the file.
    const bool imaris = oldFile.extension() == ".ims";
    // The folder stays the same: "data\Old.qvg" renamed to "New" becomes "data\New.qvg".
    const std::filesystem::path newFile = imaris ? oldFile : oldFile.parent_path() / (newName + ".qvg");
    // Collects the renames made, so that UndoRenames can reverse them if the index cannot be
    // saved. It stays empty for an Imaris file.
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved;
    if (!imaris) {
        if (ProjectIO::WasProjectFileOpened(oldFile)) {
            Print(LogError, "%s is open in the engine or another program; close it first. Nothing was renamed",
                  file.c_str());
            return "";
        }
        if (!VolumeLibraryFiles::SettleMetadata(oldFile)) {
            Print(LogError, "The metadata of %s could not be brought into its archive; nothing was renamed",
                  file.c_str());
            return "";
        }
        std::string why;
        if (!VolumeLibraryFiles::RenameProjectFiles(oldFile, newFile, moved, why)) {
            Print(LogError, "%s; nothing was renamed", why.c_str());
            return "";
        }
    }
    LibraryEntry renamed = old;
    renamed.name = newName;
    renamed.path = newFile.string();
    // Without this mark DeleteFolder may erase the entry like any other.
    renamed.mandatory = false;
    // Entries and hashes change together, so both are copied for the way back.
    const auto entries = m_entries;
    const auto hashes = m_hashes;
    // Erased before the insert: when the new name equals the old one, the other order would erase
    // the entry just written.
    m_entries.erase(found);
    m_entries[newName] = renamed;
    for (auto& [hash, name] : m_hashes)
        if (name == old.name) {
            name = newName;
            break;
        }
    if (!SaveLibrary()) {
        // The index still names the old files: they take their names back.
        m_entries = entries;
        m_hashes = hashes;
        VolumeLibraryFiles::UndoRenames(moved);
        Print(LogError, "The volume library could not be saved; %s keeps its name", file.c_str());
        return "";
    }
    return renamed.path;
}

// Only builds and returns the entry; PutEntry is what records it. The library itself changes just
// when the folder is not listed yet.
VolumeLibrary::LibraryEntry VolumeLibrary::CreateEntryFromPath(std::string path, std::string name, std::string folder,
                                                               bool synced) {
    Lock lock(m_mutex);
    LibraryEntry entry;
    entry.path = path;
    entry.name = name;
    entry.displayPath = folder;
    // The entry is made in any case; the folder joins only a library that was read.
    if (!EnsureLoaded()) return entry;
    std::vector<std::string>& folders = Folders(synced);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
        DeleteFolder(folder, false, synced, true);
        Folders(synced).push_back(folder);
        AddMandatoryProjects();
        SaveLibrary();
    }
    return entry;
}

void VolumeLibrary::AddFolder(const std::string& folder, bool synced, bool save) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return;
    // Taken out first, so the folder is never listed twice; it then stands at the end of the list.
    // Entries are left alone.
    DeleteFolder(folder, false, synced, save);
    Folders(synced).push_back(folder);
    AddMandatoryProjects();
    if (save) SaveLibrary();
}

// Takes a folder and all folders below it out of one list, chosen by `synced`. With deleteEntries
// the entries shown there go too, except that outside the synced case a mandatory one stays and
// loses its displayPath.
void VolumeLibrary::DeleteFolder(const std::string& folder, bool deleteEntries, bool synced, bool save) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return;
    std::vector<std::string>& folders = Folders(synced);
    std::vector<std::string> kept;
    for (const std::string& f : folders)
        if (!IsUnder(f, folder)) kept.push_back(f);
    folders.swap(kept);
    if (deleteEntries)
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (!IsUnder(it->second.displayPath, folder)) {
                ++it;
            } else if (!synced && it->second.mandatory) {
                it->second.displayPath.clear();
                ++it;
            } else {
                // erase returns the next position, so only the branches that keep an entry step
                // forward.
                it = m_entries.erase(it);
            }
        }
    if (save) SaveLibrary();
}

// Renames a folder in place, so the list keeps its order. With "A" renamed to "C", "A\B" becomes
// "C\B". Nothing changes when the new name is already listed, which would merge two folders. An
// old folder not listed itself still has its subfolders and entries renamed.
void VolumeLibrary::UpdateFolder(const std::string& oldFolder, const std::string& newFolder, bool synced) {
    Lock lock(m_mutex);
    if (!EnsureLoaded()) return;
    std::vector<std::string>& folders = Folders(synced);
    if (std::find(folders.begin(), folders.end(), newFolder) != folders.end()) return;
    const auto first = std::find(folders.begin(), folders.end(), oldFolder);
    if (first != folders.end()) *first = newFolder;
    for (std::string& f : folders)
        if (f.rfind(oldFolder + "\\", 0) == 0) ReplaceFirst(f, oldFolder, newFolder);
    for (auto& [name, entry] : m_entries)
        if (IsUnder(entry.displayPath, oldFolder)) ReplaceFirst(entry.displayPath, oldFolder, newFolder);
    SaveLibrary();
}

std::vector<std::string> VolumeLibrary::GetFolders(bool synced) const {
    Lock lock(m_mutex);
    return synced ? m_syncedFolders : m_folders;
}

// Keeps the bare pointer, so the callback must live for as long as it is set; null turns the
// notice off.
void VolumeLibrary::SetRemoteProjectOpenedCallback(CSharpCallback* callback) {
    Lock lock(m_mutex);
    m_remoteProjectOpenedCallback = callback;
}

void VolumeLibrary::TriggerRemoteProjectOpenedCallback(const std::string& name) {
    CSharpCallback* callback = nullptr;
    {
        Lock lock(m_mutex);
        // Copied under the lock and called after its release: a callback that waits for another
        // thread using the library would otherwise block both.
        callback = m_remoteProjectOpenedCallback;
    }
    if (callback) callback->PerformVoidCallbackStringArg(name);
}

// Adds the projects in the mandatory folder whose names the library lacks. An entry that already
// has the name wins, even when it names another file.
bool VolumeLibrary::AddMandatoryProjects() {
    Lock lock(m_mutex);
    const std::filesystem::path folder = InProgramData("mandatory");
    std::vector<std::string> files;
    KZ::FileSystem::GetFileList((folder / "*.qvg").string(), files);
    for (const std::string& file : files) {
        const std::string name = std::filesystem::path(file).stem().string();
        if (name.empty() || m_entries.count(name)) continue;
        LibraryEntry entry;
        entry.name = name;
        // operator/ yields `file` alone when that is already absolute, so a listing of bare names
        // and one of full paths both work.
        entry.path = (folder / file).string();
        entry.mandatory = true;
        std::string hash;
        ProjectIO::Project project;
        const KZ::Status opened = ProjectIO::OpenProject(entry.path, ProjectIO::OpenMode::ReadOnly, project);
        if (!opened.IsOk()) Print(LogError, "%s", opened.GetMessage().c_str());
        // A project that could not be opened is entered all the same, without date, type and hash.
        // Later runs skip it, because its name is known by then.
        if (!project.IsEmpty()) {
            entry.creationDate = project.GetProjectCreationTime();
            entry.dataType = ProjectIO::GetDataTypeAsString(project.GetDataType());
            hash = project.GetProjectHash();
            project.Close();
        }
        m_entries[name] = entry;
        // The blank hash every standard project reports would make all of them one project.
        if (IsDistinctHash(hash)) m_hashes[hash] = name;
        // A library that cannot be saved stops here rather than adding what it cannot keep.
        if (!SaveLibrary()) return false;
    }
    return true;
}
