// The skeleton types setting ("number:name;...") read from arbitrary text: a text is taken
// whole or refused with the list untouched; a taken list has names without ";" and reads back
// the same when written out again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolchain/components/swctool/swctypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<SWCTypeEntry> entries = {{7, "kept"}};
    if (!ParseSWCTypes(text, entries)) {
        if (entries.size() != 1 || entries[0].number != 7 || entries[0].name != "kept") std::abort();
        return 0;
    }
    if (entries.empty()) std::abort();
    std::string again;
    for (const SWCTypeEntry& e : entries) {
        if (e.name.empty() || e.name.find(';') != std::string::npos) std::abort();
        again += std::to_string(e.number) + ":" + e.name + ";";
    }
    std::vector<SWCTypeEntry> reread;
    if (!ParseSWCTypes(again, reread) || reread.size() != entries.size()) std::abort();
    for (size_t i = 0; i < entries.size(); ++i)
        if (reread[i].number != entries[i].number || reread[i].name != entries[i].name) std::abort();
    return 0;
}
