/*
 * Stores teleprompter texts as one file each and keeps their names and order in the ScriptLibrary
 * records. WriteText is the one way a text reaches the disk, and GetScript reverses its string
 * form. File and record change in a fixed order, the file first and the record after it, so a file
 * step that fails leaves the list untouched. GetScript works from the file alone and needs no
 * loaded list.
 */
#include "datalibraries/teleprompterscriptlibrary.h"

#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

std::filesystem::path AbsoluteTeleprompterPath(const std::string& relative) {
    return KZ::FileSystem::GetAbsolutePath(relative, KZ::Location::ProgramData);
}

}  // namespace

TeleprompterScriptLibrary::TeleprompterScriptLibrary()
    : ScriptLibrary(Layout{k_folderName, k_recordsName, ".txt", true}) {}

bool TeleprompterScriptLibrary::WriteText(const std::string& name, const char* text) {
    // A null text is stored as an empty one.
    const std::string body = text ? text : "";
    // Written only when it can be read back.
    if (body.size() > k_maxTextBytes) {
        Print(LogError, "The text for %s is longer than %llu bytes; nothing was written", ScriptFile(name).c_str(),
              static_cast<unsigned long long>(k_maxTextBytes));
        return false;
    }
    const std::string bytes = ScriptRecords::EncodeString(body);
    const std::filesystem::path file = AbsoluteTeleprompterPath(ScriptFile(name));
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // A failed create_directories above is not reported by itself; it shows here as a failed
    // write.
    if (!KZ::FileSystem::WriteFileReplacing(file, bytes.data(), bytes.size())) return false;
    // Repeated after each write, because the file now under this name is a new one and not the one
    // granted access before.
    KZ::FileSystem::GrantAllUsersFilePermission(file);
    return true;
}

// Writes the text, then appends the record, then saves the list. Each step runs only after the one
// before it succeeded, and a failed save undoes the first two.
bool TeleprompterScriptLibrary::CreateScript(const std::string& name, const char* text) {
    // Checked before anything is written: a taken name keeps its text.
    if (!ScriptRecords::IsCleanName(name)) {
        QVWARN("\"%s\" cannot be a script name", name.c_str());
        return false;
    }
    if (!EnsureLoaded() || HasScript(name)) return false;
    if (!WriteText(name, text)) return false;
    ScriptRecord record;
    record.path = ScriptFile(name);
    record.name = name;
    m_records.push_back(std::move(record));
    m_isDirty = true;
    if (Save()) return true;
    // Unrecorded, the text would only stand in the way of the next try.
    m_records.pop_back();
    KZ::FileSystem::Delete(ScriptFile(name), KZ::Location::ProgramData);
    return false;
}

// An empty result can also be a script whose text is empty; the two failures that are logged can
// be told apart only in the log.
std::string TeleprompterScriptLibrary::GetScript(const std::string& name) const {
    if (!ScriptRecords::IsCleanName(name)) return {};
    const std::filesystem::path file = AbsoluteTeleprompterPath(ScriptFile(name));
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(file, error);
    // A missing file ends here as well, since file_size then sets the error. The size is tested
    // before the file is read into memory.
    if (error || size > k_maxFileBytes) {
        Print(LogError, "The script %s cannot be read", ScriptFile(name).c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string text;
    if (!ScriptRecords::DecodeString(bytes.data(), bytes.size(), text)) {
        Print(LogError, "The script %s is damaged: its length does not match the file", ScriptFile(name).c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return {};
    }
    return text;
}

bool TeleprompterScriptLibrary::RenameScript(const std::string& oldName, const std::string& newName) {
    if (!EnsureLoaded()) return false;
    const int index = Find(oldName);
    if (index < 0) return false;
    // Has to come before the test for a taken name, which would find the script's own record and
    // refuse.
    if (oldName == newName) return true;
    if (!ScriptRecords::IsCleanName(newName) || HasScript(newName)) {
        QVWARN("A script cannot be renamed to \"%s\"", newName.c_str());
        return false;
    }
    // A file of the new name that no record claims is not replaced either.
    if (KZ::FileSystem::IsFile(ScriptFile(newName), KZ::Location::ProgramData)) {
        QVWARN("%s exists already", ScriptFile(newName).c_str());
        return false;
    }
    // A record without a file, or with a name that cannot be a file name, still gets its new name;
    // only a rename that was tried and failed stops here.
    if (ScriptRecords::IsCleanName(oldName) && KZ::FileSystem::IsFile(ScriptFile(oldName), KZ::Location::ProgramData) &&
        !KZ::FileSystem::Rename(ScriptFile(oldName), ScriptFile(newName), KZ::Location::ProgramData)) {
        QVWARN("%s could not be renamed", ScriptFile(oldName).c_str());
        return false;
    }
    m_records[size_t(index)].name = newName;
    m_isDirty = true;
    Save();
    return true;
}

// The name is checked against both the list and the file-name rules, because a records file may
// hold names that CreateScript would refuse. The text is replaced in its file; the record and its
// place stay as they are.
bool TeleprompterScriptLibrary::ReplaceScriptText(const std::string& name, const char* text) {
    if (!EnsureLoaded()) return false;
    if (!HasScript(name) || !ScriptRecords::IsCleanName(name)) return false;
    if (!WriteText(name, text)) return false;
    m_isDirty = true;
    Save();
    return true;
}
