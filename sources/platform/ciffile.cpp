/*
 * Reads CIF text and hands each category to the callback registered for it. Parse takes tokens
 * from NextToken and lets ReadLoop or ReadPairs gather the column names, after which RunCategory
 * calls the callback. The callback looks up its columns with GetColumn and pulls rows with
 * ParseRow, which passes each value to a handler as a pair of pointers. All of them share one
 * cursor into the text, so a token read too far is given back by resetting it. Callbacks must be
 * registered before parsing, and the text must outlive it.
 */
#include "platform/ciffile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <strings.h>

#include "platform/regularfile.h"

namespace Cif {
namespace {

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Lower(std::string text) {
    // The cast matters: tolower is undefined for negative char values.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool StartsWithNoCase(const char* start, const char* end, const char* word) {
    const size_t length = std::strlen(word);
    // The length is compared first because tokens are not null-terminated and the comparison could
    // otherwise run past the text.
    return size_t(end - start) >= length && strncasecmp(start, word, length) == 0;
}

bool EqualsNoCase(const char* start, const char* end, const char* word) {
    return size_t(end - start) == std::strlen(word) && StartsWithNoCase(start, end, word);
}

// The category of a tag "_cat.item" is "cat", its column "item"; a tag without a point is
// a category of its own with one unnamed column.
void SplitTag(const char* start, const char* end, std::string& category, std::string& column) {
    // Skips the underscore: "_Cell.Length_a" gives the category "cell" and the column "Length_a".
    // The column keeps its case, as GetColumn compares without regard to it.
    const char* name = start + 1;
    const char* point = std::find(name, end, '.');
    category = Lower(std::string(name, point));
    column = point == end ? std::string() : std::string(point + 1, end);
}

}  // namespace

CifFile::CifFile() = default;
CifFile::~CifFile() = default;

// Names are stored in lower case to match those from SplitTag, and registering a category again
// replaces its callback. The dependencies have no effect: callbacks run in the order of the text.
void CifFile::RegisterCategory(const std::string& category, Callback callback,
                               const std::vector<std::string>& /*dependencies*/) {
    m_callbacks[Lower(category)] = std::move(callback);
}

// Counts the line breaks from the start of the text on each call, so it suits error messages
// rather than use for every row.
size_t CifFile::LineNumber() const {
    if (!m_begin) return 0;
    return size_t(std::count(m_begin, m_cursor, '\n')) + 1;
}

void CifFile::Fail(const std::string& message) const {
    throw std::runtime_error(message + " on line " + std::to_string(LineNumber()));
}

CifFile::Token CifFile::NextToken() {
    const char* p = m_cursor;
    for (;;) {
        while (p < m_end && IsBlank(*p)) ++p;
        // A # opens a comment only where a token could start; inside a word such as a#b it is an
        // ordinary character.
        if (p < m_end && *p == '#') {
            const void* lineEnd = std::memchr(p, '\n', size_t(m_end - p));
            p = lineEnd ? static_cast<const char*>(lineEnd) : m_end;
            continue;
        }
        break;
    }
    // Set before the token is read, so that an unterminated field or quote is reported on the line
    // where it begins.
    m_cursor = p;
    Token token;
    if (p >= m_end) return token;
    const char c = *p;
    // Elsewhere on a line a semicolon is part of an ordinary value. The test for the beginning of
    // the text comes first because p[-1] does not exist there.
    if (c == ';' && (p == m_begin || p[-1] == '\n' || p[-1] == '\r')) {
        // A text field runs to the next line that starts with a semicolon.
        const char* q = p + 1;
        for (;;) {
            const void* lineEnd = std::memchr(q, '\n', size_t(m_end - q));
            if (!lineEnd) Fail("Unterminated text field");
            q = static_cast<const char*>(lineEnd) + 1;
            if (q < m_end && *q == ';') break;
        }
        token.kind = TokenKind::Value;
        token.start = p + 1;
        // The line break before the closing semicolon is not part of the value, nor is a carriage
        // return before it; breaks inside the field are kept.
        token.end = q - 1;
        if (token.end > token.start && token.end[-1] == '\r') --token.end;
        m_cursor = q + 1;
        return token;
    }
    if (c == '\'' || c == '"') {
        // A quote ends the value only when a blank or the end follows it.
        const char* q = p + 1;
        while (q < m_end) {
            if (*q == '\n' || *q == '\r') Fail("Unterminated quoted value");
            // So '5'-end' reads as 5'-end: the inner quote is followed by a dash and does not
            // close the value.
            if (*q == c && (q + 1 == m_end || IsBlank(q[1]))) break;
            ++q;
        }
        if (q >= m_end) Fail("Unterminated quoted value");
        token.kind = TokenKind::Value;
        token.start = p + 1;
        token.end = q;
        m_cursor = q + 1;
        return token;
    }
    // Only unquoted words reach this point, so a quoted "_x" or "loop_" stays a plain value. The
    // data_ and save_ words carry a name behind them and are matched by prefix, the others as
    // whole words.
    const char* q = p;
    while (q < m_end && !IsBlank(*q)) ++q;
    token.start = p;
    token.end = q;
    m_cursor = q;
    if (c == '_') {
        token.kind = TokenKind::Tag;
    } else if (StartsWithNoCase(p, q, "data_")) {
        token.kind = TokenKind::Data;
    } else if (EqualsNoCase(p, q, "loop_")) {
        token.kind = TokenKind::Loop;
    } else if (StartsWithNoCase(p, q, "save_")) {
        token.kind = TokenKind::Save;
    } else if (EqualsNoCase(p, q, "global_")) {
        token.kind = TokenKind::Global;
    } else if (EqualsNoCase(p, q, "stop_")) {
        token.kind = TokenKind::Stop;
    } else {
        token.kind = TokenKind::Value;
    }
    return token;
}

void CifFile::ParseFile(const std::string& path, uint64_t maxBytes) {
    uint64_t size = 0;
    std::string failure;
    FILE* file = Platform::OpenRegularFile(path, size, failure);
    if (!file) throw std::runtime_error("Cannot open \"" + path + "\": " + failure);
    std::string text;
    // Checked before the buffer is sized, so that an oversized file costs no memory.
    if (size > maxBytes) {
        failure = "\"" + path + "\" is larger than " + std::to_string(maxBytes) + " bytes";
    } else {
        text.resize(size_t(size));
        if (!text.empty() && std::fread(text.data(), 1, text.size(), file) != text.size())
            failure = "Cannot read \"" + path + "\"";
    }
    // Failures above are only noted, so that the file is closed before the exception leaves.
    std::fclose(file);
    if (!failure.empty()) throw std::runtime_error(failure);
    // The tokens point into this local buffer: handlers must copy whatever they keep after
    // parsing.
    Parse(text.data(), text.size());
}

void CifFile::Parse(const char* text, size_t size) {
    m_begin = m_cursor = text;
    m_end = text + size;
    m_stopped = false;
    bool inBlock = false;
    while (!m_stopped) {
        const Token token = NextToken();
        switch (token.kind) {
            case TokenKind::End: return;
            // A further data_ block goes to the same callbacks, so a category found in two blocks
            // runs its callback twice.
            case TokenKind::Data: inBlock = true; break;
            // The save_ words are passed over, and tags between them are treated like the rest of
            // the block.
            case TokenKind::Save: break;
            case TokenKind::Global:
            case TokenKind::Stop: Fail("Unsupported keyword \"" + std::string(token.start, token.end) + "\"");
            case TokenKind::Value: Fail("Value \"" + std::string(token.start, token.end) + "\" without a tag");
            case TokenKind::Loop:
                if (!inBlock) Fail("loop_ before any data_ block");
                ReadLoop();
                break;
            case TokenKind::Tag:
                if (!inBlock) Fail("Tag before any data_ block");
                ReadPairs(token);
                break;
        }
    }
}

void CifFile::ReadLoop() {
    m_columns.clear();
    std::string category, column;
    for (;;) {
        const char* before = m_cursor;
        const Token token = NextToken();
        if (token.kind != TokenKind::Tag) {
            // The token that ends the header is usually the first value of the first row, so it is
            // given back for ReadRowValues.
            m_cursor = before;
            break;
        }
        std::string tagCategory;
        SplitTag(token.start, token.end, tagCategory, column);
        if (m_columns.empty()) {
            category = tagCategory;
        } else if (tagCategory != category) {
            Fail("loop_ mixes the categories \"" + category + "\" and \"" + tagCategory + "\"");
        }
        m_columns.push_back(column);
    }
    // From here on there is at least one column, which ReadRowValues needs to store a row's first
    // value.
    if (m_columns.empty()) Fail("loop_ without tags");
    m_category = category;
    m_inLoop = true;
    RunCategory(category);
}

// Joins neighbouring tags of one category into a single row: "_cell.a 5 _cell.b 6 _x.c 1" gives
// cell the columns a and b, and _x.c is given back for Parse. A category that returns after
// another one is run again as a new row.
void CifFile::ReadPairs(Token first) {
    m_columns.clear();
    m_pairValues.clear();
    std::string category, tagCategory, column;
    SplitTag(first.start, first.end, category, column);
    Token tag = first;
    for (;;) {
        const Token value = NextToken();
        if (value.kind != TokenKind::Value) Fail("Tag \"" + std::string(tag.start, tag.end) + "\" without a value");
        m_columns.push_back(column);
        m_pairValues.push_back(value);
        const char* before = m_cursor;
        tag = NextToken();
        if (tag.kind == TokenKind::Tag) {
            SplitTag(tag.start, tag.end, tagCategory, column);
            // SplitTag has already put the next column name into column, ready for the next round.
            if (tagCategory == category) continue;
        }
        m_cursor = before;
        break;
    }
    m_category = category;
    m_inLoop = false;
    RunCategory(category);
}

void CifFile::RunCategory(const std::string& category) {
    m_rowsDone = false;
    m_pairRowRead = false;
    // Gives ReadRowValues a slot for each column; it writes by index without growing the row.
    m_row.resize(m_columns.size());
    const auto found = m_callbacks.find(category);
    if (found != m_callbacks.end() && found->second) found->second();
    // Also needed when no callback exists or it stopped early: leftover values would reach Parse
    // and fail as values without a tag.
    if (m_inLoop) SkipRemainingRows();
}

void CifFile::SkipRemainingRows() {
    while (ReadRowValues()) {
    }
}

// Any value starts a row, and the row must then be complete: with 3 columns, 7 values give two
// rows and an exception on the third. Any other token ends the loop and is given back.
bool CifFile::ReadRowValues() {
    if (m_rowsDone) return false;
    const char* before = m_cursor;
    Token token = NextToken();
    if (token.kind != TokenKind::Value) {
        m_cursor = before;
        m_rowsDone = true;
        return false;
    }
    const size_t count = m_columns.size();
    m_row[0] = token;
    for (size_t i = 1; i < count; ++i) {
        token = NextToken();
        if (token.kind != TokenKind::Value) Fail("Wrong number of values in the loop of \"" + m_category + "\"");
        m_row[i] = token;
    }
    return true;
}

// An optional column that is absent gives -1, which ParseRow skips, so callers can pass the index
// on unchecked.
int CifFile::GetColumn(const char* tag, bool required) const {
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (strcasecmp(m_columns[i].c_str(), tag) == 0) return int(i);
    if (required)
        throw std::runtime_error("Missing column \"" + std::string(tag) + "\" in category \"" + m_category +
                                 "\" on line " + std::to_string(LineNumber()));
    return -1;
}

bool CifFile::ParseRow(const ParseValues& values) {
    if (m_inLoop) {
        if (!ReadRowValues()) return false;
    } else {
        // Pairs give exactly one row and then false, so a callback can use the same reading loop
        // for both forms.
        if (m_pairRowRead) return false;
        m_row = m_pairValues;
        m_pairRowRead = true;
    }
    // Handlers run in the order of the list passed in, not in the order of the columns in the
    // text.
    for (const ParseColumn& value : values)
        if (value.column >= 0 && size_t(value.column) < m_row.size() && value.handler)
            value.handler(m_row[size_t(value.column)].start, m_row[size_t(value.column)].end);
    return true;
}

int64_t ParseInt(const char* start, const char* end) {
    const char* p = start;
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    uint64_t value = 0;
    constexpr uint64_t k_limit = uint64_t(std::numeric_limits<int64_t>::max());
    // Reading stops at the first character that is no digit: "12(3)" gives 12, and "?" or an empty
    // value gives 0.
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + uint64_t(*p - '0');
        if (value > k_limit) {
            value = k_limit;
            while (p + 1 < end && p[1] >= '0' && p[1] <= '9') ++p;
        }
    }
    return negative ? -int64_t(value) : int64_t(value);
}

double ParseDouble(const char* start, const char* end) {
    const char* p = start;
    // from_chars does not accept a leading plus sign.
    if (p < end && *p == '+') ++p;
    double value = 0.0;
    const auto result = std::from_chars(p, end, value);
    // Text that does not start with a number, such as "?" or an empty value, becomes NaN, which
    // callers can tell from a real 0.
    if (result.ec == std::errc::invalid_argument) return std::numeric_limits<double>::quiet_NaN();
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity with its sign, too small zero.
        const bool negative = *p == '-';
        const char* e = std::find_if(p, result.ptr, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = e != result.ptr && e + 1 < result.ptr && e[1] == '-';
        if (tiny) return negative ? -0.0 : 0.0;
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // What follows the number is ignored: "1.234(5)" gives 1.234.
    return value;
}

}  // namespace Cif
