/*
 * Turns SWC text into a graph in one pass over a NUL-terminated buffer. Streams and files are
 * first gathered into a string; then Parse empties the graph and calls ParseLine until the text
 * ends or an item fails. The number readers share one cursor and line count and move both only
 * after a number converts, so a message points just past the last good field. Messages add up in
 * m_error from call to call.
 */
#include "voxels/swcparser.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <locale.h>

namespace SWCP {

namespace {

// strtod under the "C" locale: the decimal point is '.', whatever the process chose.
locale_t CLocale() {
    // Made once, on first use, and kept for the life of the process.
    static const locale_t s_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return s_locale;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Skips white space of every kind as the C conversions do, counting the line breaks
// ("\n", "\r\n" and a lone "\r") it passes.
const char* SkipSpace(const char* p, int32_t& breaks) {
    // NUL is not white space, so the loop stops at the end of the text. "\r\n" counts as one
    // break, "\r\r\n" as two.
    for (;; ++p) {
        if (*p == '\n') {
            ++breaks;
        } else if (*p == '\r') {
            ++breaks;
            if (p[1] == '\n') ++p;
        } else if (!IsSpace(*p)) {
            return p;
        }
    }
}

// Serves only as a size for reserve, since several samples may share a line. The text must end in
// NUL: a final "\r" makes the loop look at text[size].
size_t CountLines(const char* text, size_t size) {
    size_t lines = 1;
    for (size_t i = 0; i < size; ++i)
        if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) ++lines;
    return lines;
}

// The longest prefix strtod accepts; the common plain decimal takes the faster from_chars.
const char* ConvertDouble(const char* p, const char* end, double& value) {
    // from_chars knows no hex prefix and would read "0x10" as 0, so hex goes to strtod_l, as do a
    // leading "+", "inf" and "nan".
    const char* digits = *p == '-' ? p + 1 : p;
    const bool plain = (*digits >= '0' && *digits <= '9') || *digits == '.';
    const bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
    if (plain && !hex) {
        const std::from_chars_result result = std::from_chars(p, end, value);
        if (result.ec == std::errc()) return result.ptr;
    }
    // Also reached when from_chars finds a value out of range: 1e999 becomes infinity here. When
    // nothing converts, stop equals p, which ReadDouble takes as failure.
    char* stop = nullptr;
    value = strtod_l(p, &stop, CLocale());
    return stop;
}

}  // namespace

bool Parser::ReadSWC(std::istream& in, Graph& graph) {
    std::string text;
    char block[4096];
    while (in.read(block, sizeof(block)) || in.gcount() > 0) text.append(block, static_cast<size_t>(in.gcount()));
    return Parse(text.c_str(), graph);
}

// A null text reads as an empty one: the graph is emptied and the result is true.
bool Parser::ReadSWC(const char* text, Graph& graph) { return Parse(text ? text : "", graph); }

bool Parser::ReadSWCFromFile(const char* path, Graph& graph) {
    // A null path names no file: streaming it into the message would be undefined.
    if (!path) {
        m_error << "Error: Can not open file: no path given\n";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        m_error << "Error: Can not open file: " << path << "\n";
        return false;
    }
    return ReadSWC(in, graph);
}

// After a failure the graph still holds the samples and comments read before it.
bool Parser::Parse(const char* text, Graph& graph) {
    graph.rootIDs.clear();
    graph.vertices.clear();
    graph.edges.clear();
    graph.meta.clear();
    // A UTF-8 byte-order mark (as editors on Windows write) is no part of the text.
    if (std::strncmp(text, "\xEF\xBB\xBF", 3) == 0) text += 3;
    const size_t size = std::strlen(text);
    const size_t lines = CountLines(text, size);
    graph.vertices.reserve(lines);
    graph.edges.reserve(lines);
    m_position = text;
    m_end = text + size;
    m_line = 1;
    Item item = Item::Next;
    while ((item = ParseLine(graph)) == Item::Next) {
    }
    if (item == Item::End) return true;
    // A bad id has no other message; a later bad field gets this one after its FieldError. At the
    // end of the text there is no symbol to show.
    if (m_position != m_end) m_error << "Error at line: " << m_line << ", unexpected symbol:" << *m_position << "\n";
    return false;
}

void Parser::SkipBlanks() {
    while (*m_position == ' ' || *m_position == '\t') ++m_position;
}

void Parser::FieldError(const char* what) { m_error << "Error at line: " << m_line << what; }

bool Parser::ReadInteger(int64_t& value) {
    int32_t breaks = 0;
    const char* start = SkipSpace(m_position, breaks);
    char* stop = nullptr;
    // Base 0 takes the prefixes of C: "0x10" is 16 and "010" is 8. Values out of range are clamped
    // to the limits of long long.
    value = std::strtoll(start, &stop, 0);
    if (stop == start) return false;
    m_position = stop;
    m_line += breaks;
    return true;
}

bool Parser::ReadDouble(double& value) {
    int32_t breaks = 0;
    const char* start = SkipSpace(m_position, breaks);
    const char* stop = ConvertDouble(start, m_end, value);
    if (stop == start) return false;
    m_position = stop;
    m_line += breaks;
    return true;
}

Parser::Item Parser::ParseLine(Graph& graph) {
    SkipBlanks();
    const char c = *m_position;
    if (c == '\0') return Item::End;
    if (c == '\n' || c == '\r') {
        ++m_position;
        if (c == '\r' && *m_position == '\n') ++m_position;
        ++m_line;
        return Item::Next;
    }
    if (c == '#') {
        const char* start = ++m_position;
        while (*m_position != '\0' && *m_position != '\n' && *m_position != '\r') ++m_position;
        // Kept without "#" and line break, both of which Generator::Write puts back.
        graph.meta.emplace_back(start, m_position);
        if (*m_position == '\r') {
            ++m_position;
            if (*m_position == '\n') ++m_position;
            ++m_line;
        } else if (*m_position == '\n') {
            ++m_position;
            ++m_line;
        }
        return Item::Next;
    }
    // The number readers pass line breaks too, so "1 2\n3 4 5 6 -1" is one sample.
    int64_t id = 0, type = 0, parent = 0;
    double x = 0.0, y = 0.0, z = 0.0, radius = 0.0;
    if (!ReadInteger(id)) return Item::Failed;
    SkipBlanks();
    if (!ReadInteger(type)) {
        FieldError(", wrong type. You need to specify a type as an integer value.\n");
        return Item::Failed;
    }
    SkipBlanks();
    for (double* coordinate : {&x, &y, &z}) {
        if (!ReadDouble(*coordinate)) {
            FieldError(", wrong coordinates. You need to specify coordinates as three double values.\n");
            return Item::Failed;
        }
        SkipBlanks();
    }
    if (!ReadDouble(radius)) {
        FieldError(", wrong radius. You need to specify a radius as a float value.\n");
        return Item::Failed;
    }
    SkipBlanks();
    if (!ReadInteger(parent)) {
        FieldError(", wrong parent. You need to specify an id of a perent, or -1 if there is no parent.\n");
        return Item::Failed;
    }
    SkipBlanks();
    // Added only once all seven numbers are read, so a broken sample leaves no vertex. The type
    // keeps its low 32 bits: 4294967297 becomes 1.
    graph.vertices.emplace_back(id, static_cast<int32_t>(static_cast<uint32_t>(type)), x, y, z, static_cast<float>(radius));
    // Only -1 marks a root. Any other parent becomes an edge, without a check that such a vertex
    // exists.
    if (parent == -1)
        graph.rootIDs.push_back(id);
    else
        graph.edges.emplace_back(parent, id);
    // The line break after the sample is left for the next call, which counts it.
    return Item::Next;
}

}  // namespace SWCP
