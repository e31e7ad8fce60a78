#pragma once
// One engine's typed settings: user variables from its own file in the local application data
// ("config.xml" unless told otherwise) and constants from "ConstantsConfig.xml", with factory
// defaults in "DefaultVarConfig.xml" (resources). Each engine holds one and hands it to its
// tools and menus, so that a setting changed in one engine stays there.
#include <mutex>
#include <string>

#include "configsettings/variableconfigurations.h"

class ConfigSettings {
public:
    // `userFile` (and its ".tmp" and ".broken.xml" siblings) is this object's alone.
    explicit ConfigSettings(std::string userFile = "config.xml");
    ConfigSettings(const ConfigSettings&) = delete;
    ConfigSettings& operator=(const ConfigSettings&) = delete;

    // Loads the user file, or rebuilds it from the defaults, then the constants.
    bool LoadConfig();
    // Writes the temporary file and renames it onto the user file; the old file stays on failure.
    bool SaveConfig();
    // Loads every default into the user variables and writes the user file.
    bool ResetConfig();
    // Loads one default into the user variables and writes the user file.
    bool ResetVariable(const char* name);

    // A missing name is reset from the defaults once per call; when that does not help the
    // zero value of the type is returned.
    int GetIntVariable(const char* name);
    float GetFloatVariable(const char* name);
    glm::vec2 GetVec2Variable(const char* name);
    glm::vec3 GetVec3Variable(const char* name);
    glm::vec4 GetVec4Variable(const char* name);
    glm::quat GetQuatVariable(const char* name);
    glm::mat3 GetMat3Variable(const char* name);
    glm::mat4 GetMat4Variable(const char* name);
    std::string GetStringVariable(const char* name);
    bool GetBoolVariable(const char* name);

    // Insert or overwrite; nothing is saved.
    void SetIntVariable(const char* name, int value);
    void SetFloatVariable(const char* name, float value);
    void SetVec2Variable(const char* name, const glm::vec2& value);
    void SetVec3Variable(const char* name, const glm::vec3& value);
    void SetVec4Variable(const char* name, const glm::vec4& value);
    void SetQuatVariable(const char* name, const glm::quat& value);
    void SetMat3Variable(const char* name, const glm::mat3& value);
    void SetMat4Variable(const char* name, const glm::mat4& value);
    void SetStringVariable(const char* name, const std::string& value);
    void SetBoolVariable(const char* name, bool value);
    // Grows with every setting whose value changes.
    uint64_t GetChangeCount() const { return m_variables.GetChangeCount(); }

    VariableConfigurations m_variables;
    VariableConfigurations m_constants;

private:
    template <typename T>
    T Get(const char* name, T zero);
    bool ResetConfigLocked();
    bool WriteUserFile();

    const std::string m_userFile;
    const std::string m_userTemporary;
    const std::string m_brokenUserFile;
    // Held while any of the files is read or written, so that two writers never overlap.
    std::mutex m_fileMutex;
};
