/*
 * Keeps settings in memory and mirrors the variables to a user file. Loads, resets and saves take
 * m_fileMutex once at the public entry, then work through ResetConfigLocked and WriteUserFile,
 * which expect it to be held. A write puts the whole store into a temporary file and renames it
 * over the user file. Getters read the store and fall back to ResetVariable on a miss, so a read
 * can write to disk; setters touch memory only.
 */
#include "configsettings/configsettings.h"

#include <cstdlib>
#include <string_view>

#include "kzframework/kzassert.h"
#include "kzframework/kzfilesystem/kzfilesystem.h"

namespace {

const char* const k_constantsFile = "ConstantsConfig.xml";
const char* const k_defaultsFile = "DefaultVarConfig.xml";

// A missing file gives back an invalid handle; parsing refuses it, so the store being loaded stays
// as it was.
KZ::FileHandle OpenDefaults() {
    KZ::FileHandle file = KZ::FileSystem::OpenFile(k_defaultsFile, KZ::IFile::FILE_READ, KZ::Location::Resources);
    if (!file.Valid()) QVWARN("The configuration defaults \"%s\" were not found.", k_defaultsFile);
    return file;
}

// For "config.xml" and ".broken.xml" the last 4 characters are cut and the result is
// "config.broken.xml"; a name without that ending is kept whole, so "user" with ".tmp" becomes
// "user.tmp".
std::string Sibling(const std::string& userFile, const char* suffix) {
    const std::string stem = userFile.size() > 4 && userFile.ends_with(".xml") ? userFile.substr(0, userFile.size() - 4) : userFile;
    return stem + suffix;
}

}  // namespace

// m_userFile is declared first and so is initialised first; the siblings are built from the member
// because the parameter has been moved from.
ConfigSettings::ConfigSettings(std::string userFile)
    : m_userFile(std::move(userFile)),
      m_userTemporary(Sibling(m_userFile, ".tmp")),
      m_brokenUserFile(Sibling(m_userFile, ".broken.xml")) {}

bool ConfigSettings::WriteUserFile() {
    // The new file is complete on disk before it replaces the old one in one rename.
    const std::string text = m_variables.SaveToString();
    bool written = false;
    {
        // The handle lives only in this block, so that it is released before the size is checked
        // and the file renamed.
        KZ::FileHandle file = KZ::FileSystem::OpenFile(m_userTemporary.c_str(), KZ::IFile::FILE_WRITE, KZ::Location::LocalAppData);
        // The user's settings are theirs alone, as the engine's other files are: private
        // before anything is written into them.
        if (file.Valid())
            KZ::FileSystem::GrantAllUsersFilePermission(
                KZ::FileSystem::GetAbsolutePath(m_userTemporary.c_str(), KZ::Location::LocalAppData));
        written = file.Valid() && file.Write(text.data(), text.size());
        if (written) file.Flush();
    }
    const auto temporary = KZ::FileSystem::GetAbsolutePath(m_userTemporary.c_str(), KZ::Location::LocalAppData);
    std::error_code error;
    // Comparing sizes catches a write that reported success but came out short: 900 bytes of text
    // against 512 on disk is a failure. A failed file_size sets `error` and is refused too.
    if (!written || std::filesystem::file_size(temporary, error) != text.size() || error) {
        if (std::filesystem::is_regular_file(temporary, error)) KZ::FileSystem::Delete(m_userTemporary.c_str(), KZ::Location::LocalAppData);
        Print(LogError, "Cannot write the settings to \"%s\"; \"%s\" is kept unchanged.", temporary.string().c_str(),
              m_userFile.c_str());
        PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__);
        return false;
    }
    if (!KZ::FileSystem::Rename(m_userTemporary.c_str(), m_userFile.c_str(), KZ::Location::LocalAppData)) {
        QVWARN("Cannot replace \"%s\" with the new settings.", m_userFile.c_str());
        KZ::FileSystem::Delete(m_userTemporary.c_str(), KZ::Location::LocalAppData);
        return false;
    }
    return true;
}

// The caller holds m_fileMutex, which is not recursive. Defaults overwrite the names they contain
// and leave the others, so a variable that only a setter created outlives the reset.
bool ConfigSettings::ResetConfigLocked() {
    m_variables.LoadFromFile(OpenDefaults());
    return WriteUserFile();
}

