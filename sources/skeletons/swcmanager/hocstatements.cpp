/*
 * Matches four fixed statement forms in a line of text by hand. Each search tries the possible
 * starts from left to right and, apart from the append form, sets a fresh LineCursor on each and
 * chains its steps, so the first step that fails drops that start. Nothing is converted: numbers
 * come back as text, judged by their characters alone.
 */
#include "skeletons/swcmanager/hocstatements.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsNumberChar(char c) { return IsDigit(c) || c == '-' || c == '.'; }
bool IsPositionChar(char c) { return IsDigit(c) || c == '.'; }

// Reads a line from a position on; each step either matches and moves on or fails.
class LineCursor {
public:
    LineCursor(std::string_view line, size_t at) : m_line(line), m_at(at) {}

    bool Literal(std::string_view text) {
        if (m_line.substr(m_at).substr(0, text.size()) != text) return false;
        m_at += text.size();
        return true;
    }
    bool Space() {
        if (m_at >= m_line.size() || !IsSpace(m_line[m_at])) return false;
        ++m_at;
        return true;
    }
    // One or more characters of a class, as many as there are.
    bool Run(bool (*member)(char), std::string_view* taken = nullptr) {
        // Greedy, with no stepping back. That suffices because each literal that follows a run
        // here begins with a character outside the run's class.
        const size_t start = m_at;
        while (m_at < m_line.size() && member(m_line[m_at])) ++m_at;
        if (taken) *taken = m_line.substr(start, m_at - start);
        return m_at > start;
    }

private:
    std::string_view m_line;
    size_t m_at;
};

}  // namespace

std::optional<std::string_view> HOCStatements::FindAppend(std::string_view line) {
    for (size_t start = 0; start < line.size(); ++start) {
        size_t end = start;
        while (end < line.size() && IsLetter(line[end])) ++end;
        // The separator may itself be a letter: "axonXappend" is one run of letters, and stepping
        // back finds the 'X' before "append" and returns "axon". The size test comes first because
        // substr throws past the end.
        for (size_t stop = end; stop > start; --stop)
            if (stop < line.size() && line[stop] != '\n' && line[stop] != '\r' && line.substr(stop + 1, 6) == "append")
                return line.substr(start, stop - start);
    }
    return std::nullopt;
}

std::optional<HOCStatements::Connection> HOCStatements::FindConnect(std::string_view line) {
    for (size_t at = line.find("connect"); at != std::string_view::npos; at = line.find("connect", at + 1)) {
        LineCursor cursor(line, at + 7);
        Connection found;
        // "connect sections[3](0), sections[1](0.5)" yields "0", "1" and "0.5"; the child's own
        // number, 3, is checked but not kept.
        if (cursor.Space() && cursor.Literal("sections[") && cursor.Run(IsDigit) && cursor.Literal("](") &&
            cursor.Run(IsPositionChar, &found.childEnd) && cursor.Literal("),") && cursor.Space() &&
            cursor.Literal("sections[") && cursor.Run(IsDigit, &found.parent) && cursor.Literal("](") &&
            cursor.Run(IsPositionChar, &found.position) && cursor.Literal(")"))
            return found;
    }
    return std::nullopt;
}

std::optional<std::string_view> HOCStatements::FindName(std::string_view line) {
    for (size_t at = line.find("sections["); at != std::string_view::npos; at = line.find("sections[", at + 1)) {
        LineCursor cursor(line, at + 9);
        std::string_view index;
        // A connect statement gives no name here: its "]" is followed by "(", not by white space.
        if (cursor.Run(IsDigit, &index) && cursor.Literal("]") && cursor.Space()) return index;
    }
    return std::nullopt;
}

std::optional<std::array<std::string_view, 4>> HOCStatements::FindPoint(std::string_view line) {
    for (size_t start = 0; start < line.size(); ++start) {
        // In "pt3dadd(1.5, -2, 3, 0.8)" the first start is the 3 of the word, which fails at the
        // 'd'; the next is 1.5, and all four values follow.
        if (!IsNumberChar(line[start])) continue;
        LineCursor cursor(line, start);
        std::array<std::string_view, 4> values;
        bool found = cursor.Run(IsNumberChar, &values[0]);
        for (size_t k = 1; found && k < 4; ++k) found = cursor.Literal(",") && cursor.Space() && cursor.Run(IsNumberChar, &values[k]);
        if (found) return values;
        // A start later in the same run meets the same character after it and fails alike.
        while (start + 1 < line.size() && IsNumberChar(line[start + 1])) ++start;
    }
    return std::nullopt;
}
