#include "kzframework/kzcommon.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <locale>
#include <map>
#include <vector>

#include "kzframework/kzassert.h"
#include "kzframework/kzbase64.h"

namespace {

const std::string s_base64Chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";



// Backtracking over (text, pattern) positions with an explicit stack, so that deep patterns
// cannot exhaust the thread's stack. A star at (t, p) first lets the rest of the pattern try
// position t, then takes one more character and is at (t + 1, p) again: the shortest run
// is tried first. Failed star states are remembered, so every (t, star) pair is settled at
// most once and a match costs at most text x pattern steps.
class WildMatcher {
public:
    WildMatcher(const char* text, const char* pattern, bool digitStars, int starIndex, const char** first,
                const char** last)
        : m_text(text), m_pattern(pattern), m_textLength(strlen(text)), m_patternLength(strlen(pattern)),
          m_digitStars(digitStars), m_starIndex(starIndex), m_first(first), m_last(last) {
        // Number the stars in pattern order; only star states need remembering.
        int star = 0;
        m_starNumber.assign(m_patternLength, -1);
        for (size_t p = 0; p < m_patternLength; ++p)
            if (pattern[p] == '*') m_starNumber[p] = star++;
        m_starCount = static_cast<size_t>(star);
        m_failed.assign((m_textLength + 1) * m_starCount, false);
    }

    bool Match() {
        size_t t = 0, p = 0;
        for (;;) {
            if (Advance(t, p)) return true;
            // The branch failed: resume the most recent star that can still take a character.
            for (;;) {
                if (m_choices.empty()) return false;
                Choice& top = m_choices.back();
                if (!top.extended && top.t < m_textLength && (!m_digitStars || IsUserDigit(m_text[top.t]))) {
                    top.extended = true;
                    t = top.t + 1;
                    p = top.p;
                    break;
                }
                MarkFailed(top.t, top.p);
                m_choices.pop_back();
            }
        }
    }

private:
    struct Choice {
        size_t t;
        size_t p;
        bool extended;
    };

    size_t FailedIndex(size_t t, size_t p) const {
        return t * m_starCount + static_cast<size_t>(m_starNumber[p]);
    }
    void MarkFailed(size_t t, size_t p) { m_failed[FailedIndex(t, p)] = true; }

    // Follows the pattern from (t, p) until it ends (true on a match) or a branch fails;
    // every star met on the way is pushed as a choice.
    bool Advance(size_t& t, size_t& p) {
        for (;;) {
            if (p == m_patternLength) return t == m_textLength;
            const char pc = m_pattern[p];
            if (pc == '*') {
                if (m_failed[FailedIndex(t, p)]) return false;
                if (m_first && m_starNumber[p] == m_starIndex) {
                    if (!*m_first) *m_first = m_text + t;
                    *m_last = m_text + t;
                }
                m_choices.push_back({t, p, false});
                ++p;
                continue;
            }
            if (t == m_textLength) return false;
            if (pc == '?' && !m_digitStars) {
                ++t, ++p;
                continue;
            }
            if (pc != m_text[t]) return false;
            ++t, ++p;
        }
    }

    const char* m_text;
    const char* m_pattern;
    size_t m_textLength;
    size_t m_patternLength;
    bool m_digitStars;
    int m_starIndex;
    const char** m_first;
    const char** m_last;
    size_t m_starCount = 0;
    std::vector<bool> m_failed;
    std::vector<int> m_starNumber;
    std::vector<Choice> m_choices;
};

bool Wild(const char* text, const char* pattern, bool digits, int starIndex, const char** first, const char** last) {
    if (!text || !pattern) return false;
    WildMatcher matcher(text, pattern, digits, starIndex, first, last);
    return matcher.Match();
}

std::map<std::string, uint64_t> ReadKiBFields(const char* file) {
    std::map<std::string, uint64_t> fields;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const uint64_t value = strtoull(line.c_str() + colon + 1, nullptr, 10);
        const bool kib = line.find("kB", colon) != std::string::npos;
        fields[line.substr(0, colon)] = kib ? value * 1024 : value;
    }
    return fields;
}

}  // namespace

