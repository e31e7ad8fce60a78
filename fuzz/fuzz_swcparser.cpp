// Reads arbitrary bytes as SWC text; whatever reads is written again and must read back as
// the same samples and comments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "voxels/swcparser.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    const std::string text(reinterpret_cast<const char*>(data), size);
    SWCP::Parser parser;
    SWCP::Graph graph;
    if (!parser.ReadSWC(text.c_str(), graph)) return 0;
    SWCP::Generator generator;
    std::string written;
    generator.Write(written, graph);
    SWCP::Graph back;
    if (!parser.ReadSWC(written.c_str(), back) || back.vertices.size() != graph.vertices.size() || back.meta != graph.meta)
        __builtin_trap();
    for (size_t i = 0; i < graph.vertices.size(); ++i)
        if (back.vertices[i].id != graph.vertices[i].id || back.vertices[i].type != graph.vertices[i].type) __builtin_trap();
    return 0;
}
