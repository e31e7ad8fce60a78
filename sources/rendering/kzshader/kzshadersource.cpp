/*
 * Prepares shader text with a few hand-written scanners that move one index forward through a
 * string_view. ParseDefineList fills the list that AssembleStageSource writes between the version
 * header and the body, and MakeListing numbers the result for the log. Assembly and listing must
 * agree on the lines inserted: one per define plus one "#line". Changing that block in one of them
 * shifts the numbers shown by the other.
 */
#include "rendering/kzshader/kzshadersource.h"

#include <cstdio>

namespace KZ {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipBlanks(std::string_view text, size_t i) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    return i;
}

// Blanks, line breaks and comments before the version directive.
size_t SkipLeadingTrivia(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (IsBlank(c) || c == '\n' || c == '\r') {
            ++i;
        } else if (text.substr(i, 2) == "//") {
            const size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (text.substr(i, 2) == "/*") {
            const size_t end = text.find("*/", i + 2);
            if (end == std::string_view::npos) return i;  // an open comment hides no directive
            i = end + 2;
        } else {
            break;
        }
    }
    return i;
}

// Counts line breaks, so a last line without one is not included.
int CountLines(std::string_view text) {
    int lines = 0;
    for (const char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

bool ParseDefineList(std::string_view text, std::vector<ShaderDefine>& out, std::string* error) {
    out.clear();
    // Every refusal goes through here, so a caller never sees a partly filled list.
    auto fail = [&](size_t at, const char* what) {
        out.clear();
        if (error) *error = std::string(what) + " at offset " + std::to_string(at);
        return false;
    };
    size_t i = SkipBlanks(text, 0);
    if (i == text.size()) return true;
    for (;;) {
        i = SkipBlanks(text, i);
        // Must come before the next test, which would refuse the end of the text. "A=1;" reaches
        // this with one entry and succeeds, while a lone ";" is refused at offset 0.
        if (i == text.size() && !out.empty()) return true;  // a final ";"
        if (i == text.size() || !IsLetter(text[i])) return fail(i, "entry does not begin with a letter or \"_\"");
        ShaderDefine entry;
        const size_t nameStart = i;
        while (i < text.size() && IsLetter(text[i])) ++i;
        // Names take letters and "_" only: "A1" fails at offset 1. Values may hold digits.
        if (i < text.size() && IsDigit(text[i])) return fail(i, "digit inside a define name");
        entry.name.assign(text.substr(nameStart, i - nameStart));
        i = SkipBlanks(text, i);
        if (i < text.size() && text[i] == '=') {
            i = SkipBlanks(text, i + 1);
            const size_t valueStart = i;
            while (i < text.size() && (IsLetter(text[i]) || IsDigit(text[i]))) ++i;
            entry.value.assign(text.substr(valueStart, i - valueStart));
            i = SkipBlanks(text, i);
        }
        out.push_back(std::move(entry));
        // "A=1 B" gives just A, because B follows without a ";".
        if (i == text.size() || text[i] != ';') return true;  // anything else ends the list
        ++i;
    }
}

std::string MakeDefineBlock(const std::vector<ShaderDefine>& defines) {
    std::string block;
    for (const ShaderDefine& define : defines) {
        block += "#define ";
        block += define.name;
        if (!define.value.empty()) {
            block += ' ';
            block += define.value;
        }
        block += '\n';
    }
    return block;
}

size_t FindVersionHeaderLength(std::string_view text) {
    size_t i = SkipLeadingTrivia(text);
    if (i >= text.size() || text[i] != '#') return 0;
    i = SkipBlanks(text, i + 1);
    // The index never passes the end of the text, so substr gives a shorter or empty view here and
    // does not throw.
    if (text.substr(i, 7) != "version") return 0;
    i += 7;
    const size_t afterWord = i;
    i = SkipBlanks(text, i);
    // Needs a blank and then a digit: "#version330" gives 0, while "#version 330\n" gives 13.
    if (i == afterWord || i >= text.size() || !IsDigit(text[i])) return 0;
    // The directive owns the rest of its line (profile word, blanks, a trailing comment),
    // so the define block always starts on a line of its own.
    const size_t end = text.find('\n', i);
    return end == std::string_view::npos ? text.size() : end + 1;
}

std::string AssembleStageSource(std::string_view text, const std::vector<ShaderDefine>& defines) {
    const size_t headerLength = FindVersionHeaderLength(text);
    std::string source(text.substr(0, headerLength));
    // Without defines the text goes through unchanged, so no "#line" is needed.
    if (defines.empty()) {
        source.append(text.substr(headerLength));
        return source;
    }
    // A text that is only a version directive may lack a line break; without this the first define
    // would join that line.
    if (!source.empty() && source.back() != '\n') source += '\n';
    // The body's first line keeps the number it has in the file.
    const int headerLines = CountLines(source);
    source += MakeDefineBlock(defines);
    source += "#line " + std::to_string(headerLines + 1) + "\n";
    source.append(text.substr(headerLength));
    return source;
}

std::string MakeListing(std::string_view source, int defineCount) {
    std::string listing;
    // With two defines and a one-line header, the header is -2, the defines are -1 and 0, "#line"
    // is 1 and the body starts at 2, its line in the file.
    int number = defineCount > 0 ? -defineCount : 1;
    size_t start = 0;
    char prefix[32];
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        std::snprintf(prefix, sizeof(prefix), "%3d:\t", number++);
        listing += prefix;
        listing.append(source.substr(start, end - start));
        listing += '\n';
        start = end + 1;
    }
    return listing;
}

}  // namespace KZ
