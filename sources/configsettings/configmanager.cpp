/*
 * Builds the default settings object on first use and binds the static references to its two
 * stores.
 */
#include "configsettings/configmanager.h"

ConfigSettings& ConfigManager::Default() {
    static ConfigSettings s_default;
    return s_default;
}

VariableConfigurations& ConfigManager::m_variables = ConfigManager::Default().m_variables;
VariableConfigurations& ConfigManager::m_constants = ConfigManager::Default().m_constants;
