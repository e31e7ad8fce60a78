/*
 * Overrides a named configuration value for an object's lifetime: the constructor reads the old
 * value before setting the new one, and the destructor writes the old one back.
 */
#pragma once
// A configuration value kept for one command's run only (nothing is saved).
#include "configsettings/configmanager.h"

namespace QvApp {

template <class T, T (*Get)(const char*), void (*Set)(const char*, T)>
class ScopedSetting {
public:
    ScopedSetting(const char* name, T value) : m_name(name), m_saved(Get(name)) { Set(name, value); }
    ~ScopedSetting() { Set(m_name, m_saved); }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    // The pointer is kept, not the text, so the name must outlive the object.
    const char* m_name;
    T m_saved;
};
using ScopedInt = ScopedSetting<int, ConfigManager::GetIntVariable, ConfigManager::SetIntVariable>;
using ScopedFloat = ScopedSetting<float, ConfigManager::GetFloatVariable, ConfigManager::SetFloatVariable>;
using ScopedBool = ScopedSetting<bool, ConfigManager::GetBoolVariable, ConfigManager::SetBoolVariable>;

}  // namespace QvApp
