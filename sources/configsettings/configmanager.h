#pragma once
// The process-wide typed settings: user variables from "config.xml" (local application
// data) and constants from "ConstantsConfig.xml", with factory defaults in
// "DefaultVarConfig.xml" (resources).
#include <mutex>
#include <string>

#include "configsettings/variableconfigurations.h"

class ConfigManager {
public:
    // Loads "config.xml", or rebuilds it from the defaults, then the constants.
    static bool LoadConfig();
    // Writes "config.tmp" and renames it onto "config.xml"; the old file stays on failure.
    static bool SaveConfig();
    // Loads every default into the user variables and writes "config.xml".
    static bool ResetConfig();
    // Loads one default into the user variables and writes "config.xml".
    static bool ResetVariable(const char* name);

    // A missing name is reset from the defaults once per call; when that does not help the
    // zero value of the type is returned.
    static int GetIntVariable(const char* name);
    static float GetFloatVariable(const char* name);
    static glm::vec2 GetVec2Variable(const char* name);
    static glm::vec3 GetVec3Variable(const char* name);
    static glm::vec4 GetVec4Variable(const char* name);
    static glm::quat GetQuatVariable(const char* name);
    static glm::mat3 GetMat3Variable(const char* name);
    static glm::mat4 GetMat4Variable(const char* name);
    static std::string GetStringVariable(const char* name);
    static bool GetBoolVariable(const char* name);

    // Insert or overwrite; nothing is saved.
    static void SetIntVariable(const char* name, int value);
    static void SetFloatVariable(const char* name, float value);
    static void SetVec2Variable(const char* name, const glm::vec2& value);
    static void SetVec3Variable(const char* name, const glm::vec3& value);
    static void SetVec4Variable(const char* name, const glm::vec4& value);
    static void SetQuatVariable(const char* name, const glm::quat& value);
    static void SetMat3Variable(const char* name, const glm::mat3& value);
    static void SetMat4Variable(const char* name, const glm::mat4& value);
    static void SetStringVariable(const char* name, const std::string& value);
    static void SetBoolVariable(const char* name, bool value);
    // Grows with every setting whose value changes.
    static uint64_t GetChangeCount() { return m_variables.GetChangeCount(); }

    static VariableConfigurations m_variables;
    static VariableConfigurations m_constants;

private:
    template <typename T>
    static T Get(const char* name, T zero);
    static bool ResetConfigLocked();
    static bool WriteUserFile();

    // Held while any of the files is read or written, so that two writers never overlap.
    static std::mutex s_fileMutex;
};