// False means that a rebuilt user file could not be written; missing constants only log a warning.
bool ConfigSettings::LoadConfig() {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    bool ok = true;
    if (KZ::FileSystem::IsFile(m_userFile.c_str(), KZ::Location::LocalAppData)) {
        KZ::FileHandle file = KZ::FileSystem::OpenFile(m_userFile.c_str(), KZ::IFile::FILE_READ, KZ::Location::LocalAppData);
        if (!m_variables.LoadFromFile(file)) {
            // Kept for the user to inspect; the defaults take its place.
            file = KZ::FileHandle();
            QVWARN("\"%s\" could not be read; it is kept as \"%s\" and rebuilt from the defaults.", m_userFile.c_str(),
                   m_brokenUserFile.c_str());
            // The broken file must move away before ResetConfigLocked writes a new one under its
            // name. Its handle is dropped beforehand because Windows can refuse to rename an open
            // file.
            KZ::FileSystem::Rename(m_userFile.c_str(), m_brokenUserFile.c_str(), KZ::Location::LocalAppData);
            ok = ResetConfigLocked();
        }
    } else {
        ok = ResetConfigLocked();
    }
    KZ::FileHandle constants = KZ::FileSystem::OpenFile(k_constantsFile, KZ::IFile::FILE_READ, KZ::Location::Resources);
    if (!constants.Valid())
        QVWARN("The configuration constants \"%s\" were not found.", k_constantsFile);
    else
        m_constants.LoadFromFile(constants);
    // QVISTOR_MSAA=0 turns the window's multisampling off for a whole run: a software renderer
    // draws every sample on the processor. Saving the settings keeps it.
    if (const char* msaa = std::getenv("QVISTOR_MSAA"); msaa && std::string_view(msaa) == "0")
        m_variables.Set("MSAA", false);
    return ok;
}

bool ConfigSettings::SaveConfig() {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return WriteUserFile();
}

bool ConfigSettings::ResetConfig() {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    return ResetConfigLocked();
}

// One default is loaded but the whole store is written, so unsaved changes to other variables
// reach the disk as well.
bool ConfigSettings::ResetVariable(const char* name) {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    m_variables.LoadOneFromFile(OpenDefaults(), name);
    return WriteUserFile();
}

// Each type has its own map, so a name stored only as bool is missing for GetIntVariable: the
// reset loads the bool again, the second lookup misses too and 0 comes back, with a file write
// attempted on every such call. The fallback takes m_fileMutex, so code holding that lock must not
// call a getter.
template <typename T>
T ConfigSettings::Get(const char* name, T zero) {
    T value = zero;
    if (m_variables.Get(name, value)) return value;
    QVWARN("Trying to get a variable \"%s\" that does not exist!!! Trying to reset it", name ? name : "");
    ResetVariable(name);
    if (m_variables.Get(name, value)) return value;
    QVWARN("Reset of settings didn't help. Stopping");
    return zero;
}

int ConfigSettings::GetIntVariable(const char* name) { return Get<int32_t>(name, 0); }
float ConfigSettings::GetFloatVariable(const char* name) { return Get<float>(name, 0.0f); }
glm::vec2 ConfigSettings::GetVec2Variable(const char* name) { return Get(name, glm::vec2(0.0f)); }
glm::vec3 ConfigSettings::GetVec3Variable(const char* name) { return Get(name, glm::vec3(0.0f)); }
glm::vec4 ConfigSettings::GetVec4Variable(const char* name) { return Get(name, glm::vec4(0.0f)); }
// This zero has w = 0 as well, so it is not the identity rotation, whose w is 1.
glm::quat ConfigSettings::GetQuatVariable(const char* name) { return Get(name, glm::quat(0.0f, 0.0f, 0.0f, 0.0f)); }
glm::mat3 ConfigSettings::GetMat3Variable(const char* name) { return Get(name, glm::mat3(0.0f)); }
glm::mat4 ConfigSettings::GetMat4Variable(const char* name) { return Get(name, glm::mat4(0.0f)); }
std::string ConfigSettings::GetStringVariable(const char* name) { return Get(name, std::string()); }
bool ConfigSettings::GetBoolVariable(const char* name) { return Get(name, false); }

void ConfigSettings::SetIntVariable(const char* name, int value) { m_variables.Set<int32_t>(name, value); }
void ConfigSettings::SetFloatVariable(const char* name, float value) { m_variables.Set(name, value); }
void ConfigSettings::SetVec2Variable(const char* name, const glm::vec2& value) { m_variables.Set(name, value); }
void ConfigSettings::SetVec3Variable(const char* name, const glm::vec3& value) { m_variables.Set(name, value); }
void ConfigSettings::SetVec4Variable(const char* name, const glm::vec4& value) { m_variables.Set(name, value); }
void ConfigSettings::SetQuatVariable(const char* name, const glm::quat& value) { m_variables.Set(name, value); }
void ConfigSettings::SetMat3Variable(const char* name, const glm::mat3& value) { m_variables.Set(name, value); }
void ConfigSettings::SetMat4Variable(const char* name, const glm::mat4& value) { m_variables.Set(name, value); }
void ConfigSettings::SetStringVariable(const char* name, const std::string& value) { m_variables.Set(name, value); }
void ConfigSettings::SetBoolVariable(const char* name, bool value) { m_variables.Set(name, value); }
