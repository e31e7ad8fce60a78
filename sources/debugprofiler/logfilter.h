#pragma once
// The "Logs" window's filter, read as Dear ImGui's text filter reads its input: terms split
// at commas and trimmed of blanks; a term with a leading '-' excludes. A line is decided by the
// first term (in input order) found in it, case-insensitively in ASCII: an excluding term hides
// it, any other shows it. A line no term is found in shows only when every term excludes.
// Without any term the filter is inactive and everything shows.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class LogFilter {
public:
    // Parses `text` when it changed since the last call.
    void Set(const std::string& text);
    const std::string& GetText() const { return m_text; }
    bool IsActive() const { return m_active; }
    // One line, [begin, end).
    bool Passes(const char* begin, const char* end) const;
    // The lines of `text` (each ending at the next of `lineEnds`, the last at `size`) that
    // pass, as [begin, end) offsets in order. One pass over the text per term.
    void Filter(const char* text, size_t size, const std::vector<int32_t>& lineEnds,
                std::vector<std::pair<uint32_t, uint32_t>>& passing) const;

private:
    struct Term {
        std::string text;
        bool exclude = false;
    };
    std::string m_text;
    std::vector<Term> m_terms;
    int m_includeCount = 0;
    bool m_active = false;
    bool m_parsed = false;
};