bool IsUserDigit(char c) {
    // Built once: constructing a named locale is slow, and LANG may name one that is missing.
    static const std::locale s_userLocale = [] {
        try {
            return std::locale("");
        } catch (const std::exception&) {
            return std::locale::classic();
        }
    }();
    return std::isdigit(c, s_userLocale);
}

std::string Base64Encode(const unsigned char* data, unsigned int length) {
    std::string out;
    out.reserve((static_cast<size_t>(length) + 2) / 3 * 4);
    unsigned int i = 0;
    for (; i + 3 <= length; i += 3) {
        const uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += s_base64Chars[(v >> 18) & 63];
        out += s_base64Chars[(v >> 12) & 63];
        out += s_base64Chars[(v >> 6) & 63];
        out += s_base64Chars[v & 63];
    }
    const unsigned int rest = length - i;
    if (rest) {
        uint32_t v = data[i] << 16;
        if (rest == 2) v |= data[i + 1] << 8;
        out += s_base64Chars[(v >> 18) & 63];
        out += s_base64Chars[(v >> 12) & 63];
        out += rest == 2 ? s_base64Chars[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

int Base64Index(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::string Base64Decode(const std::string& text) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : text) {
        const int index = Base64Index(c);
        if (index < 0) break;  // "=" and any other byte end the data
        bits = (bits << 6) | static_cast<uint32_t>(index);
        if (++count == 4) {
            out += static_cast<char>((bits >> 16) & 0xFF);
            out += static_cast<char>((bits >> 8) & 0xFF);
            out += static_cast<char>(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out += static_cast<char>((bits >> 4) & 0xFF);
    } else if (count == 3) {
        out += static_cast<char>((bits >> 10) & 0xFF);
        out += static_cast<char>((bits >> 2) & 0xFF);
    }
    return out;
}

bool WildCmp(const char* text, const char* pattern) { return Wild(text, pattern, false, -1, nullptr, nullptr); }

bool WildCmp(const char* text, const char* pattern, int starIndex, const char*& first, const char*& last) {
    return Wild(text, pattern, false, starIndex, &first, &last);
}

bool WildDigit(const char* text, const char* pattern) { return Wild(text, pattern, true, -1, nullptr, nullptr); }

bool WildDigit(const char* text, const char* pattern, int starIndex, const char*& first, const char*& last) {
    return Wild(text, pattern, true, starIndex, &first, &last);
}

int CountSetBits(int value) {
    uint32_t bits = static_cast<uint32_t>(value);
    int count = 0;
    for (; bits; bits >>= 1) count += static_cast<int>(bits & 1u);
    return count;
}

std::string GetCurrentTimestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%TZ", &utc);
    return text;
}

int ipow(int base, int exp) {
    QVASSERT(exp >= 0, "Exponent of ipow must be > 0");
    if (exp < 0) return 0;  // the loop below would never end
    uint32_t result = 1;
    uint32_t b = static_cast<uint32_t>(base);
    while (exp) {
        if (exp & 1) result *= b;
        exp >>= 1;
        b *= b;
    }
    return static_cast<int>(result);
}

std::string GetCurrentWorkingDirectory() {
    // Grows the buffer instead of failing on long paths.
    std::vector<char> buffer(260);
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

SystemMemoryStatus GetSystemMemoryStatus() {
    SystemMemoryStatus status;
    auto info = ReadKiBFields("/proc/meminfo");
    status.totalPhysical = info["MemTotal"];
    status.availablePhysical = info.count("MemAvailable") ? info["MemAvailable"] : info["MemFree"];
    if (status.totalPhysical)
        status.memoryLoad = (status.totalPhysical - std::min(status.availablePhysical, status.totalPhysical)) * 100 /
                            status.totalPhysical;
    status.totalPageFile = status.totalPhysical + info["SwapTotal"];
    status.availablePageFile = status.availablePhysical + info["SwapFree"];
    // User address space of x86-64 and AArch64 with 4-level page tables.
    status.totalVirtual = uint64_t(1) << 47;
    const uint64_t used = ReadKiBFields("/proc/self/status")["VmSize"];
    status.availableVirtual = used < status.totalVirtual ? status.totalVirtual - used : 0;
    return status;
}

uint64_t GetProcessMemoryUsage() {
    auto status = ReadKiBFields("/proc/self/status");
    return status["RssAnon"] + status["VmSwap"];
}
