#pragma once
// What the Python and the teleprompter script libraries share: an ordered list of named
// scripts in one folder of the program-data location, kept in a binary records file that is
// rewritten whole (through a temporary file) after every change. Names are compared byte for
// byte; the first record of a name counts. One thread at a time.
#include <filesystem>
#include <string>
#include <vector>

#include "datalibraries/scriptrecords.h"

using PathList = std::vector<std::filesystem::path>;

class ScriptLibrary {
public:
    struct Layout {
        const char* folder;       // "pythonScripts" or "scripts"
        const char* recordsName;  // the records file inside the folder
        const char* extension;    // ".py" or ".txt"
        bool withReserved;        // records carry the third text
    };

    // Rebuilds the list: the records file when it exists, else a scan of the folder (then
    // saved); a missing folder is created and the list stays empty. A records file that
    // cannot be parsed is moved aside (GetKeptAside names where) so that no save replaces
    // it; the next reload then scans the folder. False, with an empty list that is never
    // saved, when the file could not be read.
    bool ReloadLibrary();
    // Whether the list holds the records file (a reload read it, or scanned the folder). Until
    // then the lookups answer from an empty list, and every change reads the file first: a
    // library made and changed at once keeps the scripts it had.
    bool IsLoaded() const { return m_loaded; }
    // Where the last reload moved a damaged records file; empty when it did not.
    const std::filesystem::path& GetKeptAside() const { return m_keptAside; }
    PathList GetScriptNames() const;
    bool HasScript(const std::string& name) const;
    void DecreasePosition(const std::string& name);
    void IncreasePosition(const std::string& name);
    // Deletes the script's file (only for a name that can be a file name) and its record.
    void RemoveScript(const std::string& name);
    bool GetIsDirty() const { return m_isDirty; }
    void SetIsDirty(bool dirty) { m_isDirty = dirty; }

    const std::vector<ScriptRecord>& GetRecords() const { return m_records; }
    // "folder/NAME.ext", below the program-data location.
    std::string ScriptFile(const std::string& name) const;
    std::string RecordsFile() const;

protected:
    explicit ScriptLibrary(const Layout& layout) : m_layout(layout) {}
    ~ScriptLibrary() = default;

    // Writes the records file whole through a temporary file; false (logged) when it could
    // not be written, and the old file then stays as it was.
    bool Save() const;
    // Reads the records unless the list holds them; false (logged) when they cannot be read.
    bool EnsureLoaded();
    // The index of the first record of that name, or -1.
    int Find(const std::string& name) const;
    void Move(const std::string& name, int step);

    Layout m_layout;
    std::vector<ScriptRecord> m_records;
    std::filesystem::path m_keptAside;
    // Set while the records file on disk was not read: saving the list would replace it.
    bool m_unread = false;
    bool m_loaded = false;
    bool m_isDirty = false;
};
