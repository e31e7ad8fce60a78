#pragma once
// A small reader of CIF and PDBx/mmCIF text in place of the readcif library: categories are
// handed to registered callbacks as the file is read, and each callback pulls its rows with
// ParseRow. The whole file is held in memory while it is read. It cannot defer a category
// until its dependencies were seen: callbacks run in file order. Syntax errors, I/O errors
// and missing required columns throw std::runtime_error with the line number.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Cif {

class CifFile {
public:
    using Callback = std::function<void()>;
    // Called with the value's first character and the one past its last; quotes and the
    // text-field semicolons are not part of it.
    using ValueHandler = std::function<void(const char* start, const char* end)>;
    struct ParseColumn {
        int column = -1;
        ValueHandler handler;
    };
    using ParseValues = std::vector<ParseColumn>;

    CifFile();
    virtual ~CifFile();
    CifFile(const CifFile&) = delete;
    CifFile& operator=(const CifFile&) = delete;

    // `dependencies` are accepted for the callers' sake and not waited for (see above).
    void RegisterCategory(const std::string& category, Callback callback,
                          const std::vector<std::string>& dependencies = {});
    // The readers' heuristic for files that declare PDBx styling; results never depend on it.
    void SetPDBxStyling(bool heuristic) { m_pdbxStyling = heuristic; }
    bool GetPDBxStyling() const { return m_pdbxStyling; }

    // Inside a callback: the position of the column `tag` (the part after the category's
    // "."), or -1; a required column that is missing throws.
    int GetColumn(const char* tag, bool required = false) const;
    // Inside a callback: reads the next row and calls each handler with its column's value;
    // false when the category has no more rows.
    bool ParseRow(const ParseValues& values);

    // Reads the file whole and runs the callbacks; throws on I/O or syntax errors. Files
    // larger than `maxBytes` are refused before they are read.
    void ParseFile(const std::string& path, uint64_t maxBytes = uint64_t(1) << 32);
    // The same over text in memory, which must stay valid during the call.
    void Parse(const char* text, size_t size);
    // Ends the reading at the next category: the callback running now still returns.
    void Stop() { m_stopped = true; }

    // Byte offset of the reader in the text.
    uint64_t GetPosition() const { return uint64_t(m_cursor - m_begin); }
    // 1-based line of the reader (counted on demand).
    size_t LineNumber() const;

private:
    enum class TokenKind { End, Value, Tag, Data, Loop, Save, Global, Stop };
    struct Token {
        TokenKind kind = TokenKind::End;
        const char* start = nullptr;
        const char* end = nullptr;
    };

    Token NextToken();
    Token PeekToken();
    [[noreturn]] void Fail(const std::string& message) const;
    void ReadBlock();
    void ReadLoop();
    void ReadPairs(Token first);
    void RunCategory(const std::string& category);
    void SkipRemainingRows();
    bool ReadRowValues();

    std::unordered_map<std::string, Callback> m_callbacks;
    bool m_pdbxStyling = false;
    bool m_stopped = false;

    const char* m_begin = nullptr;
    const char* m_cursor = nullptr;
    const char* m_end = nullptr;

    // The category being handed out: its column names, and either the loop's row source
    // (the text from m_cursor) or the single row of tag-value pairs.
    std::string m_category;
    std::vector<std::string> m_columns;
    bool m_inLoop = false;
    bool m_pairRowRead = false;
    bool m_rowsDone = false;
    std::vector<Token> m_row;
    std::vector<Token> m_pairValues;
};

// The integer at the start of a value: an optional minus sign and decimal digits up to the
// first other character; no digits give 0 ("?" and "." too). Saturates at the int64 range.
int64_t ParseInt(const char* start, const char* end);
// The decimal number at the start of a value (sign, digits, point, exponent); NaN without digits.
double ParseDouble(const char* start, const char* end);

}  // namespace Cif
