/*
 * Gives static access to one process-wide ConfigSettings object. Each call goes through Default
 * and on to the method of the same name, so locking, fallback and saving follow ConfigSettings.
 * The two public references lead to the same object's stores but bypass that fallback: a missing
 * name read there is just reported as missing.
 */
#pragma once
// The process's default settings, for code outside any engine and for the engine that takes
// them (the application's): "config.xml" in the local application data. An engine's tools and
// menus read the settings object their engine hands them instead.
#include <cstdint>
#include <string>

#include "configsettings/configsettings.h"

class ConfigManager {
public:
    // The one default object; built on first use.
    static ConfigSettings& Default();

    // Building the object reads no file, so this must come before the first getter: a getter on
    // the empty store would reset its one variable and write the nearly empty store over the user
    // file.
    static bool LoadConfig() { return Default().LoadConfig(); }
    static bool SaveConfig() { return Default().SaveConfig(); }
    static bool ResetConfig() { return Default().ResetConfig(); }
    static bool ResetVariable(const char* name) { return Default().ResetVariable(name); }

    static int GetIntVariable(const char* name) { return Default().GetIntVariable(name); }
    static float GetFloatVariable(const char* name) { return Default().GetFloatVariable(name); }
    static glm::vec2 GetVec2Variable(const char* name) { return Default().GetVec2Variable(name); }
    static glm::vec3 GetVec3Variable(const char* name) { return Default().GetVec3Variable(name); }
    static glm::vec4 GetVec4Variable(const char* name) { return Default().GetVec4Variable(name); }
    static glm::quat GetQuatVariable(const char* name) { return Default().GetQuatVariable(name); }
    static glm::mat3 GetMat3Variable(const char* name) { return Default().GetMat3Variable(name); }
    static glm::mat4 GetMat4Variable(const char* name) { return Default().GetMat4Variable(name); }
    static std::string GetStringVariable(const char* name) { return Default().GetStringVariable(name); }
    static bool GetBoolVariable(const char* name) { return Default().GetBoolVariable(name); }

    static void SetIntVariable(const char* name, int value) { Default().SetIntVariable(name, value); }
    static void SetFloatVariable(const char* name, float value) { Default().SetFloatVariable(name, value); }
    static void SetVec2Variable(const char* name, const glm::vec2& value) { Default().SetVec2Variable(name, value); }
    static void SetVec3Variable(const char* name, const glm::vec3& value) { Default().SetVec3Variable(name, value); }
    static void SetVec4Variable(const char* name, const glm::vec4& value) { Default().SetVec4Variable(name, value); }
    static void SetQuatVariable(const char* name, const glm::quat& value) { Default().SetQuatVariable(name, value); }
    static void SetMat3Variable(const char* name, const glm::mat3& value) { Default().SetMat3Variable(name, value); }
    static void SetMat4Variable(const char* name, const glm::mat4& value) { Default().SetMat4Variable(name, value); }
    static void SetStringVariable(const char* name, const std::string& value) {
        Default().SetStringVariable(name, value);
    }
    static void SetBoolVariable(const char* name, bool value) { Default().SetBoolVariable(name, value); }
    // Counts changes of the variables only; loading the constants does not move it.
    static uint64_t GetChangeCount() { return Default().GetChangeCount(); }

    // The default object's stores.
    static VariableConfigurations& m_variables;
    // Bound during static initialisation, in no fixed order with other source files; a static
    // initialiser elsewhere reaches the stores through Default instead.
    static VariableConfigurations& m_constants;
};
