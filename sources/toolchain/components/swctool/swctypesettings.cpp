// The type list of the setting, apart from the reading of the text (which needs no settings).
#include "toolchain/components/swctool/swctypes.h"

#include "configsettings/configsettings.h"
#include "kzframework/kzassert.h"

std::vector<SWCTypeEntry> SWCTypesFromSettings(ConfigSettings& settings) {
    const std::string text = settings.GetStringVariable("swcTypes");
    std::vector<SWCTypeEntry> entries;
    if (ParseSWCTypes(text, entries)) return entries;
    Print(LogWarning, "The setting swcTypes (\"%s\") is not a list of \"number:name\" entries; the default types are used.",
          text.c_str());
    return DefaultSWCTypes();
}
