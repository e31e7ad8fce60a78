#pragma once
// The user's catalogue of volume projects: one entry per project name, the hashes that name
// projects and two lists of library folders ("A\B" form), kept as
// "QvistorProjectsLibrary.json" in the program-data folder. Every call takes the library's
// lock, so the frame thread and the IPC listener may share it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CSharpCallback;

class VolumeLibrary {
public:
    struct LibraryEntry {
        enum Type : int32_t { DENSE = 0, SPARSE = 1 };
        Type type = DENSE;
        std::string path;
        std::string displayPath;
        std::string notes;
        std::string name;
        std::string voxelSize;
        // Base64 text of a small encoded picture; empty when none was stored.
        std::string thumbnail;
        std::string creationDate;
        std::string dataType;
        int32_t grade = 0;
        bool mandatory = false;
        bool local = true;

        static std::string GetTypeString(Type type);
    };

    static constexpr const char* k_fileName = "QvistorProjectsLibrary.json";
    // Where the index lives: k_fileName in the program-data folder.
    static std::filesystem::path GetIndexPath();

    VolumeLibrary();
    ~VolumeLibrary();

    // Rebuilds the state from the index (made or migrated first), adds the mandatory projects
    // and saves. An index that cannot be read is kept aside and never overwritten by the empty
    // library; false then.
    bool ReloadLibrary();
    // False when the index could not be replaced; the old one then stays as it was.
    bool SaveLibrary();
    // Whether the state holds the index: after a reload that read it. Until then the lookups
    // answer from an empty library, and every change (and SaveLibrary) reads the index first,
    // so that a library made and changed at once (a script's) keeps the entries it had.
    bool IsLoaded() const;
    std::string GetFilePath();

    LibraryEntry GetEntry(const std::string& name) const;
    // The first entry whose path is the text byte for byte, else one naming the same file,
    // else one naming the same project file (an entry holding the project's folder).
    LibraryEntry GetEntryFromPath(const std::string& path) const;
    LibraryEntry GetProjectByHash(const std::string& hash) const;
    // The entry a presentation or a narration means by a project's hash and name: the one the
    // hash names, else the one of that name. A project converted here has no hash in the
    // library (the store's project hash is the same blank text for every project), so the
    // name is what finds it.
    LibraryEntry GetProjectByHashOrName(const std::string& hash, const std::string& name) const;
    // Whether a hash tells projects apart: not empty and not the store's blank hash.
    static bool IsDistinctHash(const std::string& hash);
    std::string GetHashByProject(const std::string& name) const;
    std::vector<LibraryEntry> GetLibraryEntries() const;
    bool HasEntry(const std::string& name) const;
    // The entry of the project file at `path` (or in the project folder `path`): the one whose
    // path names it, else a new one (saved) holding the project file, named after its stem, with " (2)", " (3)" ... when another file holds
    // that name already: two projects of one name in different folders never share an entry.
    LibraryEntry EnsureEntryForPath(const std::string& path);
    bool HasProjectFile(const std::string& path) const;

    // Nothing when the name is empty. With `save` writes the index and reloads it; false when
    // the save failed (the entry stays in memory).
    bool PutEntry(const LibraryEntry& entry, const std::string& hash = "", bool save = true);
    // False for an unknown name or a failed save.
    bool DeleteEntry(const std::string& name);
    // Renames the project file of the entry at `projectPath` (every file of its project with
    // it: .qvm, .bak, .qvk ...) to `newName` in its folder, and the entry with them. Refused,
    // with nothing changed, when `newName` is no plain file name, is taken by a file there
    // (any NEW.* or .NEW.*) or by another entry, or when
    // the project is open in this or another process. An Imaris project's file keeps its
    // name; only the entry is renamed. The entry's new path, or empty.
    std::string RenameEntry(const std::string& newName, const std::string& projectPath);
    LibraryEntry CreateEntryFromPath(std::string path, std::string name, std::string folder = "", bool synced = false);

    void AddFolder(const std::string& folder, bool synced = false, bool save = true);
    void DeleteFolder(const std::string& folder, bool deleteEntries = true, bool synced = false, bool save = true);
    void UpdateFolder(const std::string& oldFolder, const std::string& newFolder, bool synced = false);
    std::vector<std::string> GetFolders(bool synced = false) const;

    void SetRemoteProjectOpenedCallback(CSharpCallback* callback);
    void TriggerRemoteProjectOpenedCallback(const std::string& name);

private:
    // Reads the index unless the state holds it already; false (logged) when it cannot be
    // read, and the change that asked is then not made.
    bool EnsureLoaded();
    // As GetEntryFromPath, under the lock.
    std::map<std::string, LibraryEntry>::const_iterator FindByPath(const std::string& path) const;
    bool InitLibrary();
    bool AddMandatoryProjects();
    std::vector<std::string>& Folders(bool synced) { return synced ? m_syncedFolders : m_folders; }

    std::map<std::string, LibraryEntry> m_entries;
    std::map<std::string, std::string> m_hashes;
    std::vector<std::string> m_folders;
    std::vector<std::string> m_syncedFolders;
    // Guards the maps, lists and the file work; operations nest (a put saves and reloads).
    mutable std::recursive_mutex m_mutex;
    CSharpCallback* m_remoteProjectOpenedCallback = nullptr;
    bool m_migratedFromProjectLibrary = false;
    // Set by a reload that read the index; a reload that could not clears it.
    bool m_loaded = false;
    // Set while an index that could not be read or kept aside is on disk: saving would lose it.
    bool m_indexUnreadable = false;
};
