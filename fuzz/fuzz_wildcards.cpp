// Wildcard patterns and host texts as a host passes them: the input is split at its first two
// NUL bytes into a text, a pattern and a host message. Matching must end within text x pattern
// steps and agree with plain backtracking on short inputs; the message goes through the log
// and message exports, where no "%" sequence but "%%" may act as a format.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bindings/hostfunctions.h"
#include "bindings/hosttext.h"
#include "fuzzsupport.h"
#include "kzframework/kzcommon.h"

namespace {

// Plain backtracking; exponential, so only short inputs reach it.
bool Reference(const char* t, const char* p, bool digits) {
    if (!*p) return !*t;
    if (*p == '*') {
        for (const char* u = t;; ++u) {
            if (Reference(u, p + 1, digits)) return true;
            if (!*u || (digits && !IsUserDigit(*u))) return false;
        }
    }
    if (!*t) return false;
    if ((*p == '?' && !digits) || *p == *t) return Reference(t + 1, p + 1, digits);
    return false;
}

std::string Part(const uint8_t*& data, size_t& size) {
    const void* end = std::memchr(data, 0, size);
    const size_t length = end ? static_cast<const uint8_t*>(end) - data : size;
    std::string part(reinterpret_cast<const char*>(data), length);
    const size_t used = end ? length + 1 : length;
    data += used;
    size -= used;
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(2);
    const std::string text = Part(data, size);
    const std::string pattern = Part(data, size);
    const std::string message = Part(data, size);

    for (bool digits : {false, true}) {
        const char* first = nullptr;
        const char* last = nullptr;
        const bool plain = digits ? WildDigit(text.c_str(), pattern.c_str()) : WildCmp(text.c_str(), pattern.c_str());
        const bool tracked = digits ? WildDigit(text.c_str(), pattern.c_str(), 0, first, last)
                                    : WildCmp(text.c_str(), pattern.c_str(), 0, first, last);
        if (plain != tracked) std::abort();
        if (tracked && first && (first < text.c_str() || last < first || last > text.c_str() + text.size()))
            std::abort();
        if (text.size() <= 10 && pattern.size() <= 10 && Reference(text.c_str(), pattern.c_str(), digits) != plain)
            std::abort();
    }

    // "%%" becomes one "%", everything else is kept.
    const std::string shown = HostText(message.c_str());
    size_t percents = 0;
    for (char c : message) percents += c == '%';
    size_t shownPercents = 0;
    for (char c : shown) shownPercents += c == '%';
    if (shown.size() + (percents - shownPercents) != message.size()) std::abort();
    QvBindings::Print(0, message.c_str());
    QvBindings::PrintFunc(message.c_str());
    QvBindings::ErrorMessage(message.c_str());
    return 0;
}
