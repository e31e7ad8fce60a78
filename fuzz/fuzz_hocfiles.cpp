// Reads arbitrary bytes as a HOC file (the program's own layout or NEURON's named sections,
// loops and connect statements). What reads must be a forest of the points read: every edge
// joins two of them, ids are unique, and no edge closes a cycle.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>

#include "skeletons/swcmanager/hocconverters.h"
#include "fuzzsupport.h"

namespace {

int64_t Root(std::unordered_map<int64_t, int64_t>& up, int64_t id) {
    while (up[id] != id) id = up[id] = up[up[id]];
    return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QvFuzz::QuietEngine(1);
    static const std::filesystem::path s_path =
        std::filesystem::temp_directory_path() / ("qvistor-fuzz-hoc-" + std::to_string(getpid()) + ".hoc");
    {
        std::ofstream out(s_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SWCP::Graph graph;
    HOCImporter importer(graph);
    if (!importer.Import({s_path})) return 0;
    std::unordered_map<int64_t, int64_t> up;
    for (const SWCP::Vertex& v : graph.vertices)
        if (!up.emplace(v.id, v.id).second) __builtin_trap();
    for (const SWCP::Edge& e : graph.edges) {
        if (!up.count(e.idParent) || !up.count(e.idChild)) __builtin_trap();
        const int64_t a = Root(up, e.idParent), b = Root(up, e.idChild);
        if (a == b) __builtin_trap();
        up[a] = b;
    }
    return 0;
}
