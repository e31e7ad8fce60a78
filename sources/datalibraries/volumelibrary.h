#pragma once
// The library of projects the user has opened: one entry per project name with its file
// path, thumbnail and a few descriptive texts, kept as a JSON index in the program-data
// folder. Frame thread only.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

class VolumeLibrary {
public:
    struct LibraryEntry {
        std::string name;
        std::string path;
        // Base64 text of a PNG picture; empty when none was stored.
        std::string thumbnail;
        std::string creationDate;
        std::string dataType;
        std::string notes;
        bool mandatory = false;
        bool local = true;
    };

    VolumeLibrary();
    // Loads the index from the program-data folder; a missing or damaged index gives an
    // empty library (a damaged one is reported and kept aside, never overwritten unread).
    void ReloadLibrary();

    bool HasEntry(const std::string& name) const;
    // The entry stored under `name`; an empty entry when absent.
    LibraryEntry GetEntry(const std::string& name) const;
    // The entry whose path names the same file as `path` (compared as full, normalised
    // paths); an empty entry (local) when none does.
    LibraryEntry GetEntryFromPath(const std::string& path) const;
    std::vector<LibraryEntry> GetLibraryEntries() const;
    // The entry of the project file at `path`: the one whose path names it, else a new one
    // (saved) named after the file's stem, with " (2)", " (3)" ... when another file holds
    // that name already: two projects of one name in different folders never share an entry.
    LibraryEntry EnsureEntryForPath(const std::string& path);
    // Nothing when the entry's name is empty. Stores it under its name, records the hash when
    // given, and with `save` writes the index and reloads it. False when saving failed.
    bool PutEntry(const LibraryEntry& entry, const std::string& hash, bool save);
    // The name of the entry recorded with this hash; empty when none.
    std::string GetProjectByHash(const std::string& hash) const;

    // The host's callback for a remote project being opened.
    void SetRemoteProjectOpenedCallback(std::function<void(const std::string&)> callback) {
        m_remoteOpened = std::move(callback);
    }
    void TriggerRemoteProjectOpenedCallback(const std::string& name);

    // Where the index lives.
    static std::filesystem::path GetIndexPath();

private:
    bool Save() const;

    std::vector<LibraryEntry> m_entries;
    std::map<std::string, std::string> m_hashes;
    std::function<void(const std::string&)> m_remoteOpened;
};
