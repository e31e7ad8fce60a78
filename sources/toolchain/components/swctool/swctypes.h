#pragma once
// The skeleton types offered to the user, from the setting "swcTypes": entries "number:name"
// separated by ";" (for example "0:undefined;1:soma;2:axon"). A text that does not read whole
// gives the built-in list instead, with a log line, so a damaged setting never leaves the
// tool without types or with a type number nobody chose.
#include <cstdint>
#include <string>
#include <vector>

class ConfigSettings;

struct SWCTypeEntry {
    int32_t number = 0;
    std::string name;
};

// The entries of `text`; false (and `entries` untouched) when any entry lacks a decimal
// number, a ":" or a name, or the text holds no entry. A trailing ";" is allowed.
bool ParseSWCTypes(const std::string& text, std::vector<SWCTypeEntry>& entries);
// The entries of the setting, or the built-in ones (logged) when it does not read.
std::vector<SWCTypeEntry> SWCTypesFromSettings(ConfigSettings& settings);
// The built-in list: 0 undefined, 1 soma, 2 axon, 3 basal dendrite, 4 apical dendrite.
const std::vector<SWCTypeEntry>& DefaultSWCTypes();
