#pragma once
// SWC text to a skeleton graph and back: seven numbers per sample (id, type, x, y, z,
// radius, parent) and comment lines that begin with "#". Reader and writer know nothing of
// projects or units. Numbers are read as the "C" locale writes them, whatever the
// process's locale.
#include <cstdint>
#include <iosfwd>
#include <sstream>
#include <string>

#include "voxels/swcgraph.h"

namespace SWCP {

class Parser {
public:
    // Reads the whole stream; the first NUL byte ends the text.
    bool ReadSWC(std::istream& in, Graph& graph);
    bool ReadSWC(const char* text, Graph& graph);
    // False, with a message and the graph untouched, when the file cannot be opened.
    bool ReadSWCFromFile(const char* path, Graph& graph);
    // Every message since the parser was made.
    std::string GetErrorMessage() const { return m_error.str(); }

private:
    enum class Item { Next, End, Failed };
    bool Parse(const char* text, Graph& graph);
    Item ParseLine(Graph& graph);
    bool ReadDouble(double& value);
    bool ReadInteger(int64_t& value);
    void SkipBlanks();
    void FieldError(const char* what);

    const char* m_position = nullptr;
    const char* m_end = nullptr;  // the NUL that ends the text
    int32_t m_line = 1;
    std::ostringstream m_error;
};

class Generator {
public:
    // Always true; a loop among the edges is reported in the error text.
    bool Write(std::ostream& out, const Graph& graph);
    bool Write(std::string& text, const Graph& graph);
    // Written beside the path and renamed over it; false when that fails.
    bool WriteToFile(const char* path, const Graph& graph);
    std::string GetErrorMessage() const { return m_error.str(); }

private:
    std::ostringstream m_error;
};

}  // namespace SWCP
