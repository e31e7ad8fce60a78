/*
 * Reads a type list such as "0:undefined;1:soma" into number and name entries, building the result
 * aside and handing it over only when the whole text parses, and supplies the built-in list.
 */
#include "toolchain/components/swctool/swctypes.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace {

// Eleven characters fit "-2147483648", so strtoll cannot overflow before the range check; "+5"
// fails the digit test.
bool ReadNumber(const std::string& text, int32_t& number) {
    if (text.empty() || text.size() > 11) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (text[k] < '0' || text[k] > '9') return false;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno != 0 || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return false;
    number = int32_t(value);
    return true;
}

}  // namespace

bool ParseSWCTypes(const std::string& text, std::vector<SWCTypeEntry>& entries) {
    std::vector<SWCTypeEntry> parsed;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string entry = text.substr(start, end - start);
        const size_t colon = entry.find(':');
        SWCTypeEntry e;
        if (colon == std::string::npos || !ReadNumber(entry.substr(0, colon), e.number)) return false;
        e.name = entry.substr(colon + 1);
        if (e.name.empty()) return false;
        parsed.push_back(std::move(e));
        // "1:soma;" gives end 6 and start 7, the size, so the loop stops; in "1:a;;2:b" the empty
        // middle entry has no colon and fails.
        start = end + 1;
    }
    if (parsed.empty()) return false;
    entries = std::move(parsed);
    return true;
}

const std::vector<SWCTypeEntry>& DefaultSWCTypes() {
    static const std::vector<SWCTypeEntry> s_types = {
        {0, "undefined"}, {1, "soma"}, {2, "axon"}, {3, "basal dendrite"}, {4, "apical dendrite"}};
    return s_types;
}
