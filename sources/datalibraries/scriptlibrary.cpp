/*
 * Keeps an ordered list of script records in memory and mirrors it in one binary file.
 * ReloadLibrary fills the list from that file or, without one, from the folder; EnsureLoaded runs
 * it before a change, and Save writes the whole list back through ScriptRecords. m_loaded links
 * the three: Save refuses until a reload has succeeded, so a list that was never read cannot
 * replace the one on disk. Derived classes change m_records directly and must keep the same order:
 * EnsureLoaded, change, Save.
 */
#include "datalibraries/scriptlibrary.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "datalibraries/indexfile.h"
#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

// Far above any list a user keeps; a larger file is not read into memory.
constexpr uintmax_t k_maxRecordsBytes = uintmax_t(64) << 20;

std::filesystem::path AbsoluteScriptPath(const std::string& relative) {
    return KZ::FileSystem::GetAbsolutePath(relative, KZ::Location::ProgramData);
}

}  // namespace

std::string ScriptLibrary::ScriptFile(const std::string& name) const {
    return std::string(m_layout.folder) + "/" + name + m_layout.extension;
}

std::string ScriptLibrary::RecordsFile() const { return std::string(m_layout.folder) + "/" + m_layout.recordsName; }

bool ScriptLibrary::ReloadLibrary() {
    m_records.clear();
    m_keptAside.clear();
    m_unread = false;
    m_loaded = false;
    const std::filesystem::path folder = AbsoluteScriptPath(m_layout.folder);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) QVWARN("Cannot create %s: %s", folder.string().c_str(), error.message().c_str());
        // The empty list counts as loaded even when the folder could not be made; Save tries to
        // create it again.
        m_loaded = true;
        return true;
    }
    m_isDirty = true;
    const std::filesystem::path records = AbsoluteScriptPath(RecordsFile());
    if (!std::filesystem::exists(records, error)) {
        std::vector<std::string> names;
        KZ::FileSystem::GetFileList(folder.string() + "/*" + m_layout.extension, names);
        for (const std::string& file : names) {
            // stem() gives "Talk" for a bare "Talk.py" as well as for a full path to it.
            const std::string name = std::filesystem::path(file).stem().string();
            ScriptRecord record;
            record.name = name;
            // Nothing in this class opens a script through this path: ScriptFile builds the file's
            // name from the record's name.
            record.path = std::string(m_layout.folder) + "/" + name;
            m_records.push_back(std::move(record));
        }
        m_loaded = true;
        Save();
        return true;
    }
    const uintmax_t size = std::filesystem::file_size(records, error);
    std::string bytes, reason;
    if (error) {
        reason = "its size cannot be read";
    } else if (size > k_maxRecordsBytes) {
        reason = "it is larger than any list of scripts";
    } else {
        std::ifstream in(records, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // Both tests are needed: a stream that did not open is neither good nor at its end, which
        // the sizes alone would not show for an empty file, and a short read shows only in the
        // sizes.
        if (!(in.good() || in.eof()) || bytes.size() != size) {
            // Not read is not damaged: the file stays where it is, and nothing saves over it.
            m_unread = true;
            Print(LogError, "IO Error: %s: the file cannot be read", RecordsFile().c_str());
            return false;
        }
    }
    if (reason.empty() && ScriptRecords::Parse(bytes.data(), bytes.size(), m_layout.withReserved, m_records, reason)) {
        m_loaded = true;
        return true;
    }
    // Parse fills m_records directly, so a failure in record 3 leaves records 0 to 2 in the list.
    m_records.clear();
    // Kept under another name: the next save writes a new list instead of replacing it.
    if (!IndexFile::KeepAside(records, &m_keptAside)) {
        m_unread = true;
        Print(LogError, "IO Error: %s: %s; it stays as it is and is not saved over", RecordsFile().c_str(),
              reason.c_str());
        return false;
    }
    QVASSERT(false, "IO Error: %s: %s; it is kept as %s", RecordsFile().c_str(), reason.c_str(),
             m_keptAside.string().c_str());
    // The list stays unloaded, so the change that led here is refused. The next reload finds no
    // records file and scans the folder.
    return false;
}

bool ScriptLibrary::EnsureLoaded() {
    if (m_loaded || ReloadLibrary()) return true;
    Print(LogError, "The script list %s could not be read; it is not changed", RecordsFile().c_str());
    return false;
}

// Leaves the list in memory as it is when writing fails; undoing the change is up to the caller.
bool ScriptLibrary::Save() const {
    // Never the few records of a library that did not read its file over the user's list.
    if (!m_loaded) {
        Print(LogError, "The script list is not saved: %s was not read", RecordsFile().c_str());
        return false;
    }
    if (m_unread) {
        Print(LogError, "The script list is not saved: %s could not be read and stays as it is", RecordsFile().c_str());
        return false;
    }
    const std::string bytes = ScriptRecords::Serialise(m_records, m_layout.withReserved);
    const std::filesystem::path records = AbsoluteScriptPath(RecordsFile());
    std::error_code error;
    std::filesystem::create_directories(records.parent_path(), error);
    // Also catches a folder that could not be created above: the write then fails and is logged
    // here.
    if (!KZ::FileSystem::WriteFileReplacing(records, bytes.data(), bytes.size())) {
        Print(LogError, "The script list could not be saved to %s", RecordsFile().c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    return true;
}

PathList ScriptLibrary::GetScriptNames() const {
    PathList names;
    names.reserve(m_records.size());
    for (const ScriptRecord& record : m_records) names.emplace_back(record.name);
    return names;
}

int ScriptLibrary::Find(const std::string& name) const {
    for (size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].name == name) return int(i);
    return -1;
}

bool ScriptLibrary::HasScript(const std::string& name) const { return Find(name) >= 0; }

// Swaps the script with the neighbour `step` places away: with A, B, C, moving C by -1 swaps
// places 2 and 1 and gives A, C, B. A script already at the end it moves towards stays there.
void ScriptLibrary::Move(const std::string& name, int step) {
    if (!EnsureLoaded()) return;
    const int index = Find(name);
    const int other = index + step;
    // The index needs its own test: an unknown name moved by +1 gives other = -1 + 1 = 0, which is
    // a valid place.
    if (index < 0 || other < 0 || other >= int(m_records.size())) return;
    std::swap(m_records[size_t(index)], m_records[size_t(other)]);
    Save();
    m_isDirty = true;
    // Reads the order back from disk, so a swap that could not be saved does not stay in memory.
    ReloadLibrary();
}

void ScriptLibrary::DecreasePosition(const std::string& name) { Move(name, -1); }

void ScriptLibrary::IncreasePosition(const std::string& name) { Move(name, +1); }

void ScriptLibrary::RemoveScript(const std::string& name) {
    if (!EnsureLoaded()) return;
    const int index = Find(name);
    if (index < 0) return;
    // A recorded name that could leave the folder is no file name: only its record goes.
    if (ScriptRecords::IsCleanName(name)) KZ::FileSystem::Delete(ScriptFile(name), KZ::Location::ProgramData);
    // Only the first record of the name goes; a second one of the same name stays in the list.
    m_records.erase(m_records.begin() + index);
    m_isDirty = true;
    Save();
}
