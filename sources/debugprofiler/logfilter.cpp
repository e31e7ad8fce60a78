/*
 * Splits a comma-separated filter into include and exclude terms and picks the log lines that
 * pass. Set parses the text, Passes judges a single line, and Filter judges a whole log by
 * searching it once per term instead of line by line. In both, the earliest term in the list that
 * occurs in a line decides it; a line without a match passes only if there is no include term.
 * With "-foo,bar", "foo bar" is hidden, "bar" is shown and "baz" is hidden; with "-foo" alone,
 * "baz" is shown.
 */
#include "debugprofiler/logfilter.h"

#include <cstring>

namespace {

// ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 sequences, must
// match exactly.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameRest(const char* at, const char* end, const std::string& needle) {
    // Checked first, so the loop cannot read past the end. The loop starts at 1 because the caller
    // has already matched the first letter.
    if (static_cast<size_t>(end - at) < needle.size()) return false;
    for (size_t i = 1; i < needle.size(); ++i)
        if (Upper(at[i]) != Upper(needle[i])) return false;
    return true;
}

// The first case-insensitive occurrence of `needle` (not empty) in [from, end), or null. The
// first letter is found with memchr in both cases, which keeps long texts fast.
class Finder {
public:
    Finder(const std::string& needle, const char* end)
        : m_needle(needle), m_end(end), m_lower(Lower(needle[0])), m_upper(Upper(needle[0])) {}

    const char* Next(const char* from) {
        while (from < m_end) {
            const char* hit = Candidate(from);
            if (!hit) return nullptr;
            if (SameRest(hit, m_end, m_needle)) return hit;
            from = hit + 1;
        }
        return nullptr;
    }

private:
    // Reuses the last hit while it is not behind `from`, so a letter's next place is not searched
    // again; m_end stands for "no more". This relies on `from` only moving forward in one Finder.
    const char* Find(char c, const char* from, const char*& cache) {
        if (cache && cache >= from) return cache;
        cache = static_cast<const char*>(std::memchr(from, c, static_cast<size_t>(m_end - from)));
        if (!cache) cache = m_end;
        return cache;
    }
    const char* Candidate(const char* from) {
        const char* a = Find(m_lower, from, m_lowerAt);
        // For a digit or sign both cases are the same byte, and the second search is skipped.
        const char* b = m_lower == m_upper ? m_end : Find(m_upper, from, m_upperAt);
        const char* hit = a < b ? a : b;
        return hit < m_end ? hit : nullptr;
    }

    // A reference, so the term must outlive the Finder.
    const std::string& m_needle;
    const char* const m_end;
    const char m_lower;
    const char m_upper;
    const char* m_lowerAt = nullptr;
    const char* m_upperAt = nullptr;
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void LogFilter::Set(const std::string& text) {
    // The same text again costs one comparison, which makes repeated calls cheap.
    if (m_parsed && text == m_text) return;
    m_parsed = true;
    m_text = text;
    m_terms.clear();
    m_includeCount = 0;
    m_active = false;
    size_t start = 0;
    // With <= a trailing comma still yields its empty last term: for "a," start reaches 2, the
    // size, and one more round runs.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        size_t b = start, e = comma;
        while (b < e && IsBlank(text[b])) ++b;
        while (e > b && IsBlank(text[e - 1])) --e;
        Term term;
        term.text = text.substr(b, e - b);
        if (!term.text.empty() && term.text[0] == '-') {
            term.exclude = true;
            term.text.erase(0, 1);
        } else if (!term.text.empty()) {
            ++m_includeCount;
        }
        m_terms.push_back(std::move(term));
        start = comma + 1;
    }
    // An empty input holds no filter; "," holds two empty terms and filters (nothing out).
    m_active = !text.empty();
}

bool LogFilter::Passes(const char* begin, const char* end) const {
    if (!m_active) return true;
    for (const Term& term : m_terms) {
        if (term.text.empty()) continue;
        Finder finder(term.text, end);
        if (finder.Next(begin)) return !term.exclude;
    }
    return m_includeCount == 0;
}

void LogFilter::Filter(const char* text, size_t size, const std::vector<int32_t>& lineEnds,
                       std::vector<std::pair<uint32_t, uint32_t>>& passing) const {
    passing.clear();
    // The text after the last line feed counts as a line too: "ab\ncd" with line end 2 gives [0,
    // 2) and [3, 5).
    const size_t lineCount = lineEnds.size() + 1;
    auto lineBegin = [&](size_t line) -> uint32_t { return line == 0 ? 0u : static_cast<uint32_t>(lineEnds[line - 1] + 1); };
    auto lineEnd = [&](size_t line) -> uint32_t {
        return line < lineEnds.size() ? static_cast<uint32_t>(lineEnds[line]) : static_cast<uint32_t>(size);
    };
    if (!m_active) {
        for (size_t line = 0; line < lineCount; ++line) passing.emplace_back(lineBegin(line), lineEnd(line));
        return;
    }
    // -1 undecided, 0 hidden, 1 shown: the first term found in a line decides it.
    std::vector<int8_t> decision(lineCount, -1);
    const char* const end = text + size;
    for (const Term& term : m_terms) {
        if (term.text.empty()) continue;
        Finder finder(term.text, end);
        size_t line = 0;
        for (const char* at = finder.Next(text); at; ) {
            const uint32_t offset = static_cast<uint32_t>(at - text);
            while (line < lineEnds.size() && static_cast<uint32_t>(lineEnds[line]) < offset) ++line;
            // A match must lie within its line: one that runs over the line feed is none.
            if (offset + term.text.size() <= lineEnd(line)) {
                if (decision[line] < 0) decision[line] = term.exclude ? 0 : 1;
                // On the last line there is no next beginning to look up. Elsewhere one hit
                // settles the line for this term, so the search jumps to the next.
                if (line + 1 >= lineCount) break;
                at = finder.Next(text + lineBegin(line + 1));
            } else {
                at = finder.Next(at + 1);
            }
        }
    }
    const int8_t fallback = m_includeCount == 0 ? 1 : 0;
    for (size_t line = 0; line < lineCount; ++line)
        if ((decision[line] < 0 ? fallback : decision[line]) == 1) passing.emplace_back(lineBegin(line), lineEnd(line));
}
